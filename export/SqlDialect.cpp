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
constexpr std::string_view kPostgreSQLStatement = "SET DateStyle = 'ISO, YMD';";

constexpr std::string_view kSlashDate = "yyyy/mm/dd";
constexpr std::string_view kIsoDate = "yyyy-mm-dd";
constexpr std::string_view kTwelveHour = "yyyy/mm/dd h:nn:ss am/pm";
constexpr std::string_view kIsoDateTime = "yyyy-mm-dd hh:nn:ss";

// One row an engine, in the order of DatabaseEngine.
constexpr std::array<SqlDialect, 9> kDialects = {{
    // Access
    {{}, {}, kSlashDate, kTwelveHour, false, Q::Brackets, false, "X'", "'"},
    // DB2
    {{}, {}, kIsoDate, kIsoDateTime, false, Q::DoubleQuotes, false, "X'", "'"},
    // MS SQL Server
    {kSqlServerComment, kSqlServerStatement, kSlashDate, kTwelveHour, false, Q::DoubleQuotes, false,
     "0x", ""},
    // Oracle
    {kOracleComment, kOracleStatement, kSlashDate, "yyyy/mm/dd hh:nn:ss", false, Q::DoubleQuotes,
     false, "HEXTORAW('", "')"},
    // Sybase SQL Anywhere
    {kSybaseComment, kSybaseStatement, kSlashDate, kTwelveHour, false, Q::DoubleQuotes, false, "0x",
     ""},
    // Sybase
    {kSybaseComment, kSybaseStatement, kSlashDate, kTwelveHour, false, Q::DoubleQuotes, false, "0x",
     ""},
    // PostgreSQL
    {kPostgreSQLComment, kPostgreSQLStatement, kIsoDate, kIsoDateTime, true, Q::DoubleQuotes, false,
     "'\\x", "'::bytea", C::PostgresEscape, true, true},
    // MySQL and MariaDB
    {{},
     {},
     kIsoDate,
     kIsoDateTime,
     true,
     Q::Backticks,
     true,
     "X'",
     "'",
     C::MySqlEscape,
     true,
     true},
    // SQLite
    {{},
     {},
     kIsoDate,
     kIsoDateTime,
     true,
     Q::DoubleQuotes,
     false,
     "X'",
     "'",
     C::SqliteChar,
     true,
     true,
     true},
}};

// Any other engine.
constexpr SqlDialect kOther = {{},    {},   "mm/dd/yyyy", "mm/dd/yyyy", false, Q::DoubleQuotes,
                               false, "X'", "'"};

}  // namespace

const SqlDialect& SqlDialect::For(DatabaseEngine engine) noexcept {
    const auto value = EngineValue(engine);
    return value < kDialects.size() ? kDialects[value] : kOther;
}

}  // namespace vorlanex
