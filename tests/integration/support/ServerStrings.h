#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// The test servers that scripts/test-servers starts, as every test framework of the project
// reaches them.
namespace vorlanex::testing {

enum class Engine { SQLite, PostgreSQL, MariaDB };

inline const char* EngineName(Engine engine) {
    switch (engine) {
        case Engine::SQLite:
            return "SQLite";
        case Engine::PostgreSQL:
            return "PostgreSQL";
        case Engine::MariaDB:
            return "MariaDB";
    }
    return "?";
}

// The variable that holds a server's ODBC connection string.
inline const char* ServerVariable(Engine engine) {
    return engine == Engine::PostgreSQL ? "VORLANEX_TEST_PG_CONN" : "VORLANEX_TEST_MARIADB_CONN";
}

// The program's connection string for an ODBC string, in the form the connection panel produces.
inline std::string OleDbString(const std::string& odbc) {
    return "Provider=MSDASQL.1;Extended Properties=\"" + odbc + "\"";
}

// The program's connection string for a server, or nothing when the servers are not started.
inline std::optional<std::string> ServerConnectionStringIfSet(Engine engine) {
    const char* odbc = std::getenv(ServerVariable(engine));
    if (!odbc || !*odbc)
        return std::nullopt;
    return OleDbString(odbc);
}

}  // namespace vorlanex::testing
