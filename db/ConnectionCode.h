#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlanex::db {

// The items of a connection string that load code or run statements when it connects: a driver
// named by a library's path, InitStmt and ConnSettings (statements run at once), LoadExt (an
// SQLite extension library), Plugin_Dir and Setup. A template from elsewhere that holds one
// runs it on opening, so it is named to the user first. Nothing for a string that cannot be
// read: it cannot connect either.
std::vector<std::string> CodeRunOnConnect(std::string_view connectionString);

}  // namespace vorlanex::db
