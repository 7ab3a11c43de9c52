#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Database.h"

namespace vorlanex::db {

// Keyword and value pairs for libpq's PQconnectdbParams.
using PgParameters = std::vector<std::pair<std::string, std::string>>;

// How to open a libpq session like a PostgreSQL ODBC connection: the parameters, and the SQL the
// driver ran on connecting (its ConnSettings), to run the same.
struct PgSessionSetup {
    PgParameters Parameters;
    std::string Settings;
};

// The set-up for the server a PostgreSQL ODBC connection reached, read from the completed
// connection string the driver gave back (a data source's settings filled in, the password as
// the driver encodes it). Nothing when the string names no server, or passes libpq options of
// its own (pqopt), which the session could not be sure to match.
std::optional<PgSessionSetup> PgSetupFromOdbc(std::string_view completedOdbcString);

// Bulk sessions opened from a connection, so that a cancel of the connection reaches them.
class BulkSessionRegistry {
public:
    void Add(IBulkSession* session);
    void Remove(IBulkSession* session) noexcept;
    void CancelRunning() noexcept;

private:
    std::mutex m_mutex;
    std::vector<IBulkSession*> m_sessions;
};

// A libpq session with the parameters, or nothing when it cannot connect.
std::unique_ptr<IBulkSession> OpenPgBulkSession(const PgSessionSetup& setup,
                                                std::shared_ptr<BulkSessionRegistry> registry);

}  // namespace vorlanex::db
