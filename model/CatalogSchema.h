#pragma once

#include <string>
#include <vector>

#include "model/SchemaModel.h"
#include "model/TypeCatalogue.h"

namespace vorlanex {

// Fills the schema anew from the catalog's table list: first the tables named in ticked, in
// that order and ticked (names compared as table names are; a name given twice counts once),
// then every other catalog table unticked, in catalog order. No table is grayed. With
// oneTablePerName a name the catalog lists twice (two schemas) gives one table; otherwise one
// table per entry, as the table list shows them. Throws std::runtime_error naming a ticked
// table that the catalog lacks, before the schema changes.
void BuildSchemaFromCatalog(const TTableInfoArray& catalog, const std::vector<std::string>& ticked,
                            bool oneTablePerName, TZTDBSchema& schema);

}  // namespace vorlanex
