#pragma once

// The databases a vorlanex-cli test sets up and checks, besides the runner it starts.
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"
#include "support/TestConnection.h"
#include "support/TestServers.h"

namespace vorlanex::testing {

// A connection of the test's own, for setting up and checking a database.
using Db = TestConnection;

// The target's password as the runner takes it: templates are stored without it.
inline std::vector<std::string> targetPassword(Engine engine) {
    if (engine == Engine::SQLite)
        return {};
    return {"VORLANEX_TARGET_PASSWORD=" + RequiredEnv(engine == Engine::PostgreSQL
                                                          ? "VORLANEX_TEST_PG_PASSWORD"
                                                          : "VORLANEX_TEST_MARIADB_PASSWORD")};
}

}  // namespace vorlanex::testing
