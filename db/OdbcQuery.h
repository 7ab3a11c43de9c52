/*
 * Declares the ODBC implementation of IQuery, which reads one result set forward over a shared
 * OdbcSession. SQL text and catalog calls both reach the driver as a Request, a function that runs
 * on a statement handle. That is how OpenSchema reuses the row and field machinery of an ordinary
 * query. Statement handles are shared_ptr objects from the session, so closing the connection can
 * reset them while the query still holds them. While a catalog rowset is read, m_schema holds the
 * adapter that renames its columns and rewrites its rows.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/OdbcColumn.h"
#include "db/OdbcHandles.h"
#include "db/OdbcSchemaRowset.h"
#include "db/OdbcSession.h"

namespace vorlanex::db {

class OdbcQuery final : public IQuery {
public:
    // Runs the statement's request on a fresh statement handle: SQLExecDirect or a catalog call.
    using Request = std::function<SQLRETURN(SQLHANDLE stmt)>;

    explicit OdbcQuery(std::shared_ptr<OdbcSession> session);
    ~OdbcQuery() override;

    int FieldCount() const override;
    const std::string& FieldName(int index) const override;
    FieldType FieldTypeOf(int index) const override;
    std::int32_t DataTypeOf(int index) const override;
    bool IsBinary(int index) const override;
    bool IsNull(int index) const override;
    std::string_view AsText(int index) const override;
    DateTime AsDateTime(int index) const override;
    std::int64_t AsInteger(int index) const override;
    bool AsBoolean(int index) const override;
    int FieldIndex(std::string_view name) const override;
    // Replaces any earlier list instead of adding to it.
    void ReadDatesAsText(std::vector<DateAsText> columns) override {
        m_datesAsText = std::move(columns);
    }

    void SetSQL(std::string sql) override;
    const std::string& SQL() const override { return m_sql; }
    // Only records the request; no driver call is made here.
    void Prepare() override { m_prepared = true; }
    void Open() override;
    bool IsOpen() const override { return m_open; }
    bool IsEmpty() const override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    std::int64_t RecordCount() override;
    void Close() noexcept override;
    void ExecSQL() override;
    std::int64_t RowsAffected() const override { return m_rowsAffected; }

    // Opens the query over a catalog function's result instead of the SQL text.
    void OpenSchema(SchemaRowset rowset, Request request, std::optional<std::string> tableFilter);

private:
    void Run(const Request& request);
    void DescribeColumns();
    bool FetchRow();
    void BindColumns();
    void LoadBoundColumn(int index);
    void ReadColumn(int index);
    void ReadChunks(int index, SQLSMALLINT cType);
    const OdbcColumn& ColumnAt(int index) const;
    const OdbcColumn& CurrentColumn(int index) const;
    SQLHANDLE Stmt() const;

    std::shared_ptr<OdbcSession> m_session;
    // The session keeps weak references to these handles, so its ReleaseStatements can reset them
    // in place while this query still owns them.
    std::shared_ptr<StmtHandle> m_stmt;
    std::shared_ptr<StmtHandle> m_execStmt;
    std::string m_sql;
    bool m_prepared = false;
    bool m_open = false;
    // A query starts out not open, at end and empty, the state of a query with no rows.
    bool m_eof = true;
    bool m_empty = true;
    std::int64_t m_rowIndex = 0;
    // Starts at -1, the value before any statement has set a count.
    std::int64_t m_rowsAffected = -1;
    std::vector<OdbcColumn> m_columns;
    std::vector<DateAsText> m_datesAsText;
    int m_resultColumns = 0;
    std::vector<char> m_buffer;
    // The values of the current row of the bound columns, and their length indicators.
    std::vector<char> m_rowBuffer;
    std::vector<SQLLEN> m_indicators;
    Request m_request;
    // Set while the query reads a catalog rowset.
    std::optional<SchemaRowsetAdapter> m_schema;
};

}  // namespace vorlanex::db
