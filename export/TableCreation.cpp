#include "export/TableCreation.h"

#include <algorithm>
#include <array>

#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

using db::ColumnDetails;
using db::ValueClass;

// The kinds of column a target type is chosen by: a value class with its size.
enum class Kind {
    Text,        // text of a declared length {n}
    FixedText,   // CHAR({n})
    LongText,    // text without a bound, or longer than the target's bounded type takes
    KeyText,     // text without a bound in a primary key
    Binary,      // bytes of a declared length {n}
    LongBinary,  // bytes without a bound
    Int1,        // integers by their bytes; an unsigned one takes the next wider type
    Int2,        // (MySQL/MariaDB keeps UNSIGNED instead)
    Int3,
    Int4,
    Int8,
    UInt8,       // unsigned 8 bytes: wider than every signed integer type
    Decimal,     // exact, {p} digits, {s} after the point
    DecimalAny,  // exact, without a declared precision
    Float4,
    Float8,
    Boolean,
    Date,
    Time,      // {f}: digits of the second's fraction
    TimeZone,  // a time of day with its zone: PostgreSQL's own type, text elsewhere
    DateTime,
    DateTimeZone,
    Guid,
    Other,  // anything else: kept as its text
};

// One row per kind; the columns follow the engine values: Access, DB2, MS SQL Server, Oracle,
// Sybase SQL Anywhere, Sybase, PostgreSQL, MySQL/MariaDB, SQLite. PostgreSQL, MySQL/MariaDB and
// SQLite are tested on real servers; the other six columns follow their manuals, untested here.
//
// Where a choice loses something:
// - Text goes into the national (Unicode) types of SQL Server, Oracle and the Sybases, so that
//   no character is lost to a code page; bounded text longer than the target's bounded type
//   (4,000 characters on SQL Server, 2,000 on Oracle, 1,000 on MySQL/MariaDB, 255 on Access)
//   becomes long text.
// - MySQL/MariaDB has no exact decimal without a precision: DECIMAL(65,30) keeps 35 digits
//   before the point and 30 after it; SQL Server's DECIMAL(38,10) 28 and 10; Access 18 and 10.
// - SQLite's NUMERIC turns a decimal into a double, which keeps 15 significant digits: a wider
//   decimal, or one without a precision, goes into TEXT there, which keeps every digit (the
//   program writes exact decimals into SQLite as quoted text).
//   A declared precision above the engine's limit is cut to it (65 MySQL, 38 SQL Server and
//   Oracle, 31 DB2, 28 Access).
// - Unbounded text in a key becomes VARCHAR(255) on MySQL/MariaDB (an index needs a length;
//   longer values then fail loudly in a strict SQL mode), 450 characters on SQL Server.
// - MySQL/MariaDB has no timestamp with its time zone: DATETIME keeps the local value. Oracle
//   and Access have no time of day alone: it goes into their date types.
// - A GUID becomes CHAR(36) where the engine has no type of its own.
// - A type that no row names (intervals, JSON, arrays, enumerations, geometry) is kept as text.
// - Fractions of a second: 6 digits unless the source declares fewer.
struct TypeRule {
    Kind Of;
    std::array<std::string_view, 9> Ddl;
};

// clang-format off
constexpr std::array<TypeRule, 24> kTypeRules = {{
    //                  Access            DB2                  SQL Server          Oracle                  SQL Anywhere          Sybase                PostgreSQL               MySQL/MariaDB            SQLite
    {Kind::Text,        {"TEXT({n})",     "VARCHAR({n})",      "NVARCHAR({n})",    "NVARCHAR2({n})",       "NVARCHAR({n})",      "UNIVARCHAR({n})",    "VARCHAR({n})",          "VARCHAR({n})",          "VARCHAR({n})"}},
    {Kind::FixedText,   {"TEXT({n})",     "CHAR({n})",         "NCHAR({n})",       "NCHAR({n})",           "NCHAR({n})",         "UNICHAR({n})",       "CHAR({n})",             "CHAR({n})",             "CHAR({n})"}},
    {Kind::LongText,    {"MEMO",          "CLOB",              "NVARCHAR(MAX)",    "NCLOB",                "LONG NVARCHAR",      "UNITEXT",            "TEXT",                  "LONGTEXT",              "TEXT"}},
    {Kind::KeyText,     {"TEXT(255)",     "VARCHAR(1000)",     "NVARCHAR(450)",    "NVARCHAR2(1000)",      "NVARCHAR(1000)",     "UNIVARCHAR(600)",    "TEXT",                  "VARCHAR(255)",          "TEXT"}},
    {Kind::Binary,      {"BINARY({n})",   "VARBINARY({n})",    "VARBINARY({n})",   "RAW({n})",             "VARBINARY({n})",     "VARBINARY({n})",     "BYTEA",                 "VARBINARY({n})",        "BLOB"}},
    {Kind::LongBinary,  {"LONGBINARY",    "BLOB",              "VARBINARY(MAX)",   "BLOB",                 "LONG BINARY",        "IMAGE",              "BYTEA",                 "LONGBLOB",              "BLOB"}},
    {Kind::Int1,        {"SMALLINT",      "SMALLINT",          "SMALLINT",         "NUMBER(3)",            "SMALLINT",           "SMALLINT",           "SMALLINT",              "TINYINT",               "SMALLINT"}},
    {Kind::Int2,        {"SMALLINT",      "SMALLINT",          "SMALLINT",         "NUMBER(5)",            "SMALLINT",           "SMALLINT",           "SMALLINT",              "SMALLINT",              "SMALLINT"}},
    {Kind::Int3,        {"INTEGER",       "INTEGER",           "INT",              "NUMBER(7)",            "INTEGER",            "INT",                "INTEGER",               "MEDIUMINT",             "INTEGER"}},
    {Kind::Int4,        {"INTEGER",       "INTEGER",           "INT",              "NUMBER(10)",           "INTEGER",            "INT",                "INTEGER",               "INT",                   "INTEGER"}},
    {Kind::Int8,        {"DECIMAL(19,0)", "BIGINT",            "BIGINT",           "NUMBER(19)",           "BIGINT",             "BIGINT",             "BIGINT",                "BIGINT",                "BIGINT"}},
    {Kind::UInt8,       {"DECIMAL(20,0)", "DECIMAL(20,0)",     "DECIMAL(20,0)",    "NUMBER(20)",           "UNSIGNED BIGINT",    "UNSIGNED BIGINT",    "NUMERIC(20,0)",         "BIGINT UNSIGNED",       "TEXT"}},
    {Kind::Decimal,     {"DECIMAL({p},{s})", "DECIMAL({p},{s})", "DECIMAL({p},{s})", "NUMBER({p},{s})",     "NUMERIC({p},{s})",   "NUMERIC({p},{s})",   "NUMERIC({p},{s})",      "DECIMAL({p},{s})",      "NUMERIC({p},{s})"}},
    {Kind::DecimalAny,  {"DECIMAL(28,10)", "DECFLOAT(34)",     "DECIMAL(38,10)",   "NUMBER",               "NUMERIC(38,10)",     "NUMERIC(38,10)",     "NUMERIC",               "DECIMAL(65,30)",        "TEXT"}},
    {Kind::Float4,      {"REAL",          "REAL",              "REAL",             "BINARY_FLOAT",         "REAL",               "REAL",               "REAL",                  "FLOAT",                 "REAL"}},
    {Kind::Float8,      {"DOUBLE",        "DOUBLE",            "FLOAT",            "BINARY_DOUBLE",        "DOUBLE",             "DOUBLE PRECISION",   "DOUBLE PRECISION",      "DOUBLE",                "DOUBLE"}},
    {Kind::Boolean,     {"YESNO",         "SMALLINT",          "BIT",              "NUMBER(1)",            "BIT",                "BIT",                "BOOLEAN",               "BOOLEAN",               "BOOLEAN"}},
    {Kind::Date,        {"DATETIME",      "DATE",              "DATE",             "DATE",                 "DATE",               "DATE",               "DATE",                  "DATE",                  "DATE"}},
    {Kind::Time,        {"DATETIME",      "TIME",              "TIME({f})",        "DATE",                 "TIME",               "TIME",               "TIME({f})",             "TIME({f})",             "TIME"}},
    {Kind::TimeZone,    {"VARCHAR(32)",   "VARCHAR(32)",       "VARCHAR(32)",      "VARCHAR2(32)",         "VARCHAR(32)",        "VARCHAR(32)",        "TIME({f}) WITH TIME ZONE", "VARCHAR(32)",      "TEXT"}},
    {Kind::DateTime,    {"DATETIME",      "TIMESTAMP({f})",    "DATETIME2({f})",   "TIMESTAMP({f})",       "TIMESTAMP",          "BIGDATETIME",        "TIMESTAMP({f})",        "DATETIME({f})",         "DATETIME"}},
    {Kind::DateTimeZone,{"DATETIME",      "TIMESTAMP({f})",    "DATETIMEOFFSET({f})", "TIMESTAMP({f}) WITH TIME ZONE", "TIMESTAMP WITH TIME ZONE", "BIGDATETIME", "TIMESTAMP({f}) WITH TIME ZONE", "DATETIME({f})", "DATETIME"}},
    {Kind::Guid,        {"GUID",          "CHAR(36)",          "UNIQUEIDENTIFIER", "CHAR(36)",             "UNIQUEIDENTIFIER",   "CHAR(36)",           "UUID",                  "CHAR(36)",              "CHAR(36)"}},
    {Kind::Other,       {"MEMO",          "CLOB",              "NVARCHAR(MAX)",    "NCLOB",                "LONG NVARCHAR",      "UNITEXT",            "TEXT",                  "LONGTEXT",              "TEXT"}},
}};
// clang-format on

// The longest bounded text, and the most decimal digits, each engine's types take.
// MySQL/MariaDB counts a VARCHAR's largest size against its 65,535-byte row: four bytes a
// character, so beyond 1,000 characters text goes into LONGTEXT, which does not count.
constexpr std::array<std::int64_t, 9> kLongestBoundedText = {
    255, 32672, 4000, 2000, 32767, 16384, 10485760, 1000, 1000000000};
constexpr std::array<int, 9> kMostDecimalDigits = {28, 31, 38, 38, 127, 38, 1000, 65, 15};
constexpr std::array<int, 9> kMostDecimalScale = {28, 31, 38, 127, 127, 38, 1000, 30, 1000};

size_t engineIndex(DatabaseEngine engine) {
    const auto value = static_cast<size_t>(EngineValue(engine));
    // Engines beyond the nine are written in PostgreSQL's standard SQL.
    return value < 9 ? value : static_cast<size_t>(EngineValue(DatabaseEngine::PostgreSQL));
}

Kind kindOf(const ColumnDetails& column, size_t target, bool inKey) {
    switch (column.Class) {
        case ValueClass::Text:
            if (!column.Length)
                return inKey ? Kind::KeyText : Kind::LongText;
            if (*column.Length > kLongestBoundedText[target])
                return Kind::LongText;
            return column.FixedLength ? Kind::FixedText : Kind::Text;
        case ValueClass::Binary:
            return column.Length && *column.Length <= 8000 ? Kind::Binary : Kind::LongBinary;
        case ValueClass::Integer: {
            const int bytes = column.IntegerBytes + (column.Unsigned ? 1 : 0);
            if (column.Unsigned && column.IntegerBytes >= 8)
                return Kind::UInt8;
            return bytes <= 1   ? Kind::Int1
                   : bytes <= 2 ? Kind::Int2
                   : bytes <= 3 ? Kind::Int3
                   : bytes <= 4 ? Kind::Int4
                                : Kind::Int8;
        }
        case ValueClass::Decimal:
            if (column.Precision && *column.Precision > kMostDecimalDigits[target])
                return target == engineIndex(DatabaseEngine::SQLite) ? Kind::DecimalAny
                                                                     : Kind::Decimal;
            return column.Precision ? Kind::Decimal : Kind::DecimalAny;
        case ValueClass::Float:
            return column.SinglePrecision ? Kind::Float4 : Kind::Float8;
        case ValueClass::Boolean:
            return Kind::Boolean;
        case ValueClass::Date:
            return Kind::Date;
        case ValueClass::Time:
            return column.WithTimeZone ? Kind::TimeZone : Kind::Time;
        case ValueClass::DateTime:
            return column.WithTimeZone ? Kind::DateTimeZone : Kind::DateTime;
        case ValueClass::Guid:
            return Kind::Guid;
        case ValueClass::Other:
            break;
    }
    return Kind::Other;
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string TargetColumnType(const ColumnDetails& column, DatabaseEngine source,
                             DatabaseEngine target, bool inKey) {
    // The same engine takes the source's own type, size and all; SQLite's may be empty.
    if (source == target && !(target == DatabaseEngine::MySQL && inKey &&
                              column.Class == ValueClass::Text && !column.Length)) {
        if (!column.TypeName.empty() || target == DatabaseEngine::SQLite)
            return column.TypeName;
    }
    const size_t engine = engineIndex(target);
    const Kind kind = kindOf(column, engine, inKey);
    std::string type(kTypeRules[static_cast<size_t>(kind)].Ddl[engine]);
    if (kind == Kind::Text || kind == Kind::FixedText || kind == Kind::Binary)
        replaceAll(type, "{n}", std::to_string(std::max<std::int64_t>(1, *column.Length)));
    if (kind == Kind::Decimal) {
        const int precision = std::min(*column.Precision, kMostDecimalDigits[engine]);
        const int scale =
            std::min({column.Scale.value_or(0), precision, kMostDecimalScale[engine]});
        replaceAll(type, "{p}", std::to_string(precision));
        replaceAll(type, "{s}", std::to_string(scale));
    }
    replaceAll(type, "{f}", std::to_string(std::min(column.FractionDigits.value_or(6), 6)));
    return type;
}

std::optional<std::string> TargetDefault(std::string_view sourceDefault, DatabaseEngine target,
                                         bool temporalColumn) {
    std::string text(TrimControl(sourceDefault));
    // PostgreSQL writes a literal with its cast: 'new'::character varying, (0)::numeric.
    if (const size_t cast = text.rfind("::"); cast != std::string::npos && !text.empty() &&
                                             (text[0] == '\'' || text[0] == '('))
        text = text.substr(0, cast);
    while (text.size() > 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || UpperAZ(text) == "NULL")
        return std::nullopt;
    bool number = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        number = number && ((c >= '0' && c <= '9') || c == '.' || (i == 0 && c == '-'));
    }
    if (number)
        return text;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        // A MariaDB literal may hold backslash escapes that other engines read as they stand.
        if (text.find('\\') != std::string::npos)
            return std::nullopt;
        return text;
    }
    const std::string upper = UpperAZ(text);
    if (temporalColumn && (upper == "CURRENT_TIMESTAMP" || upper == "CURRENT_TIMESTAMP()" ||
                           upper == "NOW()" || upper == "LOCALTIMESTAMP"))
        return std::string("CURRENT_TIMESTAMP");
    if (temporalColumn && upper == "CURRENT_DATE" && target != DatabaseEngine::MySQL)
        return std::string("CURRENT_DATE");
    return std::nullopt;
}

bool MatchesPattern(std::string_view text, std::string_view pattern) {
    const std::string t = LowerAZ(text);
    const std::string p = LowerAZ(pattern);
    // Greedy with backtracking to the last '*'.
    size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

std::string CreateTableStatement(const db::TableDetails& source, DatabaseEngine sourceEngine,
                                 std::string_view tableName,
                                 const std::vector<std::string>& columnNames,
                                 DatabaseEngine target, const CreationChoices& choices,
                                 CreationNotes* notes) {
    const auto named = [&](const std::string& column) {
        return std::any_of(columnNames.begin(), columnNames.end(),
                           [&](const std::string& name) { return SameName(name, column); });
    };
    const bool keyWhole = !source.PrimaryKey.empty() &&
                          std::all_of(source.PrimaryKey.begin(), source.PrimaryKey.end(), named);
    const auto inKey = [&](const std::string& column) {
        return keyWhole && std::find(source.PrimaryKey.begin(), source.PrimaryKey.end(), column) !=
                               source.PrimaryKey.end();
    };
    const auto among = [&](const std::vector<std::string>& columns, const std::string& column) {
        return std::find(columns.begin(), columns.end(), column) != columns.end();
    };
    const auto indexed = [&](const std::string& column) {
        if (!choices.KeysFollow)
            return false;
        return std::any_of(source.Indexes.begin(), source.Indexes.end(),
                           [&](const auto& index) { return among(index.Columns, column); }) ||
               std::any_of(source.ForeignKeys.begin(), source.ForeignKeys.end(),
                           [&](const auto& key) { return among(key.Columns, column); });
    };
    std::string sql = "CREATE TABLE " + QuoteName(tableName, target) + " (";
    bool first = true;
    for (const ColumnDetails& column : source.Columns) {
        // The column under the name the export gives it.
        const auto given =
            std::find_if(columnNames.begin(), columnNames.end(),
                         [&](const std::string& name) { return SameName(name, column.Name); });
        if (given == columnNames.end())
            continue;
        sql += first ? "" : ", ";
        first = false;
        // A column that numbers itself and is the whole key numbers itself in the target too, so
        // that explicit values load and new rows take the next number.
        const bool identity = column.Identity && column.Class == ValueClass::Integer && keyWhole &&
                              source.PrimaryKey.size() == 1 && inKey(column.Name);
        std::string type = TargetColumnType(column, sourceEngine, target,
                                            inKey(column.Name) || indexed(column.Name));
        const std::string qualified = std::string(tableName) + "." + *given;
        for (const ColumnTypeRule& rule : choices.Rules) {
            if (MatchesPattern(column.TypeName, rule.SourceType) &&
                (IsBlank(rule.Column) || MatchesPattern(qualified, rule.Column) ||
                 MatchesPattern(*given, rule.Column))) {
                type = rule.TargetType;
                break;
            }
        }
        if (identity && target == DatabaseEngine::SQLite)
            type = "INTEGER";
        sql += QuoteName(*given, target) + " " + type;
        if (notes)
            notes->Types.emplace_back(*given, type);
        if (!column.Default.empty() && !identity) {
            const bool temporal = column.Class == ValueClass::DateTime ||
                                  column.Class == ValueClass::Date;
            if (const auto carried = TargetDefault(column.Default, target, temporal))
                sql += " DEFAULT " + *carried;
            else if (notes)
                notes->NotCarried.emplace_back(*given, column.Default);
        }
        if (column.NotNull || inKey(column.Name))
            sql += " NOT NULL";
        if (identity && target == DatabaseEngine::PostgreSQL)
            sql += " GENERATED BY DEFAULT AS IDENTITY";
        if (identity && target == DatabaseEngine::MySQL)
            sql += " AUTO_INCREMENT";
    }
    if (keyWhole) {
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < source.PrimaryKey.size(); ++i)
            sql += (i == 0 ? "" : ", ") + QuoteName(source.PrimaryKey[i], target);
        sql += ")";
    }
    return sql + ")";
}

}  // namespace vorlanex
