#pragma once

#include <memory>

#include "db/Database.h"

namespace vorlanex::db {

// A connection to an SQLite database file through the SQLite library itself, for the embedded
// default (Provider=SQLite). Every value is read as it is stored, whatever its column declares:
// integers and reals exactly, text and binary values whole with their length, NUL bytes
// included. The catalog rowsets answer as the SQLite ODBC driver's do. A missing file is an
// error: it is never created.
std::unique_ptr<IConnection> CreateSqliteConnection();

// The SQL type code the SQLite ODBC driver gives a declared column type ("INTEGER",
// "VARCHAR(40)", "TIMESTAMP", ...), and whether it declares an unsigned integer.
short SqliteSqlType(std::string_view declaredType, bool* isUnsigned = nullptr) noexcept;

}  // namespace vorlanex::db
