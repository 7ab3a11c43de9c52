/*
 * Reads a table's shape from its database's catalog: columns with their types, sizes, defaults and
 * identity or generated flags, the primary key, foreign keys and indexes, and a row total.
 * PostgreSQL, MySQL and SQLite each have a reader that first resolves the name to one table,
 * returning nothing when none matches, then runs catalog queries on that table through eachRow,
 * which hands every row to a lambda filling TableDetails. Keys and indexes of several columns
 * arrive one column per row, ordered so one key's rows are adjacent, and a new entry starts when
 * the name changes. Other engines get only keys, through the connection's schema rowsets.
 */
#include "db/TableDetails.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <span>
#include <stdexcept>

#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

// Only a whole decimal integer counts: "12" gives 12, while "12.0", " 12" or an empty text give
// nothing.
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
    // NULL reads as an empty string; the value is copied, so it stays valid after the query moves
    // to its next row.
    return query.IsNull(index) ? std::string() : std::string(query.AsText(index));
}

// A foreign key's action as SQL writes it; empty for NO ACTION, which every engine takes by
// default.
std::string keyAction(std::string action) {
    // Upper-casing first lets the one-letter codes of the PostgreSQL query's confdeltype and
    // confupdtype match, and any spelling of NO ACTION. "a" gives empty, "set null" gives "SET
    // NULL", and an unknown word comes back upper-cased as it stands.
    action = UpperAZ(action);
    static const char* const kCodes[][2] = {
        {"C", "CASCADE"}, {"N", "SET NULL"}, {"D", "SET DEFAULT"}, {"R", "RESTRICT"}, {"A", ""}};
    for (const auto& [code, name] : kCodes) {
        if (action == code)
            return name;
    }
    return action == "NO ACTION" ? std::string() : action;
}

// One column of an index, in the index's order; a column that is no column of the table (an
// expression) or a partial index makes the index one that cannot be carried.
void addIndexColumn(TableDetails& table, const std::string& name, bool unique, bool partial,
                    const IQuery& row, int columnAt) {
    // One index's rows must arrive together: a new entry starts only when the name differs from
    // the last entry's, so the same name split by another index would give two entries.
    if (table.Indexes.empty() || table.Indexes.back().Name != name)
        table.Indexes.push_back({name, unique, {}, {}});
    IndexDetails& index = table.Indexes.back();
    if (partial)
        index.Unsupported = "it is partial or on an expression";
    // A NULL column name marks an expression, and its message replaces the partial one; the index
    // still gathers its other columns.
    if (row.IsNull(columnAt))
        index.Unsupported = "it is on an expression";
    else
        index.Columns.push_back(text(row, columnAt));
}

// Both NULL and a value that is no whole integer give nothing.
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
    // The closing parenthesis is searched from the opening one; with no "(" nothing is set, so
    // "TEXT" leaves both sizes as they were.
    const size_t open = declared.find('(');
    const size_t close = declared.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos)
        return;
    std::string_view inside = declared.substr(open + 1, close - open - 1);
    const size_t comma = inside.find(',');
    // Without a comma the whole inside is the first size: "VARCHAR(40)" gives 40 and leaves second
    // untouched. A size that is no number sets first to nothing.
    first = numberOf(TrimControl(inside.substr(0, comma)));
    if (comma != std::string_view::npos)
        second = numberOf(TrimControl(inside.substr(comma + 1)));
}

// ---- PostgreSQL: names resolve through to_regclass, as the INSERT's own name does.

std::optional<TableDetails> readPostgreSql(IConnection& connection, std::string_view name) {
    std::optional<TableDetails> table;
    std::string oid;
    try {
        // to_regclass gives NULL for a name that matches no relation, so no row arrives, table
        // stays empty and nothing is returned.
        eachRow(connection,
                "SELECT c.oid, n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid "
                "= c.relnamespace WHERE c.oid = to_regclass(" +
                    CatalogLiteral(DatabaseEngine::PostgreSQL, name) + ")",
                [&](IQuery& row) {
                    // The oid is kept as text and pasted into the later queries, so each of them
                    // reads exactly this relation.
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
    // No table: none of the later queries runs.
    if (!table)
        return table;
    // Column 1 is the type as written with its modifiers, column 2 the bare name the
    // classification uses. An identity BY DEFAULT ('d') counts as having a default and, like a
    // nextval default, as identity; an identity ALWAYS ('a') or a generated column counts as
    // generated.
    eachRow(connection,
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), t.typname, "
            "information_schema._pg_char_max_length(a.atttypid, a.atttypmod), "
            "information_schema._pg_numeric_precision(a.atttypid, a.atttypmod), "
            "information_schema._pg_numeric_scale(a.atttypid, a.atttypmod), "
            "a.attnotnull, a.atthasdef OR a.attidentity = 'd', "
            "a.attidentity = 'a' OR a.attgenerated <> '', "
            "information_schema._pg_datetime_precision(a.atttypid, a.atttypmod), "
            "a.attidentity = 'd' OR EXISTS (SELECT 1 FROM pg_attrdef d WHERE d.adrelid = "
            "a.attrelid AND d.adnum = a.attnum AND pg_get_expr(d.adbin, d.adrelid) LIKE "
            "'nextval(%'), "
            "(SELECT pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d WHERE d.adrelid = "
            "a.attrelid AND d.adnum = a.attnum) "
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
                // Precision and scale are kept only for Decimal columns and fraction digits only
                // for time classes, so other types carry none of the catalog's numbers.
                if (column.Class == ValueClass::Decimal) {
                    column.Precision = optionalInt(row, 4);
                    column.Scale = optionalInt(row, 5);
                }
                column.NotNull = row.AsBoolean(6);
                column.HasDefault = row.AsBoolean(7);
                column.Generated = row.AsBoolean(8);
                // bpchar is PostgreSQL's name for character(n) and float4 for real; timestamptz
                // and timetz keep a time zone.
                const std::string typeName = text(row, 2);
                column.FixedLength = typeName == "bpchar";
                column.SinglePrecision = typeName == "float4";
                column.WithTimeZone = typeName == "timestamptz" || typeName == "timetz";
                if (column.Class == ValueClass::Time || column.Class == ValueClass::DateTime)
                    column.FractionDigits = optionalInt(row, 9);
                column.Identity = row.AsBoolean(10);
                // A default is kept only for plain columns, so a serial's nextval or a generation
                // expression is never carried as one.
                if (!column.Identity && !column.Generated)
                    column.Default = text(row, 11);
                table->Columns.push_back(std::move(column));
            });
    // WITH ORDINALITY numbers the key's columns, so ordering by k.pos gives the key's column order
    // rather than the table's.
    eachRow(connection,
            "SELECT a.attname FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH "
            "ORDINALITY AS k(attnum, pos) JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
            "a.attnum = k.attnum WHERE i.indrelid = " +
                oid + " AND i.indisprimary ORDER BY k.pos",
            [&](IQuery& row) { table->PrimaryKey.push_back(text(row, 0)); });
    // conkey and confkey are unnested side by side, pairing each column with the one it
    // references; ordering by name then position keeps each constraint's rows adjacent for the
    // grouping below.
    eachRow(connection,
            "SELECT con.conname, rn.nspname, rc.relname, a.attname, ra.attname, "
            "con.confdeltype, con.confupdtype "
            "FROM pg_constraint con "
            "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS "
            "k(attnum, refnum, pos) "
            "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
            "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refnum "
            "JOIN pg_class rc ON rc.oid = con.confrelid "
            "JOIN pg_namespace rn ON rn.oid = rc.relnamespace "
            "WHERE con.conrelid = " +
                oid + " AND con.contype = 'f' ORDER BY con.conname, k.pos",
            [&](IQuery& row) {
                const std::string constraint = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != constraint) {
                    // A key's target schema, table and actions come from its first row; later rows
                    // add only column pairs.
                    table->ForeignKeys.push_back({constraint, {}, text(row, 1), text(row, 2), {},
                                                  keyAction(text(row, 5)), keyAction(text(row, 6))});
                }
                table->ForeignKeys.back().Columns.push_back(text(row, 3));
                table->ForeignKeys.back().ReferencedColumns.push_back(text(row, 4));
            });
    // The LEFT JOIN keeps index positions that match no table column with a NULL name, which
    // addIndexColumn marks as an expression.
    eachRow(connection,
            "SELECT ic.relname, ix.indisunique, ix.indexprs IS NOT NULL OR ix.indpred IS NOT NULL, "
            "a.attname FROM pg_index ix JOIN pg_class ic ON ic.oid = ix.indexrelid "
            "CROSS JOIN LATERAL unnest(ix.indkey) WITH ORDINALITY AS k(attnum, pos) "
            "LEFT JOIN pg_attribute a ON a.attrelid = ix.indrelid AND a.attnum = k.attnum "
            "WHERE ix.indrelid = " +
                oid + " AND NOT ix.indisprimary ORDER BY ic.relname, k.pos",
            [&](IQuery& row) { addIndexColumn(*table, text(row, 0), row.AsBoolean(1), row.AsBoolean(2), row, 3); });
    return table;
}

// ---- MySQL and MariaDB: table names are exact where the server keeps their case.

std::optional<TableDetails> readMySql(IConnection& connection, std::string_view nameInStatement) {
    const ResolvedName resolved = ResolveName(nameInStatement, DatabaseEngine::MySQL);
    const std::string literal = CatalogLiteral(DatabaseEngine::MySQL, resolved.Name);
    // The ORDER BY puts an exact binary match first and LIMIT 1 keeps one row: with case-blind
    // names, "Orders" finds the table Orders even when orders also exists, and finds orders when
    // only it does.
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
                // @@foreign_key_checks is this session's setting; "0" means the server is not
                // enforcing keys now.
                table->ForeignKeysEnforced = text(row, 2) != "0";
            });
    if (!table)
        return table;
    // Later queries match the name as the catalog spells it, byte for byte, so they read only the
    // table chosen above.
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
                // DATA_TYPE, lower-cased, is the bare type for classing and the checks below;
                // COLUMN_TYPE keeps sizes and attributes, which the bit(1) and unsigned tests
                // read.
                const std::string dataType = LowerAZ(text(row, 2));
                const TypeClassification type = ClassifyType(DatabaseEngine::MySQL, dataType);
                column.Class = type.Class;
                column.IntegerBytes = type.IntegerBytes;
                // A single bit is a truth value: the driver gives it as one, and a boolean
                // column takes it on every engine.
                if (dataType == "bit" && LowerAZ(column.TypeName) == "bit(1)")
                    column.Class = ValueClass::Boolean;
                column.Unsigned = ContainsText(LowerAZ(column.TypeName), "unsigned");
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
                const std::string extra = LowerAZ(text(row, 8));
                column.Identity = ContainsText(extra, "auto_increment");
                // An auto_increment column counts as having a default, since the server fills it,
                // though no Default text is kept for it.
                column.HasDefault = !row.IsNull(7) || column.Identity;
                // MariaDB writes an absent default of a nullable column as NULL.
                if (!column.Identity && !row.IsNull(7) && UpperAZ(text(row, 7)) != "NULL")
                    column.Default = text(row, 7);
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
    // The delete and update rules come from REFERENTIAL_CONSTRAINTS by subqueries matched on
    // schema, constraint and table, so every row carries its key's rules; ordering by constraint
    // and position groups each key's columns.
    eachRow(connection,
            "SELECT CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
            "REFERENCED_COLUMN_NAME, (SELECT r.DELETE_RULE FROM "
            "information_schema.REFERENTIAL_CONSTRAINTS r WHERE r.CONSTRAINT_SCHEMA = "
            "KEY_COLUMN_USAGE.TABLE_SCHEMA AND r.CONSTRAINT_NAME = KEY_COLUMN_USAGE.CONSTRAINT_NAME "
            "AND r.TABLE_NAME = KEY_COLUMN_USAGE.TABLE_NAME), (SELECT r.UPDATE_RULE FROM "
            "information_schema.REFERENTIAL_CONSTRAINTS r WHERE r.CONSTRAINT_SCHEMA = "
            "KEY_COLUMN_USAGE.TABLE_SCHEMA AND r.CONSTRAINT_NAME = KEY_COLUMN_USAGE.CONSTRAINT_NAME "
            "AND r.TABLE_NAME = KEY_COLUMN_USAGE.TABLE_NAME) "
            "FROM information_schema.KEY_COLUMN_USAGE" +
                where +
                " AND REFERENCED_TABLE_NAME IS NOT NULL "
                "ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION",
            [&](IQuery& row) {
                const std::string constraint = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != constraint)
                    table->ForeignKeys.push_back({constraint, {}, text(row, 2), text(row, 3), {},
                                                  keyAction(text(row, 5)), keyAction(text(row, 6))});
                table->ForeignKeys.back().Columns.push_back(text(row, 1));
                table->ForeignKeys.back().ReferencedColumns.push_back(text(row, 4));
            });
    // NON_UNIQUE = 0 yields the unique flag; the third column is always 0, so no index is taken as
    // partial here, and a key part with no COLUMN_NAME is marked as an expression.
    eachRow(connection,
            "SELECT INDEX_NAME, NON_UNIQUE = 0, 0, COLUMN_NAME FROM information_schema.STATISTICS" +
                where + " AND INDEX_NAME <> 'PRIMARY' ORDER BY INDEX_NAME, SEQ_IN_INDEX",
            [&](IQuery& row) { addIndexColumn(*table, text(row, 0), row.AsBoolean(1), false, row, 3); });
    return table;
}

// ---- SQLite: names compare without the case of a to z; declared sizes are not enforced.

std::optional<TableDetails> readSqlite(IConnection& connection, std::string_view nameInStatement) {
    const ResolvedName resolved = ResolveName(nameInStatement, DatabaseEngine::SQLite);
    std::optional<TableDetails> table;
    // The name compares with NOCASE and views are found too; the catalog's own spelling is kept
    // for the later queries.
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
    // Counting key columns first lets the column pass tell a one-column INTEGER key, the row id,
    // from an INTEGER column inside a composite key.
    eachRow(connection, "SELECT count(*) FROM pragma_table_info(" + literal + ") WHERE pk > 0",
            [&](IQuery& row) { keyColumns = static_cast<int>(row.AsInteger(0)); });
    std::vector<std::pair<std::int64_t, std::string>> key;
    // table_xinfo also lists hidden columns; a hidden value of 2 or more marks a generated column.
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
                // Types starting with CHAR or NCHAR are fixed length: "CHARACTER(10)" is,
                // "VARCHAR(10)" is not.
                column.FixedLength = upper.rfind("CHAR", 0) == 0 || upper.rfind("NCHAR", 0) == 0;
            }
            column.NotNull = row.AsInteger(2) != 0;
            // pk is the column's 1-based place in the primary key, 0 for columns outside it.
            const std::int64_t keyPosition = row.AsInteger(4);
            // An INTEGER PRIMARY KEY is the row id, which SQLite fills itself.
            const bool rowId = keyPosition > 0 && keyColumns == 1 &&
                               SameName(TrimControl(column.TypeName), "INTEGER");
            column.HasDefault = !row.IsNull(3) || rowId;
            // A NULL default reads as an empty string, so HasDefault, not Default, tells whether
            // there is one.
            column.Default = text(row, 3);
            column.Identity = rowId;
            column.Generated = row.AsInteger(5) >= 2;
            if (keyPosition > 0)
                key.emplace_back(keyPosition, column.Name);
            table->Columns.push_back(std::move(column));
        });
    // Sorting by key place restores the key's order: columns b (pk 2) and a (pk 1) give the key a,
    // b.
    std::sort(key.begin(), key.end());
    for (auto& [position, column] : key)
        table->PrimaryKey.push_back(std::move(column));
    // SQLite gives each key a numeric id but no name: the id serves as the name for grouping, and
    // the referenced schema is left empty.
    eachRow(connection,
            "SELECT id, \"from\", \"table\", \"to\", on_delete, on_update FROM "
            "pragma_foreign_key_list(" + literal +
                ") ORDER BY id, seq",
            [&](IQuery& row) {
                const std::string id = text(row, 0);
                if (table->ForeignKeys.empty() || table->ForeignKeys.back().Name != id)
                    table->ForeignKeys.push_back({id, {}, {}, text(row, 2), {},
                                                  keyAction(text(row, 4)), keyAction(text(row, 5))});
                table->ForeignKeys.back().Columns.push_back(text(row, 1));
                // A NULL "to" adds no referenced column, so such a key has fewer referenced
                // columns than columns.
                if (!row.IsNull(3))
                    table->ForeignKeys.back().ReferencedColumns.push_back(text(row, 3));
            });
    eachRow(connection,
            "SELECT il.name, il.\"unique\", il.partial, ii.name FROM pragma_index_list(" + literal +
                ") il JOIN pragma_index_info(il.name) ii WHERE il.origin <> 'pk' "
                "ORDER BY il.seq, ii.seqno",
            [&](IQuery& row) {
                addIndexColumn(*table, text(row, 0), row.AsInteger(1) != 0, row.AsInteger(2) != 0,
                               row, 3);
            });
    return table;
}

}  // namespace

TableDetails ReadCatalogKeys(IConnection& connection, std::string_view tableName) {
    TableDetails table;
    table.Name = std::string(tableName);
    {
        // Keys from the schema rowsets, by position: column 3 is the key column and column 4, when
        // the rowset has it and it is not NULL, its place in the key.
        auto keys = connection.OpenSchema(SchemaRowset::PrimaryKeys,
                                          {std::nullopt, std::nullopt, std::string(tableName)});
        std::vector<std::pair<std::int64_t, std::string>> columns;
        for (; !keys->Eof(); keys->Next())
            columns.emplace_back(keys->FieldCount() > 4 && !keys->IsNull(4) ? keys->AsInteger(4) : 0,
                                 text(*keys, 3));
        // stable_sort keeps the rowset's order among equal places, so without places the columns
        // stay as the rowset gave them.
        std::stable_sort(columns.begin(), columns.end());
        for (auto& [position, column] : columns)
            table.PrimaryKey.push_back(std::move(column));
    }
    auto keys = connection.OpenSchema(SchemaRowset::ForeignKeys,
                                      {std::nullopt, std::nullopt, std::string(tableName)});
    std::string last;
    for (; !keys->Eof(); keys->Next()) {
        // A new key starts at its first column (or where the driver names another key).
        const std::string name = text(*keys, 11);
        const std::int64_t position = keys->IsNull(8) ? 0 : keys->AsInteger(8);
        // A row at place 1 or below starts a new key even under the same name, so two unnamed keys
        // stay apart: places 1, 2, 1, 2 give two keys of two columns. No delete or update action
        // is read on this path.
        if (table.ForeignKeys.empty() || position <= 1 || name != last) {
            table.ForeignKeys.push_back({name, {}, text(*keys, 1), text(*keys, 2), {}, {}, {}});
            last = name;
        }
        table.ForeignKeys.back().Columns.push_back(text(*keys, 7));
        if (!keys->IsNull(3))
            table.ForeignKeys.back().ReferencedColumns.push_back(text(*keys, 3));
    }
    return table;
}

std::optional<TableDetails> ReadTableKeys(IConnection& connection, DatabaseEngine engine,
                                          std::string_view tableName,
                                          std::string_view nameInStatement) {
    // The three engines read full details; any other gets keys only, with no columns.
    if (CanReadTableDetails(engine))
        return ReadTableDetails(connection, engine, nameInStatement);
    return ReadCatalogKeys(connection, tableName);
}

const ColumnDetails* TableDetails::FindColumn(std::string_view nameInStatement,
                                              DatabaseEngine engine) const {
    const ResolvedName resolved = ResolveName(nameInStatement, engine);
    for (const ColumnDetails& column : Columns) {
        // A name ResolveName marks exact compares byte for byte, any other by SameName.
        if (resolved.Exact ? column.Name == resolved.Name : SameName(column.Name, resolved.Name))
            return &column;
    }
    return nullptr;
}

std::vector<DateAsText> PostgreSqlDateColumns(IConnection& connection,
                                              std::string_view nameInStatement) {
    std::vector<DateAsText> columns;
    try {
        // Lists date, timestamp and timestamptz columns in table order, each with true for the two
        // timestamp types; a missing table gives an empty list.
        eachRow(connection,
                "SELECT a.attname, t.typname <> 'date' FROM pg_attribute a JOIN pg_type t ON "
                "t.oid = a.atttypid WHERE a.attrelid = to_regclass(" +
                    CatalogLiteral(DatabaseEngine::PostgreSQL, nameInStatement) +
                    ") AND a.attnum > 0 AND NOT a.attisdropped AND t.typname IN ('date', "
                    "'timestamp', 'timestamptz') ORDER BY a.attnum",
                [&](IQuery& row) { columns.push_back({text(row, 0), row.AsBoolean(1)}); });
    } catch (const DatabaseError& error) {
        if (error.SqlState() != "42601" && error.SqlState() != "42602")
            throw;
    }
    return columns;
}

namespace {

std::optional<std::int64_t> firstNumber(IConnection& connection, std::string sql) {
    std::optional<std::int64_t> number;
    eachRow(connection, std::move(sql), [&](IQuery& row) {
        // The first non-NULL value of the first column is trimmed and read as a whole integer;
        // later rows are tried only while nothing has been read.
        if (!number && !row.IsNull(0))
            number = numberOf(TrimControl(row.AsText(0)));
    });
    return number;
}

// The catalog's estimate of a server table's rows; nothing where it keeps none.
std::optional<std::int64_t> estimatedRows(IConnection& connection, DatabaseEngine engine,
                                          std::string_view nameInStatement) {
    switch (engine) {
        case DatabaseEngine::PostgreSQL: {
            // reltuples is -1 for a table never analysed.
            const auto rows = firstNumber(
                connection, "SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE oid = "
                            "to_regclass(" +
                                CatalogLiteral(DatabaseEngine::PostgreSQL, nameInStatement) + ")");
            // A table to_regclass does not find gives no row, and so no estimate.
            return rows && *rows >= 0 ? rows : std::nullopt;
        }
        case DatabaseEngine::MySQL: {
            const ResolvedName resolved = ResolveName(nameInStatement, DatabaseEngine::MySQL);
            // A NULL TABLE_ROWS gives no estimate.
            return firstNumber(connection,
                               "SELECT TABLE_ROWS FROM information_schema.TABLES WHERE "
                               "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
                                   CatalogLiteral(DatabaseEngine::MySQL, resolved.Name));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<RowTotal> TableRowTotal(IConnection& connection, DatabaseEngine engine,
                                      std::string_view nameInStatement,
                                      std::string_view where) noexcept {
    try {
        // The estimate covers the whole table, so it is asked for only when no filter is given.
        const std::optional<std::int64_t> estimate =
            where.empty() ? estimatedRows(connection, engine, nameInStatement) : std::nullopt;
        // A table estimated above kCountAtMost is not counted: the estimate returns marked as one.
        // Otherwise, or with a filter, COUNT(*) runs with the name and filter pasted in as
        // written.
        if (estimate && *estimate > kCountAtMost)
            return RowTotal{*estimate, true};
        const auto counted = firstNumber(
            connection, "SELECT COUNT(*) FROM " + std::string(nameInStatement) +
                            (where.empty() ? std::string() : " WHERE " + std::string(where)));
        if (counted)
            return RowTotal{*counted, false};
    } catch (...) {
        // Shown without a total.
    }
    return std::nullopt;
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
            // ReadTableKeys checks CanReadTableDetails first, so it never reaches this.
            throw std::invalid_argument("the catalog of this engine is not read");
    }
}

}  // namespace vorlanex::db
