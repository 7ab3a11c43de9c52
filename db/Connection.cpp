/*
 * Puts whichever connection the string calls for behind one IConnection: the SQLite one for a
 * SQLite provider, an ODBC one otherwise. The implementation is created on first use and kept
 * until the string changes kind while the connection is closed. m_current mirrors the
 * implementation so that another thread can cancel a running statement. CreateConnection is the
 * only thing this file exposes.
 */
#include <atomic>

#include "db/Database.h"
#include "db/OdbcConnection.h"
#include "db/SqliteDatabase.h"
#include "model/ConnectionString.h"

namespace vorlanex::db {

namespace {

// Serves its string with the SQLite library or with unixODBC, chosen by the string: the choice
// is made anew whenever the string changes while the connection is closed.
class Connection final : public IConnection {
public:
    const std::string& ConnectionString() const override { return m_string; }
    void SetConnectionString(std::string connectionString) override {
        m_string = std::move(connectionString);
        const bool sqlite = IsSQLiteProvider(m_string);
        // A connected implementation is never replaced: while connected, a string of the other
        // kind goes to the current one. A closed SQLite connection given an ODBC string is reset
        // here, and implementation() then builds an OdbcConnection.
        if (m_impl && !m_impl->Connected() && sqlite != m_sqlite)
            m_impl.reset();
        // This also creates the implementation if none exists yet, so the string always reaches
        // it.
        implementation().SetConnectionString(m_string);
    }
    bool Connected() const override { return m_impl && m_impl->Connected(); }
    void Open() override { implementation().Open(); }
    void Close() noexcept override {
        if (m_impl)
            m_impl->Close();
    }
    void BeginTrans() override { implementation().BeginTrans(); }
    void CommitTrans() override { implementation().CommitTrans(); }
    void RollbackTrans() override { implementation().RollbackTrans(); }
    std::unique_ptr<IQuery> CreateQuery() override { return implementation().CreateQuery(); }
    std::unique_ptr<IQuery> OpenSchema(SchemaRowset rowset,
                                       const std::vector<Restriction>& restrictions) override {
        return implementation().OpenSchema(rowset, restrictions);
    }
    void CancelRunning() noexcept override {
        // Reads the atomic pointer rather than m_impl, so it can be called from another thread.
        // Before any implementation exists it does nothing.
        if (IConnection* impl = m_current.load())
            impl->CancelRunning();
    }
    std::unique_ptr<IBulkSession> OpenBulkSession() noexcept override {
        // Unlike the other calls, this one does not create an implementation; when there is none
        // yet it returns null.
        return m_impl ? m_impl->OpenBulkSession() : nullptr;
    }
    std::unique_ptr<IBoundStatement> PrepareBound(const std::string& sql) override {
        return implementation().PrepareBound(sql);
    }

private:
    IConnection& implementation() {
        if (!m_impl) {
            m_sqlite = IsSQLiteProvider(m_string);
            m_impl = m_sqlite ? CreateSqliteConnection() : std::make_unique<OdbcConnection>();
            m_impl->SetConnectionString(m_string);
            // Stored only after the string has been set, so a cancel never sees an implementation
            // without its string.
            m_current.store(m_impl.get());
        }
        return *m_impl;
    }

    std::string m_string;
    std::unique_ptr<IConnection> m_impl;
    bool m_sqlite = false;
    // For CancelRunning from another thread; the implementation changes only while closed.
    std::atomic<IConnection*> m_current{nullptr};
};

}  // namespace

std::unique_ptr<IConnection> CreateConnection() {
    return std::make_unique<Connection>();
}

}  // namespace vorlanex::db
