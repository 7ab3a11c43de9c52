#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ServerStrings.h"

// What every integration test needs of the test servers that scripts/test-servers starts.
namespace vorlanex::testing {

// A test that needs a server it cannot find fails; it never skips.
inline std::string RequiredEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        ADD_FAILURE() << name << " is not set: start the servers with scripts/test-servers";
        return {};
    }
    return value;
}

// A folder of the test's own, emptied first.
inline std::filesystem::path FreshFolder(const std::string& tag) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("vorlanex-test-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The program's connection string for a server, in the form the connection panel produces.
inline std::string ServerConnectionString(Engine kind) {
    return OleDbString(RequiredEnv(ServerVariable(kind)));
}

// The password of a server's test user, which a saved template leaves out.
inline std::string ServerPassword(Engine kind) {
    return RequiredEnv(kind == Engine::PostgreSQL ? "VORLANEX_TEST_PG_PASSWORD"
                                                  : "VORLANEX_TEST_MARIADB_PASSWORD");
}

}  // namespace vorlanex::testing
