#pragma once

#include <string>
#include <string_view>

namespace vorlanex {

// The program's script format, written by the export run and read back by the executor, `exec`
// and the rejects file. A script is a header (the date, the source, the engine's date setting),
// an optional "Delete Records" section and one block per table; each section starts with its
// marker line between two separator lines (101 hyphens).

// The marker a reader looks for in a comment line, and the line a writer writes (the table's
// name follows it).
inline constexpr std::string_view kTableMarker = "-- Table:";
inline constexpr std::string_view kTableMarkerLine = "-- Table: ";
inline constexpr std::string_view kDeleteMarker = "-- Delete Records";
inline constexpr std::string_view kDeleteMarkerLine = "-- Delete Records ";

inline constexpr std::string_view kHeaderDateLine = "-- Date of Didi Dovezid: ";
inline constexpr std::string_view kHeaderSourceLine = "-- Source ODBC DSN: ";

// The transaction lines around a table block of a script written for a client that reads them.
inline constexpr std::string_view kBeginTransactionLine = "BEGIN;";
inline constexpr std::string_view kCommitTransactionLine = "COMMIT;";

// The status log counts a table's rows in steps of this many, while writing and while executing;
// a batch sent to the target ends where the count moves, so that what it shows has arrived.
inline constexpr int kRefreshEvery = 75;

// The name a table marker line gives, as it stands after the marker (its leading blank kept).
inline std::string TableOfMarkerLine(std::string_view line, std::size_t trimmedLength) {
    return trimmedLength > kTableMarker.size() && line.size() > kTableMarker.size()
               ? std::string(line.substr(kTableMarker.size(), trimmedLength - kTableMarker.size()))
               : std::string();
}

}  // namespace vorlanex
