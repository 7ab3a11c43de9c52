#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlanex {

// One column of a source table with the user's export settings.
class TZTField {
public:
    std::string FieldName;
    bool Export = true;
    bool ClearValue = false;
    std::string ReplacementValue;
    bool PrimaryKey = false;
    bool Nullable = false;
};

// One source table. The table owns its fields; references stay valid until the field is deleted.
class TZTTable {
public:
    TZTTable() = default;
    TZTTable(const TZTTable&) = delete;
    TZTTable& operator=(const TZTTable&) = delete;

    std::string TableName;
    bool Export = true;
    bool Grayed = false;
    int Position = 0;
    // A condition in the source's SQL that chooses the rows to copy; empty: every row.
    std::string RowFilter;
    // Only the rows that refer, through the table's foreign keys, to rows chosen in other tables
    // (by a row filter, or as dependents themselves), and that pass RowFilter.
    bool Dependents = false;
    // Ticked by following foreign keys: with the keys followed, only the rows that chosen rows
    // of other tables refer to (and those these refer to in turn).
    bool ReferencedOnly = false;
    // Fields whose values are masked, by name as the field list writes it, with the name of
    // the mask method ("keep-format", "email", "hash").
    std::vector<std::pair<std::string, std::string>> FieldMasks;

    TZTField& AddField();
    void DeleteField(TZTField& field);
    TZTField* FindField(std::string_view name) const;
    TZTField* GetField(int index) const;
    void ClearFields();
    int FieldCount() const noexcept { return static_cast<int>(m_fields.size()); }

private:
    std::vector<std::unique_ptr<TZTField>> m_fields;
};

// Which tables CountTables counts.
enum CountKind : std::uint8_t {
    kCountAll = 0,
    kCountExport = 1,
    kCountNotGrayed = 2,
    kCountExportNotGrayed = 3,
    kCountGrayed = 4,
};

// The ordered selection of tables to copy. The order is the export order.
class TZTDBSchema {
public:
    TZTDBSchema() = default;
    TZTDBSchema(const TZTDBSchema&) = delete;
    TZTDBSchema& operator=(const TZTDBSchema&) = delete;

    TZTTable& AddTable();
    void DeleteTable(TZTTable& table);
    TZTTable* FindTable(std::string_view name) const;
    TZTTable* GetTable(int index) const;
    void ClearTables();
    int CountTables(std::uint8_t kind) const;
    // Throws std::out_of_range for a fromIndex outside the list, before anything changes.
    void MoveTable(int fromIndex, int toIndex);
    // A run on a thread of its own may tick tables while the window draws the list: ticks that
    // change while the list is shown are set, and read for drawing, under this lock.
    std::mutex& TickLock() const noexcept { return m_tickLock; }

private:
    std::vector<std::unique_ptr<TZTTable>> m_tables;
    mutable std::mutex m_tickLock;
};

}  // namespace vorlanex
