/*
 * Reads the ODBC driver manager's lists of data sources and drivers, and the settings a data
 * source keeps in odbc.ini. ListDataSources, ListDrivers and DataSourceDriver all go through
 * walkList. It allocates its own environment, asks for the first entry in the scope's direction,
 * then steps with SQL_FETCH_NEXT until a call fails or the visitor asks to stop.
 * DataSourceSettings reads odbc.ini through the installer's profile calls instead.
 */
#include "db/DataSources.h"

#include <odbcinst.h>

#include "db/OdbcHandles.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

// Walks SQLDrivers or SQLDataSources from the given first direction; visit returns true to
// stop. Names cut off by the buffer are passed over: they could equal a shorter name by
// accident.
template <typename Lister, typename Visit>
void walkList(Lister lister, SQLUSMALLINT first, Visit visit) {
    EnvHandle env;
    try {
        env = AllocateEnvironment();
    } catch (const DatabaseError&) {
        // Without an environment the walk ends at once, so callers get an empty list or no driver
        // rather than an error.
        return;
    }
    SQLUSMALLINT direction = first;
    for (;;) {
        SQLCHAR name[512] = {};
        SQLCHAR description[1024] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT descriptionLength = 0;
        const SQLRETURN rc =
            lister(env.Get(), direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength,
                   description, static_cast<SQLSMALLINT>(sizeof description), &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            return;
        // Set before the skip below, so a skipped entry still advances the walk and the next call
        // cannot ask for the first entry again.
        direction = SQL_FETCH_NEXT;
        // A length that reaches the buffer size means the name was cut to fit its terminating NUL.
        if (nameLength < 0 || nameLength >= static_cast<SQLSMALLINT>(sizeof name))
            continue;
        if (visit(OdbcListEntry{
                std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(nameLength)),
                std::string(reinterpret_cast<const char*>(description))}))
            return;
    }
}

SQLUSMALLINT firstDirection(DataSourceScope scope) {
    switch (scope) {
        case DataSourceScope::System:
            return SQL_FETCH_FIRST_SYSTEM;
        case DataSourceScope::User:
            return SQL_FETCH_FIRST_USER;
        case DataSourceScope::All:
            break;
    }
    // All starts from SQL_FETCH_FIRST, so the walk covers both user and system sources.
    return SQL_FETCH_FIRST;
}

}  // namespace

std::vector<OdbcListEntry> ListDataSources(DataSourceScope scope) {
    std::vector<OdbcListEntry> entries;
    walkList(SQLDataSources, firstDirection(scope), [&](OdbcListEntry entry) {
        entries.push_back(std::move(entry));
        return false;
    });
    return entries;
}

std::vector<OdbcListEntry> ListDrivers() {
    std::vector<OdbcListEntry> entries;
    walkList(SQLDrivers, SQL_FETCH_FIRST, [&](OdbcListEntry entry) {
        entries.push_back(std::move(entry));
        return false;
    });
    return entries;
}

std::optional<std::string> DataSourceDriver(std::string_view name, DataSourceScope scope) {
    std::optional<std::string> driver;
    walkList(SQLDataSources, firstDirection(scope), [&](OdbcListEntry entry) {
        // Non-matching names keep the walk going; the first match ends it, and a later entry of
        // the same name is never seen.
        if (!SameName(entry.Name, name))
            return false;
        driver = std::move(entry.Description);
        return true;
    });
    return driver;
}

std::vector<std::pair<std::string, std::string>> DataSourceSettings(std::string_view name) {
    std::vector<std::pair<std::string, std::string>> settings;
    const std::string section(name);
    std::vector<char> keys(8192, '\0');
    // Without an entry, the section's keys, each ended by a NUL.
    const int length = SQLGetPrivateProfileString(section.c_str(), nullptr, "", keys.data(),
                                                   static_cast<int>(keys.size()), "odbc.ini");
    // The key list ends where length ends or at an empty key; for "A\0BC\0\0", at goes 0, 2, 5 and
    // stops.
    for (int at = 0; length > 0 && at < length && keys[static_cast<size_t>(at)] != '\0';) {
        const std::string key(keys.data() + at);
        at += static_cast<int>(key.size()) + 1;
        // Each value goes into a fixed 1024-byte buffer; a missing one reads as the empty default.
        char value[1024] = {};
        SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value,
                                   "odbc.ini");
        settings.emplace_back(key, value);
    }
    return settings;
}

}  // namespace vorlanex::db
