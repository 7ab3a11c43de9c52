#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "db/OdbcHandles.h"

namespace vorlanex::db {

// What a connection shares with its queries. Closing the connection frees every statement
// first, so a query that outlives its connection's open state fails cleanly instead of using a
// freed handle.
class OdbcSession {
public:
    EnvHandle Env;
    DbcHandle Dbc;
    bool Connected = false;
    bool InTransaction = false;
    // PostgreSQL shows a uuid in lower case; its ODBC driver gives it in upper case.
    bool GuidsInLowerCase = false;

    // A new statement on the open connection. Throws ErrorType when the connection is closed.
    template <typename ErrorType>
    std::shared_ptr<StmtHandle> NewStatement();
    void ReleaseStatements() noexcept;

    // Asks the driver to stop every call that a statement of this session is inside. Safe to
    // call from another thread while those calls block.
    void CancelRunning() noexcept;

    // Marks a statement as inside a driver call for as long as it lives, so that CancelRunning
    // reaches it; the statement is not freed while a cancel works on it.
    class BusyCall {
    public:
        BusyCall(OdbcSession& session, SQLHANDLE statement);
        ~BusyCall();
        BusyCall(const BusyCall&) = delete;
        BusyCall& operator=(const BusyCall&) = delete;

    private:
        OdbcSession& m_session;
        SQLHANDLE m_statement;
    };

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<StmtHandle>> m_statements;
    std::vector<SQLHANDLE> m_busy;
};

}  // namespace vorlanex::db
