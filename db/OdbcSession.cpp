/*
 * Hands out statement handles for a connection and tracks them in two lists under one mutex. The
 * weak list lets ReleaseStatements reset every statement still held when the connection closes.
 * The busy list, kept by BusyCall, lets CancelRunning reach the statements that are inside a
 * driver call.
 */
#include "db/OdbcSession.h"

#include <string>

namespace vorlanex::db {

template <typename ErrorType>
std::shared_ptr<StmtHandle> OdbcSession::NewStatement() {
    if (!Connected)
        throw ErrorType(std::string(kNotConnected));
    auto stmt = std::make_shared<StmtHandle>();
    SQLHANDLE handle = nullptr;
    Check<ErrorType>(SQLAllocHandle(SQL_HANDLE_STMT, Dbc.Get(), &handle), SQL_HANDLE_DBC, Dbc.Get(),
                     "Allocating a statement");
    *stmt = StmtHandle(handle);
    const std::lock_guard lock(m_mutex);
    // Expired entries are pruned on each allocation, so the list grows only with statements still
    // held somewhere.
    std::erase_if(m_statements, [](const auto& weak) { return weak.expired(); });
    m_statements.push_back(stmt);
    return stmt;
}

template std::shared_ptr<StmtHandle> OdbcSession::NewStatement<DatabaseError>();
template std::shared_ptr<StmtHandle> OdbcSession::NewStatement<DatabaseAccessError>();

void OdbcSession::ReleaseStatements() noexcept {
    const std::lock_guard lock(m_mutex);
    for (auto& weak : m_statements) {
        if (auto stmt = weak.lock())
            stmt->Reset();
    }
    m_statements.clear();
}

void OdbcSession::CancelRunning() noexcept {
    const std::lock_guard lock(m_mutex);
    // This is the mutex BusyCall takes, so a statement cannot leave m_busy, and be freed, while
    // SQLCancel works on it.
    for (SQLHANDLE statement : m_busy)
        SQLCancel(statement);
}

OdbcSession::BusyCall::BusyCall(OdbcSession& session, SQLHANDLE statement)
    : m_session(session), m_statement(statement) {
    const std::lock_guard lock(m_session.m_mutex);
    m_session.m_busy.push_back(statement);
}

OdbcSession::BusyCall::~BusyCall() {
    const std::lock_guard lock(m_session.m_mutex);
    std::erase(m_session.m_busy, m_statement);
}

}  // namespace vorlanex::db
