#pragma once

// The databases a vorlanex-cli test sets up and checks, besides the runner it starts.
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"
#include "support/TestServers.h"

namespace vorlanex::testing {

// A connection of the test's own, for setting up and checking a database.
class Db {
public:
    explicit Db(const std::string& connectionString) : m_connection(db::CreateConnection()) {
        m_connection->SetConnectionString(connectionString);
        m_connection->Open();
    }
    void Exec(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->ExecSQL();
    }
    std::string Scalar(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->Open();
        return query->Eof() ? "<none>" : std::string(query->AsText(0));
    }
    db::IConnection& Connection() { return *m_connection; }

private:
    std::unique_ptr<db::IConnection> m_connection;
};

// The target's password as the runner takes it: templates are stored without it.
inline std::vector<std::string> targetPassword(Engine engine) {
    if (engine == Engine::SQLite)
        return {};
    return {"VORLANEX_TARGET_PASSWORD=" + RequiredEnv(engine == Engine::PostgreSQL
                                                          ? "VORLANEX_TEST_PG_PASSWORD"
                                                          : "VORLANEX_TEST_MARIADB_PASSWORD")};
}

}  // namespace vorlanex::testing
