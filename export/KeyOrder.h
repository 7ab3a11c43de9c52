#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "model/DatabaseEngine.h"
#include "model/SchemaModel.h"

namespace vorlanex {

// Orders the ticked tables so that each comes after the ticked tables its foreign keys refer
// to, as the source's catalog declares them; the unticked tables keep their places, and tables
// already in order keep their relative order. Tables on a cycle of references keep theirs and
// are named, one line per cycle, in what is returned. Throws DatabaseError when the catalog
// cannot be read (ODBC's foreign key catalog for engines whose own is not read). move moves a
// table of the schema from one index to another (the window's list moves its entries with
// them); by default the schema's own MoveTable.
std::vector<std::string> OrderByForeignKeys(
    db::IConnection& source, DatabaseEngine engine, TZTDBSchema& schema,
    const std::function<void(int from, int to)>& move = {});

}  // namespace vorlanex
