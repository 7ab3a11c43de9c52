#include "export/SqlDialect.h"

#include <array>

namespace vorlanex {

namespace {

using Q = SqlDialect::NameQuotes;
using C = SqlDialect::ControlCharacters;

constexpr std::string_view kOracleComment = "-- For Oracle Database";
constexpr std::string_view kOracleStatement = "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD';";
constexpr std::string_view kSqlServerComment = "-- For MS SQL Server Database";
constexpr std::string_view kSqlServerStatement = "SET DATEFORMAT 'YMD';";
constexpr std::string_view kSybaseComment = "-- For Sybase and Sybase SQL Anywhere";
constexpr std::string_view kSybaseStatement = "SET OPTION DATE_FORMAT = 'YYYY/MM/DD';";
constexpr std::string_view kPostgreSQLComment = "-- For PostgreSQL Database";
// The script's literals are read as written whatever the server's settings: a plain literal
// keeps its backslashes (E'' literals carry the escapes), and MySQL reads them as escapes and
// its text as UTF-8 under any client locale.
// psql then puts each statement of a table block in a savepoint of its own, so that a refused
// row loses itself, not its table (psql's meta-command; the program's own reader passes over it).
constexpr std::string_view kPostgreSQLStatement =
    "-- Load with: psql -X -f FILE (a refused row is named on standard error and loses only "
    "itself; add -v ON_ERROR_STOP=1 to stop at the first)\r\n"
    "\\set ON_ERROR_ROLLBACK on\r\nSET DateStyle = 'ISO, YMD';\r\n"
    "SET standard_conforming_strings = on;";
constexpr std::string_view kMySqlComment = "-- For MySQL and MariaDB Database";
// SET NAMES in a versioned comment, as mysqldump writes it: the client runs it, and MariaDB's
// ODBC driver, which refuses a plain SET NAMES, passes it on.
constexpr std::string_view kMySqlStatement =
    "-- Load with: mariadb DATABASE < FILE (stops at the first refused row, with a non-zero "
    "exit status)\r\n"
    "/*!40101 SET NAMES utf8mb4 */;\r\n"
    "SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '');";

constexpr std::string_view kSlashDate = "yyyy/mm/dd";
constexpr std::string_view kIsoDate = "yyyy-mm-dd";
constexpr std::string_view kTwelveHour = "yyyy/mm/dd h:nn:ss am/pm";
constexpr std::string_view kIsoDateTime = "yyyy-mm-dd hh:nn:ss";

// The six classic engines keep the script format byte for byte; the three open-source ones get
// ISO dates read by their SQL, fractions of a second, line breaks their clients read back and a
// transaction per table block.
constexpr SqlDialect kClassic = {
    .DatePattern = kSlashDate, .DateTimePattern = kTwelveHour, .HexPrefix = "0x", .HexSuffix = ""};
constexpr SqlDialect kOpenSource = {.DatePattern = kIsoDate,
                                    .DateTimePattern = kIsoDateTime,
                                    .IsoSeparators = true,
                                    .HexPrefix = "X'",
                                    .HexSuffix = "'",
                                    .FractionalSeconds = true,
                                    .TransactionPerTable = true};

constexpr SqlDialect withHeader(SqlDialect dialect, std::string_view comment,
                                std::string_view statement) {
    dialect.HeaderComment = comment;
    dialect.HeaderStatement = statement;
    return dialect;
}

// One row an engine, in the order of DatabaseEngine.
constexpr std::array<SqlDialect, 9> kDialects = [] {
    SqlDialect access = kClassic;
    access.Quotes = Q::Brackets;
    access.HexPrefix = "X'";
    access.HexSuffix = "'";
    SqlDialect db2 = access;
    db2.Quotes = Q::DoubleQuotes;
    db2.DatePattern = kIsoDate;
    db2.DateTimePattern = kIsoDateTime;
    SqlDialect oracle = withHeader(kClassic, kOracleComment, kOracleStatement);
    oracle.DateTimePattern = "yyyy/mm/dd hh:nn:ss";
    oracle.HexPrefix = "HEXTORAW('";
    oracle.HexSuffix = "')";
    const SqlDialect sybase = withHeader(kClassic, kSybaseComment, kSybaseStatement);
    SqlDialect postgres = withHeader(kOpenSource, kPostgreSQLComment, kPostgreSQLStatement);
    postgres.HexPrefix = "'\\x";
    postgres.HexSuffix = "'::bytea";
    postgres.Controls = C::PostgresEscape;
    SqlDialect mysql = withHeader(kOpenSource, kMySqlComment, kMySqlStatement);
    mysql.Quotes = Q::Backticks;
    mysql.BackslashEscapes = true;
    mysql.Controls = C::MySqlEscape;
    SqlDialect sqlite = kOpenSource;
    sqlite.Controls = C::SqliteChar;
    sqlite.QuotedDecimals = true;
    return std::array<SqlDialect, 9>{
        access,   db2,    withHeader(kClassic, kSqlServerComment, kSqlServerStatement),
        oracle,   sybase, sybase,
        postgres, mysql,  sqlite};
}();

// Any other engine.
constexpr SqlDialect kOther = {.DatePattern = "mm/dd/yyyy",
                               .DateTimePattern = "mm/dd/yyyy",
                               .HexPrefix = "X'",
                               .HexSuffix = "'"};

}  // namespace

const SqlDialect& SqlDialect::For(DatabaseEngine engine) noexcept {
    const auto value = EngineValue(engine);
    return value < kDialects.size() ? kDialects[value] : kOther;
}

}  // namespace vorlanex
