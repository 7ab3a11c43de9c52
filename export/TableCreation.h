#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/TableDetails.h"
#include "model/DatabaseEngine.h"
#include "model/SharedRecords.h"

namespace vorlanex {

// The type a target engine's DDL gives a source column: the source's own type when both are
// the same engine, else the nearest type of the target (see the table in TableCreation.cpp).
// A text in a key gets a bounded type where the target cannot index unbounded text.
std::string TargetColumnType(const db::ColumnDetails& column, DatabaseEngine source,
                             DatabaseEngine target, bool inKey);

// What decides the columns of a created table besides the source catalog.
struct CreationChoices {
    // The user's types (see ColumnTypeRule), the first that matches a column deciding its type.
    std::vector<ColumnTypeRule> Rules;
    // The source's indexes and foreign keys follow the rows: a text in one of them gets a
    // bounded type where the target cannot index unbounded text, as a key's text does.
    bool KeysFollow = false;
};

// What a created table left out or chose.
struct CreationNotes {
    // Each column whose default does not mean the same on the target, with that default.
    std::vector<std::pair<std::string, std::string>> NotCarried;
    // Each column's name and the type it was given.
    std::vector<std::pair<std::string, std::string>> Types;
};

// CREATE TABLE for the source table's columns that are named (in the source's order), with
// their NOT NULL and the primary key when every key column is among them. Names are written as
// the script writes them, so that its INSERTs find what this creates. A default that means the
// same on the target (a number, a quoted text, the current date or time) is carried; one that
// does not is left out and named in the notes, where given.
std::string CreateTableStatement(const db::TableDetails& source, DatabaseEngine sourceEngine,
                                 std::string_view tableName,
                                 const std::vector<std::string>& columnNames,
                                 DatabaseEngine target, const CreationChoices& choices = {},
                                 CreationNotes* notes = nullptr);

// The default as the target engine writes it, or nothing where it does not mean the same there.
std::optional<std::string> TargetDefault(std::string_view sourceDefault, DatabaseEngine target,
                                         bool temporalColumn);

// Whether text matches a pattern where '*' stands for any text, letters a to z without case.
bool MatchesPattern(std::string_view text, std::string_view pattern);

}  // namespace vorlanex
