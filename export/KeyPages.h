#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "db/Database.h"
#include "export/SqlText.h"

namespace vorlanex {

// The MySQL and MariaDB ODBC driver keeps a whole result in memory. A table with a single
// integer primary key is read instead in pages of rows in key order, all inside one consistent
// snapshot, so that a table of any size costs the memory of one page.
class TKeyPages {
public:
    static constexpr std::size_t kPageRows = 10000;

    // Pages for the table, or nothing when it has no single integer primary key; the table is
    // then read whole.
    static std::unique_ptr<TKeyPages> For(db::IConnection& source, const TZTTable& table,
                                          const ColumnLists& lists);
    ~TKeyPages();
    TKeyPages(const TKeyPages&) = delete;
    TKeyPages& operator=(const TKeyPages&) = delete;

    // The next page, open; its rows hold the key after the exported columns.
    std::unique_ptr<db::IQuery> OpenNext();
    // Notes the key of the current row of the page; call for each row read.
    void Passed(const db::IRow& row);
    // True when the last page was full, so that another may follow.
    bool MayHaveMore() const noexcept { return m_rowsInPage == kPageRows; }
    // The number of exported columns, before the key.
    int Columns() const noexcept { return m_columns; }

private:
    TKeyPages(db::IConnection& source, std::string select, std::string where, std::string key,
              int columns);

    db::IConnection& m_source;
    std::string m_select;  // "SELECT a, b, `key` FROM t"
    std::string m_where;   // the table's row filter in parentheses, or empty
    std::string m_key;     // "`key`"
    int m_columns;
    std::string m_last;  // the last key read, as digits
    std::size_t m_rowsInPage = 0;
    bool m_snapshot = false;
};

// A row with only its first columns.
class TLeadingColumns final : public db::IRow {
public:
    TLeadingColumns(const db::IRow& row, int count) : m_row(row), m_count(count) {}
    int FieldCount() const override { return m_count; }
    const std::string& FieldName(int i) const override { return m_row.FieldName(i); }
    FieldType FieldTypeOf(int i) const override { return m_row.FieldTypeOf(i); }
    std::int32_t DataTypeOf(int i) const override { return m_row.DataTypeOf(i); }
    bool IsBinary(int i) const override { return m_row.IsBinary(i); }
    bool IsNull(int i) const override { return m_row.IsNull(i); }
    std::string_view AsText(int i) const override { return m_row.AsText(i); }
    DateTime AsDateTime(int i) const override { return m_row.AsDateTime(i); }
    std::int64_t AsInteger(int i) const override { return m_row.AsInteger(i); }
    bool AsBoolean(int i) const override { return m_row.AsBoolean(i); }
    int FieldIndex(std::string_view name) const override {
        const int index = m_row.FieldIndex(name);
        return index < m_count ? index : -1;
    }
    db::StoredKind StoredKindOf(int i) const override { return m_row.StoredKindOf(i); }

private:
    const db::IRow& m_row;
    int m_count;
};

}  // namespace vorlanex
