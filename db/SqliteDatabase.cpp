#include "db/SqliteDatabase.h"

#include <atomic>
#include <cstring>

#include "db/OdbcConnectionString.h"
#include "db/OdbcTypes.h"
#include "db/SqliteQuery.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

using namespace sqlite;

// Example: startsWith("integer", "int") is true. A prefix longer than the text never matches,
// since substr stops at the end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The catalog statements. Names are compared exactly, as the driver does.
constexpr const char* kTablesSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, name AS TABLE_NAME, "
    "upper(type) AS TABLE_TYPE, NULL AS DESCRIPTION FROM sqlite_master "
    "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND (?1 IS NULL OR name = ?1) ORDER BY rowid";
// DATA_TYPE and IS_NULLABLE already come out as an ADO code and True/False text, the shape the
// ODBC adapter produces. notnull is quoted because it is also an SQL keyword. A table name that
// matches no table gives no rows.
constexpr const char* kColumnsSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, ?1 AS TABLE_NAME, name AS COLUMN_NAME, "
    "vorlanex_ado_type(type) AS DATA_TYPE, type AS TYPE_NAME, "
    "CASE WHEN \"notnull\" THEN 'False' ELSE 'True' END AS IS_NULLABLE "
    "FROM pragma_table_info(?1) ORDER BY cid";
// pk is a column's 1-based place in the primary key and 0 outside it, so ordering by pk gives
// KEY_SEQ order.
constexpr const char* kPrimaryKeysSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, ?1 AS TABLE_NAME, name AS COLUMN_NAME, "
    "pk AS KEY_SEQ FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk";

constexpr const char* kForeignKeysSql =
    "SELECT NULL AS PKTABLE_CAT, NULL AS PKTABLE_SCHEM, \"table\" AS PKTABLE_NAME, "
    "\"to\" AS PKCOLUMN_NAME, NULL AS FKTABLE_CAT, NULL AS FKTABLE_SCHEM, ?1 AS FKTABLE_NAME, "
    "\"from\" AS FKCOLUMN_NAME, seq + 1 AS KEY_SEQ, NULL AS UPDATE_RULE, NULL AS DELETE_RULE, "
    "CAST(id AS TEXT) AS FK_NAME FROM pragma_foreign_key_list(?1) ORDER BY id, seq";

// The ADO type code of a declared type, as the catalog's DATA_TYPE column gives it.
void adoTypeFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    // An untyped column gives NULL here, treated as empty text. SqliteSqlType maps that to
    // SQL_VARCHAR, and AdoTypeFromOdbc maps SQL_VARCHAR to 200.
    const auto* text = sqlite3_value_text(arguments[0]);
    const std::string_view declared = text ? reinterpret_cast<const char*>(text) : "";
    bool isUnsigned = false;
    const short sqlType = SqliteSqlType(declared, &isUnsigned);
    sqlite3_result_int(context, AdoTypeFromOdbc(sqlType, isUnsigned));
}

// One INSERT prepared once; each run binds a row's values, steps and resets. The statement
// stays valid while the connection is open (closing it waits for the statement's end).
class SqliteBoundStatement final : public IBoundStatement {
public:
    SqliteBoundStatement(std::shared_ptr<SqliteSession> session, const std::string& sql)
        : m_session(std::move(session)) {
        sqlite3* handle = m_session->Db;
        if (!handle)
            throw DatabaseError(std::string(kNotConnected));
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be reused many times.
        const int rc = sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr);
        if (rc != SQLITE_OK) {
            // Finalized here because the destructor does not run when a constructor throws.
            sqlite3_finalize(m_statement);
            fail(handle, rc);
        }
    }
    ~SqliteBoundStatement() override { sqlite3_finalize(m_statement); }
    SqliteBoundStatement(const SqliteBoundStatement&) = delete;
    SqliteBoundStatement& operator=(const SqliteBoundStatement&) = delete;

    void Run(const std::vector<BoundValue>& values) override {
        sqlite3* handle = m_session->Db;
        if (!handle)
            throw DatabaseError(std::string(kNotConnected));
        int rc = SQLITE_OK;
        // Parameters are numbered from 1. Binding stops at the first error, and the step runs only
        // when every value was bound.
        for (size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i)
            rc = bind(static_cast<int>(i) + 1, values[i]);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(m_statement);
        // A returned row is taken as success as well. The reset readies the statement for the next
        // Run.
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
            sqlite3_reset(m_statement);
            return;
        }
        // The message is read before the reset, which leaves the statement ready again.
        try {
            fail(handle, rc);
        } catch (...) {
            sqlite3_reset(m_statement);
            throw;
        }
    }

private:
    int bind(int parameter, const BoundValue& value) {
        switch (value.Type) {
            case BoundValue::Kind::Null:
                return sqlite3_bind_null(m_statement, parameter);
            case BoundValue::Kind::Integer:
                return sqlite3_bind_int64(m_statement, parameter, value.Integer);
            case BoundValue::Kind::Real:
                return sqlite3_bind_double(m_statement, parameter, value.Real);
            // Empty text and an empty blob are values, not NULL: never bound from a null
            // pointer, which SQLite takes as NULL.
            case BoundValue::Kind::Text:
                // SQLITE_STATIC means SQLite does not copy the bytes. They must live until the
                // step, which they do because Run steps before it returns.
                return sqlite3_bind_text64(m_statement, parameter,
                                           value.Bytes.empty() ? "" : value.Bytes.data(),
                                           value.Bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            case BoundValue::Kind::Blob:
                if (value.Bytes.empty())
                    return sqlite3_bind_zeroblob(m_statement, parameter, 0);
                return sqlite3_bind_blob64(m_statement, parameter, value.Bytes.data(),
                                           value.Bytes.size(), SQLITE_STATIC);
        }
        // Reached only for a Kind value outside the listed ones; the error code makes Run fail
        // instead of stepping.
        return SQLITE_MISUSE;
    }

    std::shared_ptr<SqliteSession> m_session;
    sqlite3_stmt* m_statement = nullptr;
};

class SqliteConnection final : public IConnection {
public:
    SqliteConnection() : m_session(std::make_shared<SqliteSession>()) {}
    ~SqliteConnection() override { Close(); }

    const std::string& ConnectionString() const override { return m_connectionString; }
    void SetConnectionString(std::string connectionString) override {
        m_connectionString = std::move(connectionString);
    }
    bool Connected() const override { return m_session->Db != nullptr; }

    void Open() override {
        if (Connected())
            return;
        const std::string file = SQLiteDatabaseFile(m_connectionString);
        // SQLite's count of the memory it holds takes a lock of the whole library at every
        // allocation; the program never reads it. Set once, before the library starts.
        static const bool counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK;
        static_cast<void>(counted);
        sqlite3* handle = nullptr;
        // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new database. One thread
        // uses a connection; the only call from another, sqlite3_interrupt, takes no lock, so
        // the connection's own mutex (a lock and an unlock in every column read) is left out.
        const int rc = sqlite3_open_v2(file.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // Without a handle there is no connection message, so the code's generic text is used.
            // sqlite3_close_v2 accepts a null handle.
            const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
            sqlite3_close_v2(handle);
            // 08001 is the SQLSTATE for being unable to connect.
            throw DatabaseError(message + ": " + file, "08001", rc);
        }
        // A statement waits up to kBusyTimeoutMs for another connection's lock before reporting
        // busy. Extended codes give the finer error numbers.
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        sqlite3_extended_result_codes(handle, 1);
        // Registered on each connection because the Columns catalog statement calls it.
        sqlite3_create_function(handle, "vorlanex_ado_type", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, adoTypeFunction, nullptr, nullptr);
        m_session->Db = handle;
        m_session->InTransaction = false;
        // Published last, so CancelRunning only ever sees a fully set-up handle.
        m_handle.store(handle);
    }

    void Close() noexcept override {
        SqliteSession& session = *m_session;
        if (!session.Db)
            return;
        // The list is copied first, so the loop does not depend on what closing a query does to
        // session.Queries.
        for (SqliteQuery* query : std::vector<SqliteQuery*>(session.Queries))
            query->Close();
        if (session.InTransaction) {
            // Work that was never committed is not kept.
            sqlite3_exec(session.Db, "ROLLBACK", nullptr, nullptr, nullptr);
            session.InTransaction = false;
        }
        // Cleared before the handle is closed, so CancelRunning no longer finds it.
        m_handle.store(nullptr);
        sqlite3_close_v2(session.Db);
        session.Db = nullptr;
    }

    void BeginTrans() override {
        exec("BEGIN");
        // Set only after exec returns, so a failed BEGIN leaves no transaction marked.
        m_session->InTransaction = true;
    }

    void CommitTrans() override {
        // Checked here, not left to SQLite, so a commit without BEGIN gives the shared
        // kNoTransaction message.
        if (!m_session->InTransaction)
            throw DatabaseError(std::string(kNoTransaction));
        exec("COMMIT");
        m_session->InTransaction = false;
    }

    void RollbackTrans() override {
        if (!m_session->InTransaction)
            throw DatabaseError(std::string(kNoTransaction));
        exec("ROLLBACK");
        m_session->InTransaction = false;
    }

    std::unique_ptr<IQuery> CreateQuery() override {
        return std::make_unique<SqliteQuery>(m_session);
    }

    std::unique_ptr<IQuery> OpenSchema(SchemaRowset rowset,
                                       const std::vector<Restriction>& restrictions) override {
        // Restrictions come in OLE DB order: catalog, schema, table. Only the third, the table
        // name, is used.
        const Restriction table = restrictions.size() > 2 ? restrictions[2] : std::nullopt;
        auto query = std::make_unique<SqliteQuery>(m_session);
        switch (rowset) {
            case SchemaRowset::Tables:
                query->OpenCatalog(kTablesSql, table);
                break;
            case SchemaRowset::Columns:
                // Every rowset other than Tables needs a name; a missing one becomes empty text,
                // which matches no table.
                query->OpenCatalog(kColumnsSql, table.value_or(""));
                break;
            case SchemaRowset::PrimaryKeys:
                query->OpenCatalog(kPrimaryKeysSql, table.value_or(""));
                break;
            case SchemaRowset::ForeignKeys:
                query->OpenCatalog(kForeignKeysSql, table.value_or(""));
                break;
        }
        return query;
    }

    std::unique_ptr<IBoundStatement> PrepareBound(const std::string& sql) override {
        return std::make_unique<SqliteBoundStatement>(m_session, sql);
    }

    // sqlite3_interrupt may be called from any thread while the connection is open.
    void CancelRunning() noexcept override {
        if (sqlite3* handle = m_handle.load())
            sqlite3_interrupt(handle);
    }

private:
    void exec(const char* sql) {
        if (!m_session->Db)
            throw DatabaseError(std::string(kNotConnected));
        const int rc = sqlite3_exec(m_session->Db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(m_session->Db, rc);
    }

    std::string m_connectionString;
    std::shared_ptr<SqliteSession> m_session;
    std::atomic<sqlite3*> m_handle{nullptr};
};

}  // namespace

// Lower-cases ASCII letters, then tests prefixes in a fixed order, and the order settles overlaps.
// Example: "interval" is caught by "inter" and stays SQL_VARCHAR instead of matching "int".
// "datetime" becomes SQL_TYPE_TIMESTAMP before "date" is tried. "integer unsigned" gives
// SQL_INTEGER with isUnsigned true, while "numeric unsigned" gives SQL_DOUBLE with isUnsigned
// false.
short SqliteSqlType(std::string_view declaredType, bool* isUnsigned) noexcept {
    std::string p;
    p.reserve(declaredType.size());
    for (char c : declaredType)
        p += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    bool testSign = false;
    // Any declared type that matches no prefix, the empty one included, stays SQL_VARCHAR.
    short result = SQL_VARCHAR;
    // The driver looks at how the declared type starts, in this order.
    if (startsWith(p, "inter")) {
    } else if (startsWith(p, "int") || startsWith(p, "mediumint")) {
        testSign = true;
        result = SQL_INTEGER;
    } else if (startsWith(p, "numeric")) {
        result = SQL_DOUBLE;
    } else if (startsWith(p, "tinyint")) {
        testSign = true;
        result = SQL_TINYINT;
    } else if (startsWith(p, "smallint")) {
        testSign = true;
        result = SQL_SMALLINT;
    } else if (startsWith(p, "float") || startsWith(p, "double") || startsWith(p, "real")) {
        result = SQL_DOUBLE;
    } else if (startsWith(p, "timestamp") || startsWith(p, "datetime")) {
        result = SQL_TYPE_TIMESTAMP;
    } else if (startsWith(p, "time")) {
        result = SQL_TYPE_TIME;
    } else if (startsWith(p, "date")) {
        result = SQL_TYPE_DATE;
    } else if (startsWith(p, "text") || startsWith(p, "memo") || startsWith(p, "longvarchar")) {
        result = SQL_LONGVARCHAR;
    } else if (startsWith(p, "bigint")) {
        testSign = true;
        result = SQL_BIGINT;
    } else if (startsWith(p, "bit") || startsWith(p, "bool")) {
        result = SQL_BIT;
    } else if (startsWith(p, "blob")) {
        result = SQL_BINARY;
    } else if (startsWith(p, "varbinary")) {
        result = SQL_VARBINARY;
    } else if (startsWith(p, "longvarbinary")) {
        result = SQL_LONGVARBINARY;
    }
    // isUnsigned may be null when only the type is wanted.
    if (isUnsigned)
        *isUnsigned = testSign && p.find("unsigned") != std::string::npos;
    return result;
}

// The connection starts closed; Open reads whatever connection string has been set by then.
std::unique_ptr<IConnection> CreateSqliteConnection() {
    return std::make_unique<SqliteConnection>();
}

}  // namespace vorlanex::db
