/*
 * Carries the indexes and foreign keys of the source tables over to the target once the rows are
 * copied, or, with statementsOnly, reports the statements that would do it. CreateIndexes compares
 * the index details of both sides per exported table. CreateForeignKeys and ForeignKeyClauses both
 * walk each table's keys through eachExportedKey, which keeps only keys to exported tables. The
 * results are per-table outcomes: a note, and the statement itself when only statements are
 * wanted.
 */
#include "export/KeyCreation.h"

#include <algorithm>
#include <optional>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// Joins the names, quoted for the engine, with ", ". For example {a, b} gives the two quoted names
// with a comma between them, and an empty vector gives an empty string.
std::string columnList(const std::vector<std::string>& columns, DatabaseEngine engine) {
    std::string list;
    for (const std::string& column : columns)
        list += (list.empty() ? "" : ", ") + QuoteName(column, engine);
    return list;
}

// Order counts: (a, b) and (b, a) differ. The lists must also have the same length, and each pair
// is compared with SameName.
bool sameColumns(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return SameName(x, y); });
}

// The first column of the first row as an integer, or 0 when the query returns no row.
std::int64_t scalar(db::IConnection& connection, const std::string& sql) {
    auto query = connection.CreateQuery();
    query->SetSQL(sql);
    query->Open();
    const std::int64_t value = query->Eof() ? 0 : query->AsInteger(0);
    query->Close();
    return value;
}

}  // namespace

std::vector<ForeignKeyOutcome> CreateIndexes(db::IConnection& source, DatabaseEngine sourceEngine,
                                             db::IConnection& target, DatabaseEngine targetEngine,
                                             const TZTDBSchema& schema, bool statementsOnly) {
    std::vector<ForeignKeyOutcome> outcomes;
    // Both sides must be readable, since indexes are compared between them; otherwise nothing is
    // reported.
    if (!db::CanReadTableDetails(sourceEngine) || !db::CanReadTableDetails(targetEngine))
        return outcomes;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        const auto from =
            db::ReadTableDetails(source, sourceEngine, QuoteName(table.TableName, sourceEngine));
        std::optional<db::TableDetails> into =
            db::ReadTableDetails(target, targetEngine, QuoteName(table.TableName, targetEngine));
        // With statementsOnly, a table the target lacks counts as one with no indexes and no key,
        // so every carried index of the source is listed as to be added.
        if (!into && statementsOnly)
            into.emplace();
        // A table whose details cannot be read is skipped without any outcome.
        if (!from || !into)
            continue;
        for (const db::IndexDetails& index : from->Indexes) {
            const std::string what =
                std::string(index.Unique ? "the unique index " : "the index ") + index.Name + " (" +
                columnList(index.Columns, targetEngine) + ")";
            if (!index.Unsupported.empty()) {
                outcomes.push_back(
                    {table.TableName, what + " was not carried: " + index.Unsupported, {}});
                continue;
            }
            // An index counts as present when any target index has the same columns in the same
            // order, whatever its name or uniqueness.
            const bool present = std::any_of(
                into->Indexes.begin(), into->Indexes.end(), [&](const db::IndexDetails& existing) {
                    return sameColumns(existing.Columns, index.Columns);
                });
            // An index on exactly the primary key's columns is not created either.
            if (present || sameColumns(into->PrimaryKey, index.Columns))
                continue;
            const std::string statement =
                std::string(index.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                QuoteName(index.Name, targetEngine) + " ON " +
                QuoteName(table.TableName, targetEngine) + " (" +
                columnList(index.Columns, targetEngine) + ")";
            if (statementsOnly) {
                outcomes.push_back({table.TableName, what + " will be added", statement});
                continue;
            }
            // Only DatabaseError is caught, so one failing index becomes a note and the others are
            // still tried.
            try {
                auto create = target.CreateQuery();
                create->SetSQL(statement);
                create->ExecSQL();
                outcomes.push_back({table.TableName, what + " was added", {}});
            } catch (const db::DatabaseError& error) {
                outcomes.push_back({table.TableName, what + " was not added: " + error.what(), {}});
            }
        }
    }
    return outcomes;
}

namespace {

// ON DELETE and ON UPDATE actions are copied as the source states them, and only when they are
// set.
std::string foreignKeyClause(const db::ForeignKeyDetails& key, const TZTTable& parent,
                             const std::vector<std::string>& referenced, DatabaseEngine engine) {
    return "FOREIGN KEY (" + columnList(key.Columns, engine) + ") REFERENCES " +
           QuoteName(parent.TableName, engine) + " (" + columnList(referenced, engine) + ")" +
           (key.OnDelete.empty() ? "" : " ON DELETE " + key.OnDelete) +
           (key.OnUpdate.empty() ? "" : " ON UPDATE " + key.OnUpdate);
}

std::string addKeyStatement(const TZTTable& table, const db::ForeignKeyDetails& key,
                            const TZTTable& parent, const std::vector<std::string>& referenced,
                            DatabaseEngine engine) {
    return "ALTER TABLE " + QuoteName(table.TableName, engine) + " ADD " +
           foreignKeyClause(key, parent, referenced, engine);
}

// The parent's name is left unquoted here, since it only appears in notes.
std::string keyName(const db::ForeignKeyDetails& key, const TZTTable& parent,
                    DatabaseEngine engine) {
    return "the foreign key (" + columnList(key.Columns, engine) + ") -> " + parent.TableName;
}

// The copied rows of the table whose key finds no referenced row.
std::int64_t violatingRows(db::IConnection& target, DatabaseEngine engine, const TZTTable& table,
                           const TZTTable& parent, const db::ForeignKeyDetails& key,
                           const std::vector<std::string>& referenced) {
    // Rows with NULL in any key column are left out of the count.
    std::string notNull;
    for (const std::string& column : key.Columns)
        notNull += (notNull.empty() ? "" : " AND ") + QuoteName(column, engine) + " IS NOT NULL";
    // One column is compared on its own, several as a row value, such as (a, b) NOT IN (SELECT x,
    // y FROM parent).
    const std::string childColumns = key.Columns.size() == 1
                                         ? columnList(key.Columns, engine)
                                         : "(" + columnList(key.Columns, engine) + ")";
    return scalar(target, "SELECT COUNT(*) FROM " + QuoteName(table.TableName, engine) + " WHERE " +
                              notNull + " AND " + childColumns + " NOT IN (SELECT " +
                              columnList(referenced, engine) + " FROM " +
                              QuoteName(parent.TableName, engine) + ")");
}

// Adds one foreign key of the source to the target table, once the rows are there; what became
// of it.
std::string addForeignKey(db::IConnection& target, DatabaseEngine engine, const TZTTable& table,
                          const TZTTable& parent, const db::ForeignKeyDetails& key,
                          const std::vector<std::string>& referenced) {
    const std::string what = keyName(key, parent, engine);
    // No query is run for SQLite; the note alone is returned.
    if (engine == DatabaseEngine::SQLite)
        return what + " was not added: SQLite adds foreign keys only when it creates a table";
    // The rows are counted before the key is added. With 3 such rows on PostgreSQL the statement
    // gets NOT VALID and the note says 3 copied rows violate it.
    const std::int64_t violating = violatingRows(target, engine, table, parent, key, referenced);
    const std::string violation = std::to_string(violating) + " copied rows violate it";
    // Never dropped without a word: PostgreSQL takes it unchecked, MariaDB not at all.
    if (violating > 0 && engine != DatabaseEngine::PostgreSQL)
        return what + " was not added: " + violation;
    try {
        auto alter = target.CreateQuery();
        // NOT VALID is appended only when violating rows were found, and only PostgreSQL gets this
        // far with any.
        alter->SetSQL(addKeyStatement(table, key, parent, referenced, engine) +
                      (violating > 0 ? " NOT VALID" : ""));
        alter->ExecSQL();
        return what + (violating > 0 ? " was added NOT VALID: " + violation : " was added");
    } catch (const db::DatabaseError& error) {
        // A failing ALTER becomes part of the note and is not thrown on.
        return what + " was not added: " + error.what();
    }
}

// Calls visit for each foreign key the source table declares to an exported table, with that
// table and the referenced columns (the parent's primary key where the catalog names none).
template <typename Visit>
void eachExportedKey(db::IConnection& source, DatabaseEngine sourceEngine, const TZTTable& table,
                     const TZTDBSchema& schema, Visit&& visit) {
    // When the source's keys cannot be read, visit is never called.
    const auto from = db::ReadTableKeys(source, sourceEngine, table.TableName,
                                        QuoteName(table.TableName, sourceEngine));
    if (!from)
        return;
    for (const db::ForeignKeyDetails& key : from->ForeignKeys) {
        const TZTTable* parent = schema.FindTable(key.ReferencedTable);
        // Keys to tables outside the schema or not exported are skipped.
        if (!parent || !parent->Export)
            continue;
        std::vector<std::string> referenced = key.ReferencedColumns;
        // An empty referenced column list falls back to the parent's primary key, read from the
        // source; if that read fails, the list stays empty.
        if (referenced.empty()) {
            if (const auto parentKeys =
                    db::ReadTableKeys(source, sourceEngine, parent->TableName,
                                      QuoteName(parent->TableName, sourceEngine)))
                referenced = parentKeys->PrimaryKey;
        }
        // A key whose referenced columns differ in count from its own columns is skipped without a
        // note.
        if (referenced.size() == key.Columns.size())
            visit(*parent, key, referenced);
    }
}

}  // namespace

std::vector<ForeignKeyOutcome> CreateForeignKeys(db::IConnection& source,
                                                 DatabaseEngine sourceEngine,
                                                 db::IConnection& target,
                                                 DatabaseEngine targetEngine,
                                                 const TZTDBSchema& schema, bool statementsOnly) {
    std::vector<ForeignKeyOutcome> outcomes;
    // Only the target is checked here; a source whose keys cannot be read simply yields no keys
    // for each table.
    if (!db::CanReadTableDetails(targetEngine))
        return outcomes;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        std::optional<db::TableDetails> into =
            db::ReadTableDetails(target, targetEngine, QuoteName(table.TableName, targetEngine));
        if (!into && statementsOnly)
            into.emplace();
        if (!into)
            continue;
        eachExportedKey(
            source, sourceEngine, table, schema,
            [&](const TZTTable& parent, const db::ForeignKeyDetails& key,
                const std::vector<std::string>& referenced) {
                // A key counts as present when a target key points to the same table from the same
                // columns; the referenced columns are not compared.
                const bool present = std::any_of(
                    into->ForeignKeys.begin(), into->ForeignKeys.end(), [&](const auto& existing) {
                        return SameName(existing.ReferencedTable, parent.TableName) &&
                               sameColumns(existing.Columns, key.Columns);
                    });
                std::string note;
                // With statementsOnly no key is added and no rows are counted; only the missing
                // keys are reported, each with its statement.
                if (statementsOnly && !present) {
                    outcomes.push_back(
                        {table.TableName, keyName(key, parent, targetEngine) + " will be added",
                         addKeyStatement(table, key, parent, referenced, targetEngine)});
                } else if (!present) {
                    note = addForeignKey(target, targetEngine, table, parent, key, referenced);
                } else if (!statementsOnly && targetEngine == DatabaseEngine::SQLite) {
                    // SQLite declares it without checking the rows that arrive.
                    const std::int64_t violating =
                        violatingRows(target, targetEngine, table, parent, key, referenced);
                    if (violating > 0)
                        note = keyName(key, parent, targetEngine) + " is declared, and " +
                               std::to_string(violating) + " copied rows violate it";
                }
                // Keys that are present give a note only in the SQLite case above, and only when
                // rows violate them.
                if (!note.empty())
                    outcomes.push_back({table.TableName, note, {}});
            });
    }
    return outcomes;
}

// The clauses of every key the source declares to an exported table, for use inside a CREATE
// TABLE. The target is not read, and no check is made for keys it already has.
std::vector<std::string> ForeignKeyClauses(db::IConnection& source, DatabaseEngine sourceEngine,
                                           const TZTTable& table, DatabaseEngine targetEngine,
                                           const TZTDBSchema& schema) {
    std::vector<std::string> clauses;
    eachExportedKey(source, sourceEngine, table, schema,
                    [&](const TZTTable& parent, const db::ForeignKeyDetails& key,
                        const std::vector<std::string>& referenced) {
                        clauses.push_back(foreignKeyClause(key, parent, referenced, targetEngine));
                    });
    return clauses;
}

}  // namespace vorlanex
