/*
 * Rebuilds a schema's table list from a catalog in two passes: the ticked names are resolved and
 * deduplicated first, then every remaining catalog entry is appended unticked.
 */
#include "model/CatalogSchema.h"

#include <algorithm>
#include <stdexcept>

#include "model/NameCompare.h"

namespace vorlanex {

void BuildSchemaFromCatalog(const TTableInfoArray& catalog, const std::vector<std::string>& ticked,
                            bool oneTablePerName, TZTDBSchema& schema) {
    // These point into catalog, so the second pass can skip the ticked entries by identity rather
    // than by name.
    std::vector<const TTableInfo*> first;
    for (const auto& name : ticked) {
        const auto it = std::find_if(catalog.begin(), catalog.end(),
                                     [&](const TTableInfo& t) { return SameName(t.Name, name); });
        // Throwing here, before ClearTables, leaves the schema as it was.
        if (it == catalog.end())
            throw std::runtime_error("the source has no table " + name);
        // Duplicates are judged against the resolved catalog name, so two ticked spellings that
        // SameName matches to one entry add it once.
        const bool listed = std::any_of(first.begin(), first.end(), [&](const TTableInfo* t) {
            return SameName(t->Name, it->Name);
        });
        if (!listed)
            first.push_back(&*it);
    }
    schema.ClearTables();
    for (const TTableInfo* entry : first) {
        TZTTable& table = schema.AddTable();
        table.TableName = entry->Name;
        table.Export = true;
    }
    for (const auto& entry : catalog) {
        // This is an identity skip only: without oneTablePerName, another catalog entry with a
        // ticked table's name is still added, unticked.
        if (std::find(first.begin(), first.end(), &entry) != first.end())
            continue;
        // FindTable also sees the ticked tables added above, so any later same-named entry is
        // dropped.
        if (oneTablePerName && schema.FindTable(entry.Name))
            continue;
        TZTTable& table = schema.AddTable();
        table.TableName = entry.Name;
        table.Export = false;
    }
}

}  // namespace vorlanex
