#pragma once

#include <string_view>

namespace vorlanex::db {

// The messages of the query and connection objects, the same whatever serves the connection.
inline constexpr std::string_view kNotConnected = "The connection is not open";
inline constexpr std::string_view kNoTransaction = "No transaction is active";
inline constexpr std::string_view kNotOpen = "The query is not open";
inline constexpr std::string_view kNoCurrentRow = "The query has no current row";
inline constexpr std::string_view kNoSuchField = "The query has no field number ";
inline constexpr std::string_view kNotADate = "The value of field \"%\" is not a date or time";
inline constexpr std::string_view kNotAnInteger = "The value of field \"%\" is not an integer: ";
inline constexpr std::string_view kNotABoolean = "The value of field \"%\" is not a boolean: ";

}  // namespace vorlanex::db
