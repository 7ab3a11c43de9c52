#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "model/DatabaseEngine.h"

namespace vorlanex::db {

// What a column's values are, whatever the engine calls its type.
enum class ValueClass : std::uint8_t {
    Text,
    Binary,
    Integer,
    Decimal,
    Float,
    Boolean,
    Date,
    Time,
    DateTime,
    Guid,
    Other,
};

struct ColumnDetails {
    std::string Name;
    // The type as the catalog writes it, with its size: "character varying(40)", "int(11)".
    std::string TypeName;
    ValueClass Class = ValueClass::Other;
    // Characters for text, bytes for binary values; only where the column declares a bound.
    std::optional<std::int64_t> Length;
    // Digits in all and after the point, for exact decimals that declare them.
    std::optional<int> Precision;
    std::optional<int> Scale;
    // Integers: how many bytes, and whether negative values are refused.
    int IntegerBytes = 0;
    bool Unsigned = false;
    // Text of a fixed length (CHAR), floating point of four bytes, a timestamp with its zone.
    bool FixedLength = false;
    bool SinglePrecision = false;
    bool WithTimeZone = false;
    // Digits of a second's fraction that times and timestamps keep, where declared.
    std::optional<int> FractionDigits;
    bool NotNull = false;
    // The column fills itself when an INSERT leaves it out: a default, a sequence, an
    // auto-increment, SQLite's row id.
    bool HasDefault = false;
    // Computed by the database: an INSERT that gives it a value fails.
    bool Generated = false;
    // The default as the catalog writes it ("'new'::character varying", "0", "now()"), empty
    // where the column has none or numbers itself.
    std::string Default;
    // Numbers itself: a PostgreSQL serial or identity BY DEFAULT, a MariaDB AUTO_INCREMENT,
    // SQLite's INTEGER PRIMARY KEY.
    bool Identity = false;
};

struct ForeignKeyDetails {
    std::string Name;
    std::vector<std::string> Columns;
    // The referenced table, as the catalog names it, with its schema where the engine has one.
    std::string ReferencedSchema;
    std::string ReferencedTable;
    // The referenced columns, one for each of Columns; empty where the catalog leaves them to
    // the referenced table's primary key (SQLite's REFERENCES t without columns).
    std::vector<std::string> ReferencedColumns;
    // What a delete or an update of the referenced row does: "CASCADE", "SET NULL",
    // "SET DEFAULT", "RESTRICT", or empty for NO ACTION.
    std::string OnDelete;
    std::string OnUpdate;
};

// A secondary index or a unique constraint (the primary key's own index is not one).
struct IndexDetails {
    std::string Name;
    bool Unique = false;
    std::vector<std::string> Columns;
    // Why the index cannot be carried to another table (an expression, a partial index), or
    // empty.
    std::string Unsupported;
};

struct TableDetails {
    // The table's own name in the catalog (which a statement's name may reach by case folding)
    // and its schema where the engine has one.
    std::string Schema;
    std::string Name;
    std::vector<ColumnDetails> Columns;
    std::vector<std::string> PrimaryKey;
    std::vector<ForeignKeyDetails> ForeignKeys;
    std::vector<IndexDetails> Indexes;
    // Whether the connection checks foreign keys when rows arrive (SQLite does not by default).
    bool ForeignKeysEnforced = true;
    // Whether the engine refuses text longer than a column's declared length and numbers
    // outside its type (SQLite stores them anyway).
    bool SizesEnforced = true;

    // The column that a statement naming it as nameInStatement reaches, or nothing.
    const ColumnDetails* FindColumn(std::string_view nameInStatement, DatabaseEngine engine) const;
};

// Whether ReadTableDetails knows the engine's catalog: PostgreSQL, MySQL/MariaDB and SQLite.
bool CanReadTableDetails(DatabaseEngine engine) noexcept;

// The table that a statement naming it as nameInStatement reaches on the connection, as the
// engine resolves that name (quotes, case folding, the search path), or nothing when there is
// none. Throws DatabaseError when the catalog cannot be read, std::invalid_argument for an
// engine that CanReadTableDetails does not know.
std::optional<TableDetails> ReadTableDetails(IConnection& connection, DatabaseEngine engine,
                                             std::string_view nameInStatement);

// The primary key and the foreign keys of a table, as ODBC's catalog functions (or SQLite's
// pragmas) give them: for engines whose own catalog ReadTableDetails does not read. tableName is
// the name as the catalog lists it. Throws DatabaseError when the catalog cannot be read.
TableDetails ReadCatalogKeys(IConnection& connection, std::string_view tableName);

// The keys of the table the catalog lists as tableName: from the engine's own catalog where
// ReadTableDetails reads it (nothing when the name reaches no table), else from ODBC's.
std::optional<TableDetails> ReadTableKeys(IConnection& connection, DatabaseEngine engine,
                                          std::string_view tableName,
                                          std::string_view nameInStatement);

// The date, timestamp and timestamptz columns of the PostgreSQL table a statement's name reaches,
// as the catalog names them: its ODBC driver gives some of their values changed, so they are
// read as their text. None when the name reaches no table. Throws DatabaseError when the catalog
// cannot be read.
std::vector<DateAsText> PostgreSqlDateColumns(IConnection& connection,
                                              std::string_view nameInStatement);

// A table's rows: counted, or the catalog's estimate where a count would read a large table of a
// server (PostgreSQL's reltuples, MySQL's TABLE_ROWS beyond kCountAtMost rows).
struct RowTotal {
    std::int64_t Rows = 0;
    bool Estimated = false;
};
inline constexpr std::int64_t kCountAtMost = 1'000'000;
// Nothing when neither can be read. Never throws.
// where: a row filter "(...)" the count applies (no estimate then), or empty.
std::optional<RowTotal> TableRowTotal(IConnection& connection, DatabaseEngine engine,
                                      std::string_view nameInStatement,
                                      std::string_view where = {}) noexcept;

// A name as a statement writes it, taken as the engine takes it: the quotes removed, an
// unquoted name folded where the engine folds (PostgreSQL to lower case, Oracle and DB2 to
// upper case). Exact says whether the engine then compares it exactly with catalog names; where
// it does not, it compares letters a to z without their case.
struct ResolvedName {
    std::string Name;
    bool Exact = false;
};
ResolvedName ResolveName(std::string_view nameInStatement, DatabaseEngine engine);

// The class, integer width and sign of a type as the engine's catalog names it.
struct TypeClassification {
    ValueClass Class = ValueClass::Other;
    int IntegerBytes = 0;
};
TypeClassification ClassifyType(DatabaseEngine engine, std::string_view typeName);

// A text as a string literal of the engine's SQL, safe whatever the text holds.
std::string CatalogLiteral(DatabaseEngine engine, std::string_view text);

}  // namespace vorlanex::db
