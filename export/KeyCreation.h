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
};

// After the rows have arrived: each secondary index and unique constraint of an exported source
// table that the target table lacks (by its columns) is created, under the source's name; one on
// an expression or partial is named and left out, and one the copied rows break (a unique index
// over repeated values) is reported with the target's message. Throws DatabaseError when a
// catalog cannot be read.
std::vector<ForeignKeyOutcome> CreateIndexes(db::IConnection& source, DatabaseEngine sourceEngine,
                                             db::IConnection& target, DatabaseEngine targetEngine,
                                             const TZTDBSchema& schema);

// After the rows have arrived: each foreign key the source declares between two exported
// tables that the target table lacks is added to it (PostgreSQL, MariaDB/MySQL). A key the
// copied rows violate is never dropped silently: PostgreSQL adds it NOT VALID, MariaDB leaves it
// out, and the note gives the number of violating rows. SQLite cannot add a key to a table, and
// says so. Throws DatabaseError when a catalog cannot be read.
std::vector<ForeignKeyOutcome> CreateForeignKeys(db::IConnection& source,
                                                 DatabaseEngine sourceEngine,
                                                 db::IConnection& target,
                                                 DatabaseEngine targetEngine,
                                                 const TZTDBSchema& schema);

}  // namespace vorlanex
