#include "db/EngineDetection.h"

#include <optional>
#include <string>

#include "db/DataSources.h"
#include "model/ConnectionString.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// The driver description of a system data source; the registry's list on the original
// platform holds system data sources only.
std::optional<std::string> systemDataSourceDescription(std::string_view name) {
    return db::DataSourceDriver(name, db::DataSourceScope::System);
}

// The value of a DRIVER= item anywhere in the string (any letter case), without its braces.
std::string driverName(std::string_view s) {
    const std::string upper = UpperAZ(s);
    size_t at = upper.find("DRIVER=");
    while (at != std::string::npos && at > 0 && upper[at - 1] != ';' && upper[at - 1] != '"' &&
           upper[at - 1] != '\'' && upper[at - 1] != ' ')
        at = upper.find("DRIVER=", at + 1);
    if (at == std::string::npos)
        return {};
    size_t pos = at + 7;
    std::string value;
    if (pos < s.size() && s[pos] == '{') {
        const size_t close = s.find('}', pos + 1);
        value = std::string(
            s.substr(pos + 1, (close == std::string_view::npos ? s.size() : close) - pos - 1));
    } else {
        const size_t end = s.find_first_of(";\"'", pos);
        value =
            std::string(s.substr(pos, end == std::string_view::npos ? s.size() - pos : end - pos));
    }
    return value;
}

}  // namespace

DatabaseEngine GetEngineFromDSN(std::string_view dataSourceName) {
    const auto description = systemDataSourceDescription(dataSourceName);
    return description ? GetEngineFromDriverDescription(*description) : kDefaultEngine;
}

DatabaseEngine GetConnectionEngine(std::string_view s) {
    if (!IsODBCConnection(s))
        return GetEngineFromProvider(s);
    const std::string dataSource = GetDataSource(s);
    if (const auto description = systemDataSourceDescription(dataSource))
        return GetEngineFromDriverDescription(*description);
    const std::string driver = driverName(s);
    return driver.empty() ? kDefaultEngine : GetEngineFromDriverDescription(driver);
}

}  // namespace vorlanex
