#pragma once

#include <string_view>

#include "model/DatabaseEngine.h"

namespace vorlanex {

// Looks the data source up in the machine's system data sources; the description there is
// the driver's name.
DatabaseEngine GetEngineFromDSN(std::string_view dataSourceName);
// The engine of a connection string: by its provider, or for ODBC by the driver behind its
// data source (or its DRIVER= item).
DatabaseEngine GetConnectionEngine(std::string_view connectionString);

}  // namespace vorlanex
