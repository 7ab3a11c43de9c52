#include "db/TableDetails.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <span>
#include <stdexcept>

#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

std::string lowerAZ(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool containsWord(std::string_view upperText, std::string_view part) {
    return upperText.find(part) != std::string_view::npos;
}

std::optional<std::int64_t> numberOf(std::string_view text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Runs a catalog query and hands each row to the reader.
void eachRow(IConnection& connection, std::string sql, const std::function<void(IQuery&)>& read) {
    auto query = connection.CreateQuery();
    query->SetSQL(std::move(sql));
    query->Open();
    for (; !query->Eof(); query->Next())
        read(*query);
    query->Close();
}

std::string text(const IQuery& query, int index) {
    return query.IsNull(index) ? std::string() : std::string(query.AsText(index));
}

std::optional<std::int64_t> optionalNumber(const IQuery& query, int index) {
    if (query.IsNull(index))
        return std::nullopt;
    return numberOf(query.AsText(index));
}

std::optional<int> optionalInt(const IQuery& query, int index) {
    const auto number = optionalNumber(query, index);
    if (!number)
        return std::nullopt;
    return static_cast<int>(*number);
}

// "NVARCHAR(120)" gives 120, "DECIMAL(10, 2)" gives 10 and 2.
void declaredSizes(std::string_view declared, std::optional<std::int64_t>& first,
                   std::optional<std::int64_t>& second) {
    const size_t open = declared.find('(');
    const size_t close = declared.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos)
        return;
    std::string_view inside = declared.substr(open + 1, close - open - 1);
    const size_t comma = inside.find(',');
    first = numberOf(TrimControl(inside.substr(0, comma)));
    if (comma != std::string_view::npos)
        second = numberOf(TrimControl(inside.substr(comma + 1)));
}

// ---- PostgreSQL: names resolve through to_regclass, as the INSERT's own name does.

std::optional<TableDetails> readPostgreSql(IConnection& connection, std::string_view name) {
    std::optional<TableDetails> table;
    std::string oid;
    try {
        eachRow(connection,
                "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid "
                "= c.relnamespace WHERE c.oid = to_regclass(" +
                    CatalogLiteral(DatabaseEngine::PostgreSQL, name) + ")",
                [&](IQuery& row) {
                    oid = text(row, 0);
                    table.emplace();
                    table->Schema = text(row, 1);
                    table->Name = text(row, 2);
                });
    } catch (const DatabaseError& error) {
        // A name the parser cannot read (42601, 42602) reaches no table; anything else is a
        // failure to read the catalog.
        if (error.SqlState() != "42601" && error.SqlState() != "42602")
            throw;
    }
    if (!table)
        return table;
    eachRow(connection,
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typname, "
            "information_schema._pg_char_max_length(a.atttypid, a.atttypmod), "
            "information_schema._pg_numeric_precision(a.atttypid, a.atttypmod), "
            "information_schema._pg_numeric_scale(a.atttypid, a.atttypmod), "
            "a.attnotnull, a.atthasdef OR a.attidentity = 'd', "
            "a.attidentity = 'a' OR a.attgenerated <> '', "
            "information_schema._pg_datetime_precision(a.atttypid, a.atttypmod) "
            "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = " +
                oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
            [&](IQuery& row) {
                ColumnDetails column;
                column.Name = text(row, 0);
                column.TypeName = text(row, 1);
                const TypeClassification type =
                    ClassifyType(DatabaseEngine::PostgreSQL, text(row, 2));
                column.Class = type.Class;
                column.IntegerBytes = type.IntegerBytes;
                column.Length = optionalNumber(row, 3);
                if (column.Class == ValueClass::Decimal) {
                    column.Precision = optionalInt(row, 4);
                    column.Scale = optionalInt(row, 5);
                }
                column.NotNull = row.AsBoolean(6);
                column.HasDefault = row.AsBoolean(7);
                column.Generated = row.AsBoolean(8);
                const std::string typeName = text(row, 2);
                column.FixedLength = typeName == "bpchar";
                column.SinglePrecision = typeName == "float4";
                column.WithTimeZone = typeName == "timestamptz" || typeName == "timetz";
                if (column.Class == ValueClass::Time || column.Class == ValueClass::DateTime)
                    column.FractionDigits = optionalInt(row, 9);
                table->Columns.push_back(std::move(column));
            });
    eachRow(connection,
            "SELECT a.attname FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH "
            "ORDINALITY AS k(attnum, pos) JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
            "a.attnum = k.attnum WHERE i.indrelid = " +
                oid + " AND i.indisprimary ORDER BY k.pos",
            [&](IQuery& row) { table->PrimaryKey.push_back(text(row, 0)); });
    eachRow(connection,
            "SELECT con.conname, rn.nspname, rc.relname, a.attname FROM pg_constraint con "
            "CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(attnum, pos) "
            "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
            "JOIN pg_class rc ON rc.oid = con.confrelid "
            "JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
            "WHERE con.conrelid = " +
                oid + " AND con.contype = 'f' ORDER BY con.conname, k.pos",
            [&](IQuery& row) {
                const std::string constraint = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != constraint) {
                    table->ForeignKeys.push_back({constraint, {}, text(row, 1), text(row, 2)});
                }
                table->ForeignKeys.back().Columns.push_back(text(row, 3));
            });
    return table;
}

// ---- MySQL and MariaDB: table names are exact where the server keeps their case.

std::optional<TableDetails> readMySql(IConnection& connection, std::string_view nameInStatement) {
    const ResolvedName resolved = ResolveName(nameInStatement, DatabaseEngine::MySQL);
    const std::string literal = CatalogLiteral(DatabaseEngine::MySQL, resolved.Name);
    std::optional<TableDetails> table;
    // With lower_case_table_names 1 or 2 the server compares table names without case.
    eachRow(connection,
            "SELECT TABLE_SCHEMA, TABLE_NAME, @@foreign_key_checks FROM information_schema.TABLES "
            "WHERE TABLE_SCHEMA = DATABASE() AND (BINARY TABLE_NAME = " +
                literal +
                " OR (@@lower_case_table_names <> 0 AND LOWER(TABLE_NAME) = LOWER(CONVERT(" +
                literal + " USING utf8mb4)))) ORDER BY BINARY TABLE_NAME = " + literal +
                " DESC LIMIT 1",
            [&](IQuery& row) {
                table.emplace();
                table->Schema = text(row, 0);
                table->Name = text(row, 1);
                table->ForeignKeysEnforced = text(row, 2) != "0";
            });
    if (!table)
        return table;
    const std::string where = " WHERE TABLE_SCHEMA = DATABASE() AND BINARY TABLE_NAME = " +
                              CatalogLiteral(DatabaseEngine::MySQL, table->Name);
    eachRow(connection,
            "SELECT COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
            "NUMERIC_PRECISION, NUMERIC_SCALE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, "
            "DATETIME_PRECISION FROM information_schema.COLUMNS" +
                where + " ORDER BY ORDINAL_POSITION",
            [&](IQuery& row) {
                ColumnDetails column;
                column.Name = text(row, 0);
                column.TypeName = text(row, 1);
                const std::string dataType = lowerAZ(text(row, 2));
                const TypeClassification type = ClassifyType(DatabaseEngine::MySQL, dataType);
                column.Class = type.Class;
                column.IntegerBytes = type.IntegerBytes;
                column.Unsigned = ContainsText(lowerAZ(column.TypeName), "unsigned");
                // Only the char types hold their length exactly; text and blob sizes are the
                // type's byte limits.
                if (dataType == "char" || dataType == "varchar" || dataType == "binary" ||
                    dataType == "varbinary")
                    column.Length = optionalNumber(row, 3);
                if (column.Class == ValueClass::Decimal) {
                    column.Precision = optionalInt(row, 4);
                    column.Scale = optionalInt(row, 5);
                }
                column.NotNull = text(row, 6) == "NO";
                const std::string extra = lowerAZ(text(row, 8));
                column.HasDefault = !row.IsNull(7) || ContainsText(extra, "auto_increment");
                column.Generated =
                    ContainsText(extra, "generated") || ContainsText(extra, "persistent");
                column.FixedLength = dataType == "char" || dataType == "binary";
                column.SinglePrecision = dataType == "float";
                if (column.Class == ValueClass::Time || column.Class == ValueClass::DateTime)
                    column.FractionDigits = optionalInt(row, 9);
                table->Columns.push_back(std::move(column));
            });
    eachRow(connection,
            "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE" + where +
                " AND CONSTRAINT_NAME = 'PRIMARY' ORDER BY ORDINAL_POSITION",
            [&](IQuery& row) { table->PrimaryKey.push_back(text(row, 0)); });
    eachRow(connection,
            "SELECT CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME "
            "FROM information_schema.KEY_COLUMN_USAGE" +
                where +
                " AND REFERENCED_TABLE_NAME IS NOT NULL "
                "ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION",
            [&](IQuery& row) {
                const std::string constraint = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != constraint)
                    table->ForeignKeys.push_back({constraint, {}, text(row, 2), text(row, 3)});
                table->ForeignKeys.back().Columns.push_back(text(row, 1));
            });
    return table;
}

// ---- SQLite: names compare without the case of a to z; declared sizes are not enforced.

std::optional<TableDetails> readSqlite(IConnection& connection, std::string_view nameInStatement) {
    const ResolvedName resolved = ResolveName(nameInStatement, DatabaseEngine::SQLite);
    std::optional<TableDetails> table;
    eachRow(connection,
            "SELECT name, (SELECT foreign_keys FROM pragma_foreign_keys) FROM sqlite_master "
            "WHERE type IN ('table', 'view') AND name = " +
                CatalogLiteral(DatabaseEngine::SQLite, resolved.Name) + " COLLATE NOCASE",
            [&](IQuery& row) {
                table.emplace();
                table->Name = text(row, 0);
                table->ForeignKeysEnforced = text(row, 1) == "1";
                table->SizesEnforced = false;
            });
    if (!table)
        return table;
    const std::string literal = CatalogLiteral(DatabaseEngine::SQLite, table->Name);
    int keyColumns = 0;
    eachRow(connection, "SELECT count(*) FROM pragma_table_info(" + literal + ") WHERE pk > 0",
            [&](IQuery& row) { keyColumns = static_cast<int>(row.AsInteger(0)); });
    std::vector<std::pair<std::int64_t, std::string>> key;
    eachRow(
        connection,
        "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(" +
            literal + ") ORDER BY cid",
        [&](IQuery& row) {
            ColumnDetails column;
            column.Name = text(row, 0);
            column.TypeName = text(row, 1);
            const TypeClassification type = ClassifyType(DatabaseEngine::SQLite, column.TypeName);
            column.Class = type.Class;
            column.IntegerBytes = type.IntegerBytes;
            std::optional<std::int64_t> first;
            std::optional<std::int64_t> second;
            declaredSizes(column.TypeName, first, second);
            if (column.Class == ValueClass::Decimal) {
                column.Precision =
                    first ? std::optional<int>(static_cast<int>(*first)) : std::nullopt;
                column.Scale =
                    second ? std::optional<int>(static_cast<int>(*second)) : std::nullopt;
            } else if (column.Class == ValueClass::Text || column.Class == ValueClass::Binary) {
                column.Length = first;
                const std::string upper = UpperAZ(column.TypeName);
                column.FixedLength = upper.rfind("CHAR", 0) == 0 || upper.rfind("NCHAR", 0) == 0;
            }
            column.NotNull = row.AsInteger(2) != 0;
            const std::int64_t keyPosition = row.AsInteger(4);
            // An INTEGER PRIMARY KEY is the row id, which SQLite fills itself.
            const bool rowId = keyPosition > 0 && keyColumns == 1 &&
                               SameName(TrimControl(column.TypeName), "INTEGER");
            column.HasDefault = !row.IsNull(3) || rowId;
            column.Generated = row.AsInteger(5) >= 2;
            if (keyPosition > 0)
                key.emplace_back(keyPosition, column.Name);
            table->Columns.push_back(std::move(column));
        });
    std::sort(key.begin(), key.end());
    for (auto& [position, column] : key)
        table->PrimaryKey.push_back(std::move(column));
    eachRow(connection,
            "SELECT id, \"from\", \"table\" FROM pragma_foreign_key_list(" + literal +
                ") ORDER BY id, seq",
            [&](IQuery& row) {
                const std::string id = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != id)
                    table->ForeignKeys.push_back({id, {}, {}, text(row, 2)});
                table->ForeignKeys.back().Columns.push_back(text(row, 1));
            });
    return table;
}

}  // namespace

const ColumnDetails* TableDetails::FindColumn(std::string_view nameInStatement,
                                              DatabaseEngine engine) const {
    const ResolvedName resolved = ResolveName(nameInStatement, engine);
    for (const ColumnDetails& column : Columns) {
        if (resolved.Exact ? column.Name == resolved.Name : SameName(column.Name, resolved.Name))
            return &column;
    }
    return nullptr;
}

bool CanReadTableDetails(DatabaseEngine engine) noexcept {
    return engine == DatabaseEngine::PostgreSQL || engine == DatabaseEngine::MySQL ||
           engine == DatabaseEngine::SQLite;
}

std::optional<TableDetails> ReadTableDetails(IConnection& connection, DatabaseEngine engine,
                                             std::string_view nameInStatement) {
    switch (engine) {
        case DatabaseEngine::PostgreSQL:
            return readPostgreSql(connection, nameInStatement);
        case DatabaseEngine::MySQL:
            return readMySql(connection, nameInStatement);
        case DatabaseEngine::SQLite:
            return readSqlite(connection, nameInStatement);
        default:
            throw std::invalid_argument("the catalog of this engine is not read");
    }
}

ResolvedName ResolveName(std::string_view name, DatabaseEngine engine) {
    const auto quotedBy = [&name](char open, char close) {
        return name.size() >= 2 && name.front() == open && name.back() == close;
    };
    ResolvedName resolved;
    char close = 0;
    if (quotedBy('"', '"'))
        close = '"';
    else if (quotedBy('`', '`'))
        close = '`';
    else if (quotedBy('[', ']'))
        close = ']';
    if (close != 0) {
        // A doubled closing quote inside stands for one.
        const std::string_view inside = name.substr(1, name.size() - 2);
        for (size_t i = 0; i < inside.size(); ++i) {
            resolved.Name += inside[i];
            if (inside[i] == close && i + 1 < inside.size() && inside[i + 1] == close)
                ++i;
        }
        resolved.Exact = engine == DatabaseEngine::PostgreSQL || engine == DatabaseEngine::Oracle ||
                         engine == DatabaseEngine::DB2;
        return resolved;
    }
    switch (engine) {
        case DatabaseEngine::PostgreSQL:
            resolved.Name = lowerAZ(name);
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
    const std::string upper = UpperAZ(TrimControl(typeName));
    const std::string_view base = std::string_view(upper).substr(0, upper.find('('));
    const auto is = [&base](std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) {
            if (TrimControl(base) == name)
                return true;
        }
        return false;
    };
    if (engine == DatabaseEngine::SQLite) {
        // SQLite's own affinity rules first, then the names that say more.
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
        if (containsWord(upper, "INT"))
            return {ValueClass::Integer, 8};
        if (containsWord(upper, "CHAR") || containsWord(upper, "CLOB") ||
            containsWord(upper, "TEXT"))
            return {ValueClass::Text};
        if (containsWord(upper, "BLOB") || TrimControl(upper).empty())
            return {ValueClass::Binary};
        if (containsWord(upper, "REAL") || containsWord(upper, "FLOA") ||
            containsWord(upper, "DOUB"))
            return {ValueClass::Float};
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
        int IntegerBytes = 0;
    };
    static constexpr NamedType kPostgreSqlTypes[] = {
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
    static constexpr NamedType kMySqlTypes[] = {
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
    const std::span<const NamedType> types(engine == DatabaseEngine::PostgreSQL
                                               ? std::span<const NamedType>(kPostgreSqlTypes)
                                               : std::span<const NamedType>(kMySqlTypes));
    for (const NamedType& type : types) {
        if (is({type.Name}))
            return {type.Class, type.IntegerBytes};
    }
    return {ValueClass::Other};
}

std::string CatalogLiteral(DatabaseEngine engine, std::string_view value) {
    if (engine == DatabaseEngine::MySQL) {
        // A hex literal reads the same whatever the session's SQL mode says of backslashes.
        constexpr char kHex[] = "0123456789ABCDEF";
        std::string literal = "X'";
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            literal += kHex[byte >> 4];
            literal += kHex[byte & 15];
        }
        return literal + "'";
    }
    // E'' reads backslashes as escapes whatever standard_conforming_strings says.
    const bool escapes = engine == DatabaseEngine::PostgreSQL;
    std::string literal = escapes ? "E'" : "'";
    for (const char c : value) {
        if (c == '\'' || (escapes && c == '\\'))
            literal += c;
        literal += c;
    }
    return literal + "'";
}

}  // namespace vorlanex::db
