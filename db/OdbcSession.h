#pragma once

#include <memory>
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

    // A new statement on the open connection. Throws ErrorType when the connection is closed.
    template <typename ErrorType>
    std::shared_ptr<StmtHandle> NewStatement();
    void ReleaseStatements() noexcept;

private:
    std::vector<std::weak_ptr<StmtHandle>> m_statements;
};

}  // namespace vorlanex::db
