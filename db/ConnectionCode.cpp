/*
 * Lists the items of a connection string that run code when it connects. CodeRunOnConnect parses
 * the string as OLE DB items and passes them to collect, then does the same for the ODBC items
 * nested in an Extended Properties item. Each hit is returned as "key=value".
 */
#include "db/ConnectionCode.h"

#include <array>

#include "db/Database.h"
#include "db/OdbcConnectionString.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

constexpr std::array<std::string_view, 5> kKeys{"InitStmt", "ConnSettings", "LoadExt", "Plugin_Dir",
                                                "Setup"};

void collect(const ConnectionItems& items, std::vector<std::string>& found) {
    for (const ConnectionItem& item : items) {
        const std::string_view key = TrimControl(item.Key);
        // A Driver item counts only when its value holds a '/'; any other driver value is not
        // reported.
        bool code = SameName(key, "Driver") && item.Value.find('/') != std::string::npos;
        for (const std::string_view name : kKeys)
            code = code || SameName(key, name);
        // Items whose value is blank are skipped, since they name nothing to run.
        if (code && !IsBlank(item.Value))
            found.push_back(std::string(key) + "=" + item.Value);
    }
}

}  // namespace

std::vector<std::string> CodeRunOnConnect(std::string_view connectionString) {
    std::vector<std::string> found;
    try {
        const ConnectionItems items = ParseOleDbConnectionString(connectionString);
        collect(items, found);
        if (const auto odbc = FindItem(items, "Extended Properties"))
            collect(ParseOdbcConnectionString(*odbc), found);
    } catch (const DatabaseError&) {
        // A string that fails to parse at either level yields an empty list, even if the outer
        // items already gave hits.
        return {};
    }
    return found;
}

}  // namespace vorlanex::db
