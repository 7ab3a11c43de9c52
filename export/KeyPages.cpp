/*
 * Reads one MySQL or MariaDB table in pages of kPageRows rows, in the order of its single integer
 * primary key, inside one read-only consistent snapshot. For checks the catalog and builds the
 * select. OpenNext starts the snapshot on its first call and opens each page past the last key
 * seen. Passed must see every row so that the next page starts after it, MayHaveMore tells whether
 * to open another, and the destructor commits the snapshot.
 */
#include "export/KeyPages.h"

#include <algorithm>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// Only an optional minus and at least one digit pass, since the last key is pasted unquoted into
// the next page's condition.
bool IsInteger(std::string_view text) noexcept {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Run(db::IConnection& connection, const std::string& sql) {
    std::unique_ptr<db::IQuery> query = connection.CreateQuery();
    query->SetSQL(sql);
    query->ExecSQL();
}

}  // namespace

std::unique_ptr<TKeyPages> TKeyPages::For(db::IConnection& source, const TZTTable& exported,
                                          const ColumnLists& lists) {
    const std::string& table = exported.TableName;
    int columns = 0;
    for (int i = 0; i < exported.FieldCount(); ++i)
        columns += exported.GetField(i)->Export ? 1 : 0;
    // Without a name or an exported column there is nothing to page.
    if (table.empty() || columns == 0)
        return nullptr;
    std::string key;
    try {
        std::unique_ptr<db::IQuery> query = source.CreateQuery();
        query->SetSQL(
            "SELECT k.COLUMN_NAME, c.DATA_TYPE FROM information_schema.KEY_COLUMN_USAGE k "
            "JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = k.TABLE_SCHEMA "
            "AND c.TABLE_NAME = k.TABLE_NAME AND c.COLUMN_NAME = k.COLUMN_NAME "
            "WHERE k.TABLE_SCHEMA = DATABASE() AND k.TABLE_NAME = " +
            db::CatalogLiteral(DatabaseEngine::MySQL, table) +
            " AND k.CONSTRAINT_NAME = 'PRIMARY'");
        query->Open();
        int keys = 0;
        std::string type;
        for (query->First(); !query->Eof(); query->Next()) {
            ++keys;
            key = std::string(query->AsText(0));
            type = UpperAZ(TrimControl(query->AsText(1)));
        }
        query->Close();
        const bool integer = type == "TINYINT" || type == "SMALLINT" || type == "MEDIUMINT" ||
                             type == "INT" || type == "BIGINT";
        // Two rows mean a composite key and none means no key; either case, or a type that is not
        // an integer, leaves the table to be read whole.
        if (keys != 1 || !integer || key.empty())
            return nullptr;
    } catch (const db::DatabaseError&) {
        // A catalog that cannot be read also falls back to reading the table whole.
        return nullptr;
    }
    const std::string quotedKey = ExactName(key, DatabaseEngine::MySQL);
    // The key is selected after the exported columns, so Passed finds it at index columns.
    return std::unique_ptr<TKeyPages>(new TKeyPages(
        source, "SELECT " + lists.SelectColumns + ", " + quotedKey + " FROM " + lists.SourceTable,
        lists.Where, quotedKey, columns));
}

TKeyPages::TKeyPages(db::IConnection& source, std::string select, std::string where,
                     std::string key, int columns)
    : m_source(source),
      m_select(std::move(select)),
      m_where(std::move(where)),
      m_key(std::move(key)),
      m_columns(columns) {}

TKeyPages::~TKeyPages() {
    // Only a snapshot that OpenNext started is committed.
    if (m_snapshot) {
        try {
            Run(m_source, "COMMIT");
        } catch (...) {
            // The snapshot ends with the connection at the latest.
        }
    }
}

std::unique_ptr<db::IQuery> TKeyPages::OpenNext() {
    if (!m_snapshot) {
        // Every page sees the table as it was when the first one was read.
        Run(m_source, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
        m_snapshot = true;
    }
    std::string sql = m_select;
    // With the filter "(a > 1)" and last key 500 this gives "... WHERE (a > 1) AND `id` > 500
    // ORDER BY `id` LIMIT 10000"; the first page has no key condition.
    if (!m_where.empty() || !m_last.empty())
        sql += " WHERE ";
    sql += m_where;
    if (!m_where.empty() && !m_last.empty())
        sql += " AND ";
    if (!m_last.empty())
        sql += m_key + " > " + m_last;
    sql += " ORDER BY " + m_key + " LIMIT " + std::to_string(kPageRows);
    std::unique_ptr<db::IQuery> query = m_source.CreateQuery();
    query->SetSQL(std::move(sql));
    query->Open();
    // Counted again by Passed, so MayHaveMore speaks of this page only.
    m_rowsInPage = 0;
    return query;
}

void TKeyPages::Passed(const db::IRow& row) {
    ++m_rowsInPage;
    const std::string_view key = row.AsText(m_columns);
    if (!IsInteger(key))
        throw db::DatabaseError("The key " + m_key + " read a value that is not an integer");
    m_last.assign(key);
}

}  // namespace vorlanex
