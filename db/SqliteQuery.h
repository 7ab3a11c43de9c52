#pragma once

// The SQLite layer's query and the session it shares with its connection; used by the files of
// the layer only.

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/QueryMessages.h"
#include "model/NameCompare.h"

namespace vorlanex::db::sqlite {

inline constexpr int kBusyTimeoutMs = 10000;

// The SQLite result code's error as the layer's error, with the library's message.
[[noreturn]] void fail(sqlite3* db, int rc, bool access = false);

// Steps a prepared statement to its end, unless rc (its binding) failed, and finalizes it;
// gives the rows it changed.
std::int64_t runToEnd(sqlite3* handle, sqlite3_stmt* statement, int rc);

class SqliteSession;

class SqliteQuery final : public IQuery {
public:
    explicit SqliteQuery(std::shared_ptr<SqliteSession> session) : m_session(std::move(session)) {}
    ~SqliteQuery() override { Close(); }

    int FieldCount() const override { return static_cast<int>(m_columns.size()); }
    const std::string& FieldName(int index) const override { return column(index).Name; }
    FieldType FieldTypeOf(int index) const override { return column(index).Type; }
    std::int32_t DataTypeOf(int index) const override { return column(index).AdoType; }
    bool IsBinary(int index) const override { return column(index).Binary; }
    bool IsNull(int index) const override { return storage(index) == SQLITE_NULL; }
    std::string_view AsText(int index) const override;
    DateTime AsDateTime(int index) const override;
    std::int64_t AsInteger(int index) const override;
    bool AsBoolean(int index) const override;
    int FieldIndex(std::string_view name) const override {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (SameName(m_columns[i].Name, name))
                return static_cast<int>(i);
        }
        return -1;
    }
    StoredKind StoredKindOf(int index) const override;

    void SetSQL(std::string sql) override {
        Close();
        m_sql = std::move(sql);
    }
    const std::string& SQL() const override { return m_sql; }
    void Prepare() override {}
    void Open() override;
    bool IsOpen() const override { return m_statement != nullptr; }
    bool IsEmpty() const override { return !IsOpen() || m_empty; }
    void First() override;
    void Next() override;
    bool Eof() const override { return !IsOpen() || m_eof; }
    std::int64_t RecordCount() override;
    void Close() noexcept override;
    void ExecSQL() override;
    bool execLargeStatement(std::int64_t& changes);
    std::int64_t RowsAffected() const override { return m_rowsAffected; }

    // Opens the query over a catalog statement whose first parameter is the table name.
    void OpenCatalog(std::string sql, std::optional<std::string> table);

private:
    struct Column {
        std::string Name;
        FieldType Type = FieldType::String;
        std::int32_t AdoType = 200;
        bool Binary = false;
        bool Boolean = false;
        mutable char Number[32] = {};
        // The date a text value of a date column reads as, for the row DateStep names: it is
        // asked for twice per value (is it a date, which date).
        mutable std::optional<DateTime> Date;
        mutable std::uint64_t DateStep = 0;
    };
    const std::optional<DateTime>& dateOf(int index) const;

    const Column& column(int index) const {
        if (index < 0 || index >= FieldCount())
            throw DatabaseError(std::string(kNoSuchField) + std::to_string(index));
        return m_columns[static_cast<size_t>(index)];
    }
    int storage(int index) const {
        column(index);
        if (!m_statement)
            throw DatabaseError(std::string(kNotOpen));
        if (m_eof)
            throw DatabaseError(std::string(kNoCurrentRow));
        // The value's storage class as the row holds it, before any reading converts it.
        int& stored = m_storage[static_cast<size_t>(index)];
        if (stored == kStorageUnknown)
            stored = sqlite3_column_type(m_statement, index);
        return stored;
    }
    static constexpr int kStorageUnknown = -1;
    sqlite3* db() const;
    void prepare(const std::string& sql);
    void step();

    std::shared_ptr<SqliteSession> m_session;
    std::string m_sql;
    sqlite3_stmt* m_statement = nullptr;
    std::optional<std::string> m_parameter;
    std::vector<Column> m_columns;
    // The current row's storage class of each value, as far as asked.
    mutable std::vector<int> m_storage;
    bool m_eof = true;
    bool m_empty = true;
    std::int64_t m_row = 0;
    // Rows stepped to since the statement was prepared, the first being 1.
    std::uint64_t m_steps = 0;
    std::int64_t m_rowsAffected = -1;
};

// The database handle the connection shares with its queries; closing the connection ends the
// queries' statements first.
class SqliteSession {
public:
    sqlite3* Db = nullptr;
    bool InTransaction = false;
    std::vector<SqliteQuery*> Queries;
};

}  // namespace vorlanex::db::sqlite
