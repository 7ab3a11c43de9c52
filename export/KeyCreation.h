#pragma once

#include <string>
#include <vector>

#include "db/Database.h"
#include "model/DatabaseEngine.h"
#include "model/SchemaModel.h"

namespace vorlanex {

// What became of one foreign key of the source in the target.
struct ForeignKeyOutcome {
    std::string Table;
    std::string Note;
    // Where nothing was run: the statement that would add it.
    std::string Statement;
};

// After the rows have arrived: each secondary index and unique constraint of an exported source
// table that the target table lacks (by its columns) is created, under the source's name; one on
// an expression or partial is named and left out, and one the copied rows break (a unique index
// over repeated values) is reported with the target's message. With statementsOnly nothing is
// run and each outcome has the statement that would be (a target table still missing lacks all).
// Throws DatabaseError when a catalog cannot be read.
std::vector<ForeignKeyOutcome> CreateIndexes(db::IConnection& source, DatabaseEngine sourceEngine,
                                             db::IConnection& target, DatabaseEngine targetEngine,
                                             const TZTDBSchema& schema,
                                             bool statementsOnly = false);

// After the rows have arrived: each foreign key the source declares between two exported
// tables that the target table lacks is added to it (PostgreSQL, MariaDB/MySQL). A key the
// copied rows violate is never dropped silently: PostgreSQL adds it NOT VALID, MariaDB leaves it
// out, and the note gives the number of violating rows. SQLite declares its keys only when it
// creates a table (see ForeignKeyClauses): there a key the table lacks is named, and one it
// declares is checked against the copied rows. With statementsOnly nothing is run and each
// outcome has the statement that would be. Throws DatabaseError when a catalog cannot be read.
std::vector<ForeignKeyOutcome> CreateForeignKeys(
    db::IConnection& source, DatabaseEngine sourceEngine, db::IConnection& target,
    DatabaseEngine targetEngine, const TZTDBSchema& schema, bool statementsOnly = false);

// The FOREIGN KEY clauses of a CREATE TABLE for the keys the source table declares to exported
// tables, with their actions, as the target engine writes them. Throws DatabaseError when the
// source catalog cannot be read.
std::vector<std::string> ForeignKeyClauses(db::IConnection& source, DatabaseEngine sourceEngine,
                                           const TZTTable& table, DatabaseEngine targetEngine,
                                           const TZTDBSchema& schema);

}  // namespace vorlanex
