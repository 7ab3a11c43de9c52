// How the catalogs' names and types read: names as statements write them, types as value
// classes, values as literals a catalog query can hold safely.
#include <algorithm>
#include <span>

#include "db/TableDetails.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

// A plain substring search on text the caller has already uppercased, as SQLite's affinity rules
// do. So "INT" matches inside any longer name that contains it.
bool containsWord(std::string_view upperText, std::string_view part) {
    return upperText.find(part) != std::string_view::npos;
}

// SQLite's own affinity rules, after the names that say more.
TypeClassification classifySqliteType(const std::string& upper) {
    // The exact-name checks compare only the trimmed part before any '(', so "BIT(1)" counts as
    // "BIT". The substring rules below look at the whole text.
    const std::string_view base = TrimControl(std::string_view(upper).substr(0, upper.find('(')));
    const auto is = [&base](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), base) != names.end();
    };
    // These names contain none of the substrings tested below, so without these checks they would
    // end up as Other.
    if (is({"BOOLEAN", "BOOL", "BIT"}))
        return {ValueClass::Boolean};
    if (is({"DATE"}))
        return {ValueClass::Date};
    if (is({"TIME"}))
        return {ValueClass::Time};
    if (is({"DATETIME", "TIMESTAMP"}))
        return {ValueClass::DateTime};
    if (is({"UUID", "GUID", "UNIQUEIDENTIFIER"}))
        return {ValueClass::Guid};
    // The order follows SQLite: "INT" is tested before the text words, so a name with both counts
    // as Integer. An integer always reports 8 bytes, the widest that SQLite stores.
    if (containsWord(upper, "INT"))
        return {ValueClass::Integer, 8};
    if (containsWord(upper, "CHAR") || containsWord(upper, "CLOB") || containsWord(upper, "TEXT"))
        return {ValueClass::Text};
    // A declared type that is empty after trimming is Binary, as with SQLite's BLOB affinity for
    // columns declared without a type.
    if (containsWord(upper, "BLOB") || TrimControl(upper).empty())
        return {ValueClass::Binary};
    // "FLOA" and "DOUB" catch FLOAT, DOUBLE and any longer spellings of them.
    if (containsWord(upper, "REAL") || containsWord(upper, "FLOA") || containsWord(upper, "DOUB"))
        return {ValueClass::Float};
    // Numeric-sounding names become Decimal; anything left over is Other.
    if (containsWord(upper, "DEC") || containsWord(upper, "NUMERIC") ||
        containsWord(upper, "MONEY"))
        return {ValueClass::Decimal};
    return {ValueClass::Other};
}

// pg_type's names (int2, varchar, timestamptz and the like) and MySQL's DATA_TYPE names,
// which also serve the engines read through ODBC.
struct NamedType {
    std::string_view Name;
    ValueClass Class;
    // Zero for every non-integer entry. For integers it is the width in bytes: 2 for INT2 and for
    // SMALLINT.
    int IntegerBytes = 0;
};
// Names are upper-case, matched against the uppercased and trimmed base of the type name.
constexpr NamedType kPostgreSqlTypes[] = {
    {"INT2", ValueClass::Integer, 2},    {"INT4", ValueClass::Integer, 4},
    {"INT8", ValueClass::Integer, 8},    {"NUMERIC", ValueClass::Decimal},
    {"FLOAT4", ValueClass::Float},       {"FLOAT8", ValueClass::Float},
    {"BOOL", ValueClass::Boolean},       {"VARCHAR", ValueClass::Text},
    {"BPCHAR", ValueClass::Text},        {"TEXT", ValueClass::Text},
    {"NAME", ValueClass::Text},          {"CITEXT", ValueClass::Text},
    {"BYTEA", ValueClass::Binary},       {"DATE", ValueClass::Date},
    {"TIME", ValueClass::Time},          {"TIMETZ", ValueClass::Time},
    {"TIMESTAMP", ValueClass::DateTime}, {"TIMESTAMPTZ", ValueClass::DateTime},
    {"UUID", ValueClass::Guid},
};
constexpr NamedType kMySqlTypes[] = {
    {"TINYINT", ValueClass::Integer, 1},
    {"SMALLINT", ValueClass::Integer, 2},
    {"MEDIUMINT", ValueClass::Integer, 3},
    {"INT", ValueClass::Integer, 4},
    {"INTEGER", ValueClass::Integer, 4},
    {"BIGINT", ValueClass::Integer, 8},
    {"DECIMAL", ValueClass::Decimal},
    {"NUMERIC", ValueClass::Decimal},
    {"FLOAT", ValueClass::Float},
    {"DOUBLE", ValueClass::Float},
    {"REAL", ValueClass::Float},
    {"BOOLEAN", ValueClass::Boolean},
    {"BOOL", ValueClass::Boolean},
    {"CHAR", ValueClass::Text},
    {"VARCHAR", ValueClass::Text},
    {"TINYTEXT", ValueClass::Text},
    {"TEXT", ValueClass::Text},
    {"MEDIUMTEXT", ValueClass::Text},
    {"LONGTEXT", ValueClass::Text},
    {"ENUM", ValueClass::Text},
    {"SET", ValueClass::Text},
    {"JSON", ValueClass::Text},
    {"BINARY", ValueClass::Binary},
    {"VARBINARY", ValueClass::Binary},
    {"TINYBLOB", ValueClass::Binary},
    {"BLOB", ValueClass::Binary},
    {"MEDIUMBLOB", ValueClass::Binary},
    {"LONGBLOB", ValueClass::Binary},
    {"BIT", ValueClass::Binary},
    {"DATE", ValueClass::Date},
    {"TIME", ValueClass::Time},
    {"DATETIME", ValueClass::DateTime},
    {"TIMESTAMP", ValueClass::DateTime},
    {"UUID", ValueClass::Guid},
};
}  // namespace

// Turns a name as written in SQL into the form a catalog lookup uses. Exact is set only for
// PostgreSQL, Oracle and DB2.
ResolvedName ResolveName(std::string_view name, DatabaseEngine engine) {
    const auto quotedBy = [&name](char open, char close) {
        // Both ends must carry the quote characters and the name must be at least two characters
        // long, so a lone '"' is treated as unquoted.
        return name.size() >= 2 && name.front() == open && name.back() == close;
    };
    ResolvedName resolved;
    char close = 0;
    // Only matching pairs count; a name whose ends carry different quote styles goes down the
    // unquoted path.
    if (quotedBy('"', '"'))
        close = '"';
    else if (quotedBy('`', '`'))
        close = '`';
    else if (quotedBy('[', ']'))
        close = ']';
    if (close != 0) {
        // A doubled closing quote inside stands for one.
        const std::string_view inside = name.substr(1, name.size() - 2);
        // With close '"', the inside text a""b yields a"b. A single close character not followed
        // by another is copied as it stands.
        for (size_t i = 0; i < inside.size(); ++i) {
            resolved.Name += inside[i];
            if (inside[i] == close && i + 1 < inside.size() && inside[i + 1] == close)
                ++i;
        }
        resolved.Exact = engine == DatabaseEngine::PostgreSQL || engine == DatabaseEngine::Oracle ||
                         engine == DatabaseEngine::DB2;
        return resolved;
    }
    // Unquoted names are folded: lower case for PostgreSQL, upper case for Oracle and DB2. Other
    // engines keep the text unchanged, and Exact stays as ResolvedName initialises it.
    switch (engine) {
        case DatabaseEngine::PostgreSQL:
            resolved.Name = LowerAZ(name);
            resolved.Exact = true;
            break;
        case DatabaseEngine::Oracle:
        case DatabaseEngine::DB2:
            resolved.Name = UpperAZ(name);
            resolved.Exact = true;
            break;
        default:
            resolved.Name = std::string(name);
            break;
    }
    return resolved;
}

TypeClassification ClassifyType(DatabaseEngine engine, std::string_view typeName) {
    // The trimmed text is uppercased, and base is its part before '(': "varchar(40)" gives the
    // base "VARCHAR".
    const std::string upper = UpperAZ(TrimControl(typeName));
    const std::string_view base = std::string_view(upper).substr(0, upper.find('('));
    // SQLite gets the full text, because its substring rules search the whole declaration.
    if (engine == DatabaseEngine::SQLite)
        return classifySqliteType(upper);
    // Every engine other than SQLite and PostgreSQL, including those read through ODBC, is matched
    // against the MySQL names.
    const std::span<const NamedType> types(engine == DatabaseEngine::PostgreSQL
                                               ? std::span<const NamedType>(kPostgreSqlTypes)
                                               : std::span<const NamedType>(kMySqlTypes));
    for (const NamedType& type : types) {
        // The base is trimmed again, since cutting the text at '(' can leave characters at its end
        // that the first trim never reached.
        if (TrimControl(base) == type.Name)
            return {type.Class, type.IntegerBytes};
    }
    // A name found in neither list is Other.
    return {ValueClass::Other};
}

// Quotes a value for use inside a catalog query's text. MySQL gets a hex literal, PostgreSQL an
// E'' string, and every other engine a plain quoted string.
std::string CatalogLiteral(DatabaseEngine engine, std::string_view value) {
    if (engine == DatabaseEngine::MySQL) {
        // A hex literal reads the same whatever the session's SQL mode says of backslashes.
        constexpr char kHex[] = "0123456789ABCDEF";
        std::string literal = "X'";
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            // Each byte is written as two hex digits, high half first: a byte of 74 becomes 4A.
            literal += kHex[byte >> 4];
            literal += kHex[byte & 15];
        }
        return literal + "'";
    }
    // E'' reads backslashes as escapes whatever standard_conforming_strings says.
    const bool escapes = engine == DatabaseEngine::PostgreSQL;
    std::string literal = escapes ? "E'" : "'";
    // Each single quote is doubled, and for PostgreSQL each backslash is too. O'Brien gives
    // 'O''Brien', and a\b gives E'a\\b'.
    for (const char c : value) {
        if (c == '\'' || (escapes && c == '\\'))
            literal += c;
        literal += c;
    }
    return literal + "'";
}

}  // namespace vorlanex::db
