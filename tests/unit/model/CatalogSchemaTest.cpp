/*
 * Checks BuildSchemaFromCatalog, which replaces a schema's tables with the catalog's entries. The
 * names asked for are ticked for export and moved to the front, and one table per name is kept
 * when that is asked for.
 */
#include "model/CatalogSchema.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorlanex {
namespace {

// The schema's tables as "name" or "name*" for a ticked one, in order.
std::vector<std::string> tablesOf(const TZTDBSchema& schema) {
    std::vector<std::string> names;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable* table = schema.GetTable(i);
        names.push_back(table->TableName + (table->Export ? "*" : ""));
        EXPECT_FALSE(table->Grayed);
    }
    return names;
}

TEST(BuildSchemaFromCatalog, TickedFirstInTheirOrderThenTheRestInCatalogOrder) {
    // The same name in two schemas, as a server's catalog may list it.
    const TTableInfoArray catalog = {
        {"Track", "TABLE", 0}, {"album", "TABLE", 0}, {"Genre", "VIEW", 1}, {"Track", "TABLE", 0}};
    struct Case {
        std::vector<std::string> ticked;
        bool oneTablePerName;
        std::vector<std::string> expected;
    };
    // Ticked names match in any case, and a name ticked twice gives one table: "GENRE" and "genre"
    // yield a single Genre*, placed before album* as in the ticked list. With one table per name,
    // the second Track is dropped.
    const Case cases[] = {
        {{}, false, {"Track", "album", "Genre", "Track"}},
        {{}, true, {"Track", "album", "Genre"}},
        {{"GENRE", "Album", "genre"}, false, {"Genre*", "album*", "Track", "Track"}},
        {{"track"}, true, {"Track*", "album", "Genre"}},
    };
    for (const auto& c : cases) {
        TZTDBSchema schema;
        // This table must not survive any of the builds.
        schema.AddTable().TableName = "left over";
        BuildSchemaFromCatalog(catalog, c.ticked, c.oneTablePerName, schema);
        EXPECT_EQ(tablesOf(schema), c.expected);
    }
}

TEST(BuildSchemaFromCatalog, AMissingTickedTableIsNamedAndChangesNothing) {
    TZTDBSchema schema;
    schema.AddTable().TableName = "kept";
    try {
        BuildSchemaFromCatalog({{"a", "TABLE", 0}}, {"a", "nope"}, false, schema);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "the source has no table nope");
    }
    // The failed build leaves the former table as it was, still marked for export.
    EXPECT_EQ(tablesOf(schema), std::vector<std::string>{"kept*"});
}

}  // namespace
}  // namespace vorlanex
