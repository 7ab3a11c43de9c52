#include "export/KeyCreation.h"

#include <algorithm>
#include <optional>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

std::string columnList(const std::vector<std::string>& columns, DatabaseEngine engine) {
    std::string list;
    for (const std::string& column : columns)
        list += (list.empty() ? "" : ", ") + QuoteName(column, engine);
    return list;
}

bool sameColumns(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameName(a[i], b[i]))
            return false;
    }
    return true;
}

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
                                             const TZTDBSchema& schema) {
    std::vector<ForeignKeyOutcome> outcomes;
    if (!db::CanReadTableDetails(sourceEngine) || !db::CanReadTableDetails(targetEngine))
        return outcomes;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        const auto from =
            db::ReadTableDetails(source, sourceEngine, QuoteName(table.TableName, sourceEngine));
        const auto into =
            db::ReadTableDetails(target, targetEngine, QuoteName(table.TableName, targetEngine));
        if (!from || !into)
            continue;
        for (const db::IndexDetails& index : from->Indexes) {
            const std::string what =
                std::string(index.Unique ? "the unique index " : "the index ") + index.Name + " (" +
                columnList(index.Columns, targetEngine) + ")";
            if (!index.Unsupported.empty()) {
                outcomes.push_back(
                    {table.TableName, what + " was not carried: " + index.Unsupported});
                continue;
            }
            const bool present = std::any_of(
                into->Indexes.begin(), into->Indexes.end(), [&](const db::IndexDetails& existing) {
                    return sameColumns(existing.Columns, index.Columns);
                });
            if (present || sameColumns(into->PrimaryKey, index.Columns))
                continue;
            try {
                auto create = target.CreateQuery();
                create->SetSQL(
                    std::string(index.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    QuoteName(index.Name, targetEngine) + " ON " +
                    QuoteName(table.TableName, targetEngine) + " (" +
                    columnList(index.Columns, targetEngine) + ")");
                create->ExecSQL();
                outcomes.push_back({table.TableName, what + " was added"});
            } catch (const db::DatabaseError& error) {
                outcomes.push_back({table.TableName, what + " was not added: " + error.what()});
            }
        }
    }
    return outcomes;
}

namespace {

// Adds one foreign key of the source to the target table, once the rows are there; what became
// of it.
std::string addForeignKey(db::IConnection& target, DatabaseEngine engine, const TZTTable& table,
                          const TZTTable& parent, const db::ForeignKeyDetails& key,
                          const std::vector<std::string>& referenced) {
    const std::string child = QuoteName(table.TableName, engine);
    const std::string parentName = QuoteName(parent.TableName, engine);
    const std::string what =
        "the foreign key (" + columnList(key.Columns, engine) + ") -> " + parent.TableName;
    if (engine == DatabaseEngine::SQLite)
        return what + " was not added: SQLite adds foreign keys only when it creates a table";
    std::string notNull;
    for (const std::string& column : key.Columns)
        notNull += (notNull.empty() ? "" : " AND ") + QuoteName(column, engine) + " IS NOT NULL";
    const std::string childColumns = key.Columns.size() == 1
                                         ? columnList(key.Columns, engine)
                                         : "(" + columnList(key.Columns, engine) + ")";
    const std::int64_t violating =
        scalar(target, "SELECT COUNT(*) FROM " + child + " WHERE " + notNull + " AND " +
                           childColumns + " NOT IN (SELECT " + columnList(referenced, engine) +
                           " FROM " + parentName + ")");
    const std::string violation = std::to_string(violating) + " copied rows violate it";
    // Never dropped without a word: PostgreSQL takes it unchecked, MariaDB not at all.
    if (violating > 0 && engine != DatabaseEngine::PostgreSQL)
        return what + " was not added: " + violation;
    try {
        auto alter = target.CreateQuery();
        alter->SetSQL("ALTER TABLE " + child + " ADD FOREIGN KEY (" +
                      columnList(key.Columns, engine) + ") REFERENCES " + parentName + " (" +
                      columnList(referenced, engine) + ")" +
                      (key.OnDelete.empty() ? "" : " ON DELETE " + key.OnDelete) +
                      (key.OnUpdate.empty() ? "" : " ON UPDATE " + key.OnUpdate) +
                      (violating > 0 ? " NOT VALID" : ""));
        alter->ExecSQL();
        return what + (violating > 0 ? " was added NOT VALID: " + violation : " was added");
    } catch (const db::DatabaseError& error) {
        return what + " was not added: " + error.what();
    }
}

}  // namespace

std::vector<ForeignKeyOutcome> CreateForeignKeys(db::IConnection& source,
                                                 DatabaseEngine sourceEngine,
                                                 db::IConnection& target,
                                                 DatabaseEngine targetEngine,
                                                 const TZTDBSchema& schema) {
    std::vector<ForeignKeyOutcome> outcomes;
    const auto exported = [&](const std::string& name) -> const TZTTable* {
        for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
            const TZTTable* table = schema.GetTable(i);
            if (table->Export && SameName(table->TableName, name))
                return table;
        }
        return nullptr;
    };
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        const auto from = db::ReadTableKeys(source, sourceEngine, table.TableName,
                                            QuoteName(table.TableName, sourceEngine));
        const std::optional<db::TableDetails> into =
            db::CanReadTableDetails(targetEngine)
                ? db::ReadTableDetails(target, targetEngine,
                                       QuoteName(table.TableName, targetEngine))
                : std::nullopt;
        if (!from || !into)
            continue;
        for (const db::ForeignKeyDetails& key : from->ForeignKeys) {
            const TZTTable* parent = exported(key.ReferencedTable);
            if (!parent)
                continue;
            std::vector<std::string> referenced = key.ReferencedColumns;
            if (referenced.empty()) {
                if (const auto parentKeys =
                        db::ReadTableKeys(source, sourceEngine, parent->TableName,
                                          QuoteName(parent->TableName, sourceEngine)))
                    referenced = parentKeys->PrimaryKey;
            }
            const bool present = std::any_of(
                into->ForeignKeys.begin(), into->ForeignKeys.end(), [&](const auto& existing) {
                    return SameName(existing.ReferencedTable, parent->TableName) &&
                           sameColumns(existing.Columns, key.Columns);
                });
            if (!present && referenced.size() == key.Columns.size())
                outcomes.push_back({table.TableName, addForeignKey(target, targetEngine, table,
                                                                   *parent, key, referenced)});
        }
    }
    return outcomes;
}

}  // namespace vorlanex
