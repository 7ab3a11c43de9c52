#pragma once

#include <string_view>

#include "model/DatabaseEngine.h"

namespace vorlanex {

// Whether the word, in any letter case, is reserved in the engine's SQL, so that a table or
// column of that name must be quoted ("order", "select", "user" in PostgreSQL; "key", "index"
// in MySQL). Engines without a list of their own use the SQL standard's.
bool IsReservedWord(std::string_view word, DatabaseEngine engine) noexcept;

}  // namespace vorlanex
