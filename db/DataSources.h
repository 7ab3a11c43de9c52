#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlanex::db {

// One entry of the driver manager's lists: a data source with its driver, or a driver with
// its description.
struct OdbcListEntry {
    std::string Name;
    std::string Description;
};

enum class DataSourceScope { All, System, User };

// The data sources of the machine (name and driver), as the driver manager lists them.
// An unreadable list is an empty one.
std::vector<OdbcListEntry> ListDataSources(DataSourceScope scope = DataSourceScope::All);
// The installed ODBC drivers.
std::vector<OdbcListEntry> ListDrivers();

// The driver of the named data source of that scope, matched regardless of letter case as the
// driver manager does when it connects; nothing when it is not listed.
std::optional<std::string> DataSourceDriver(std::string_view name, DataSourceScope scope);

// The settings the named data source keeps in odbc.ini (user's first, then the system's), as
// key and value items; none when it keeps none.
std::vector<std::pair<std::string, std::string>> DataSourceSettings(std::string_view name);

}  // namespace vorlanex::db
