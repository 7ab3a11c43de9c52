#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/DateTime.h"
#include "model/TypeCatalogue.h"

namespace vorlanex::db {

// Every failure of the database layer. The message is the driver's text with its SQLSTATE;
// it never carries a source file or line.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, std::string sqlState = {},
                           std::int32_t nativeCode = 0)
        : std::runtime_error(message), m_sqlState(std::move(sqlState)), m_nativeCode(nativeCode) {}
    const std::string& SqlState() const noexcept { return m_sqlState; }
    std::int32_t NativeCode() const noexcept { return m_nativeCode; }

private:
    std::string m_sqlState;
    std::int32_t m_nativeCode;
};

// A query that could not be opened; a kind of its own so that a viewer can catch it alone.
class DatabaseAccessError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// How a value is stored when the source keeps a type per value, as SQLite does: AsColumn when
// the value is of its column's declared type, else the kind it has.
enum class StoredKind : std::uint8_t { AsColumn, Integer, Real, Text, Blob };

// The current row of an open result, read by column index (0-based).
class IRow {
public:
    virtual ~IRow() = default;
    virtual int FieldCount() const = 0;
    virtual const std::string& FieldName(int index) const = 0;
    // The field type the type catalogue gives for the column's ADO data type code.
    virtual FieldType FieldTypeOf(int index) const = 0;
    // The column's ADO data type code itself: it tells exact decimals (131) from doubles (5),
    // which share a field type.
    virtual std::int32_t DataTypeOf(int /*index*/) const { return 0; }
    // True when the column's value arrives as bytes (binary, varbinary, long varbinary).
    virtual bool IsBinary(int index) const = 0;
    virtual bool IsNull(int index) const = 0;
    // The layer's text form: numbers plainly (exact decimals, shortest round-trip floating
    // point), booleans as True or False, dates and times as "yyyy-mm-dd hh:nn:ss" (use
    // AsDateTime for those), binary values as their raw bytes, text as the driver's bytes.
    // The view stays valid until the row moves or the query closes.
    virtual std::string_view AsText(int index) const = 0;
    // Dates, times and timestamps; a pure time has the base date 1899-12-30, a pure date
    // the time 00:00:00. Throws DatabaseError for a value that is not a date or time.
    virtual DateTime AsDateTime(int index) const = 0;
    virtual std::int64_t AsInteger(int index) const = 0;
    virtual bool AsBoolean(int index) const = 0;
    // The first column of that name (compared as SameName), or -1.
    virtual int FieldIndex(std::string_view name) const = 0;
    // Whether the current value is of its column's declared type; a source whose columns
    // decide their values' types always answers AsColumn. AsText gives any value as stored.
    virtual StoredKind StoredKindOf(int /*index*/) const { return StoredKind::AsColumn; }
};

// A column that a SELECT reads as its text because the driver would change some of its values
// (PostgreSQL's infinity and dates before Christ), though it still holds dates (WithTime false)
// or timestamps.
struct DateAsText {
    std::string Name;
    bool WithTime = false;
};

// A data set bound to a connection. Walks forward only; First is valid right after Open.
class IQuery : public IRow {
public:
    // Columns of the result, by name, that hold the text of dates or timestamps: they report
    // those types, AsDateTime reads them, and a text that is no such value stays as it is.
    // Set before Open.
    virtual void ReadDatesAsText(std::vector<DateAsText> /*columns*/) {}
    // One SQL text, replaced as a whole. Nothing runs yet.
    virtual void SetSQL(std::string sql) = 0;
    virtual const std::string& SQL() const = 0;
    virtual void Prepare() = 0;
    // Runs the SQL text and positions on the first row. Throws DatabaseAccessError.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // Past the last row.
    virtual bool Eof() const = 0;
    // The exact number of rows of the open result; may run the query again to count.
    virtual std::int64_t RecordCount() = 0;
    virtual void Close() noexcept = 0;
    // Runs the SQL text as a command that returns no rows. Throws DatabaseError.
    virtual void ExecSQL() = 0;
    // Rows affected by the last ExecSQL; negative when the driver does not know.
    virtual std::int64_t RowsAffected() const = 0;
};

// ForeignKeys: the foreign keys of the table, in the columns of ODBC's SQLForeignKeys (the
// referenced table and column third and fourth, the referring column eighth, the key's place
// ninth, its name twelfth).
enum class SchemaRowset { Tables, Columns, PrimaryKeys, ForeignKeys };

// A restriction value; no value means no restriction on that column.
using Restriction = std::optional<std::string>;

// A session of its own on the same server as a connection, for loading rows with PostgreSQL's
// COPY or MySQL's LOAD DATA LOCAL. Failures come as DatabaseError worded as the connection's
// driver words them, with the SQLSTATE; a session that lost its server throws one that
// IsConnectionLost recognises.
class IBulkSession {
public:
    virtual ~IBulkSession() = default;
    // Runs SQL text, one or more commands, that returns no rows.
    virtual void Execute(const std::string& sql) = 0;
    // Runs SQL text that ends in "COPY ... FROM STDIN" and sends the rows, in the form the COPY
    // names (PostgreSQL), or a LOAD DATA LOCAL statement that reads them (MySQL and MariaDB).
    virtual void Copy(const std::string& sql, std::string_view rows) = 0;
    // A setting the server reported on connecting (PostgreSQL's integer_datetimes, say); empty
    // where it reported none.
    virtual std::string ServerSetting(const std::string& /*name*/) const { return {}; }
    // Rows the last Execute or Copy changed, and the warnings it left; negative where the
    // session does not tell.
    virtual std::int64_t RowsAffected() const { return -1; }
    virtual std::int64_t WarningCount() const { return -1; }
    // The type OIDs of the columns a query returns, without reading a row.
    virtual std::vector<std::uint32_t> ColumnTypes(const std::string& query) = 0;
    // Safe to call from another thread while a call blocks.
    virtual void CancelRunning() noexcept = 0;
};

// A value bound to a parameter of a prepared statement, as the database is to store it.
struct BoundValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind Type = Kind::Null;
    std::int64_t Integer = 0;
    double Real = 0;
    // Text and Blob: the bytes, which must live until the statement has run.
    std::string_view Bytes;
};

// One statement prepared once and run for row after row of values bound to its parameters,
// without the statement's text parsed again for each (SQLite's own way of loading rows).
class IBoundStatement {
public:
    virtual ~IBoundStatement() = default;
    // Runs the statement once, with one value for each of its parameters. Throws DatabaseError
    // worded as the connection's statements are.
    virtual void Run(const std::vector<BoundValue>& values) = 0;
};

// A connection holding the program's OLE DB-style connection string.
class IConnection {
public:
    virtual ~IConnection() = default;
    virtual const std::string& ConnectionString() const = 0;
    virtual void SetConnectionString(std::string connectionString) = 0;
    virtual bool Connected() const = 0;
    // Opens with the current string, never prompting. Throws DatabaseError with the
    // driver's message.
    virtual void Open() = 0;
    virtual void Close() noexcept = 0;
    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    // Undoes what the transaction did and ends it.
    virtual void RollbackTrans() = 0;
    virtual std::unique_ptr<IQuery> CreateQuery() = 0;
    // An open data set over the schema rowset with the named columns TABLE_TYPE, TABLE_NAME
    // (Tables), TABLE_NAME, COLUMN_NAME, DATA_TYPE as the ADO code, IS_NULLABLE as a boolean
    // (Columns) and TABLE_NAME, COLUMN_NAME (PrimaryKeys). Restrictions in OLE DB order:
    // catalog, schema, table name, table type (Tables); catalog, schema, table name (others).
    virtual std::unique_ptr<IQuery> OpenSchema(SchemaRowset rowset,
                                               const std::vector<Restriction>& restrictions) = 0;
    // Asks the driver to stop whatever this connection's statements are doing; the blocked call
    // then fails. Safe to call from another thread, also while a call of this connection blocks.
    virtual void CancelRunning() noexcept = 0;
    // A bulk session on the open connection's server, or nothing where the server or the layer
    // has none; CancelRunning reaches it too. Never throws: nothing means the rows go as
    // statements.
    virtual std::unique_ptr<IBulkSession> OpenBulkSession() noexcept { return nullptr; }
    // The statement prepared on this connection for runs with bound values, or nothing where
    // the layer has no such way. Throws DatabaseError where the statement cannot be prepared.
    virtual std::unique_ptr<IBoundStatement> PrepareBound(const std::string& /*sql*/) {
        return nullptr;
    }
};

// True for the failures that mean the connection itself is gone: its later statements cannot
// succeed, and what was not committed is lost.
bool IsConnectionLost(const DatabaseError& error) noexcept;

// A fresh connection object holding no connection string. When it opens, the SQLite library
// serves the embedded default (an "SQLite" provider); unixODBC serves every other string.
std::unique_ptr<IConnection> CreateConnection();

}  // namespace vorlanex::db
