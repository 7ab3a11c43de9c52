/*
 * Turns the program's OLE DB style connection string into an ODBC connection string, and reads and
 * writes strings of both kinds. Parse splits a string into key and value items under either
 * dialect's quoting rules. TranslateToOdbc uses the Provider item to choose a plain ODBC path, a
 * SQLite file, or SQL Server through FreeTDS. It then carries the login over, adds driver defaults
 * and writes the result with FormatOdbcConnectionString. Driver checks go through an
 * OdbcDriverLookup, and failures are DatabaseError messages that never quote the string.
 */
#include "db/OdbcConnectionString.h"

#include <filesystem>
#include <system_error>

#include "db/Database.h"
#include "model/NameCompare.h"
#include "model/TextHelpers.h"

namespace vorlanex::db {

namespace {

constexpr std::string_view kEmptyString = "The connection string is empty";
// The messages never quote the string itself: it may hold a password.
constexpr std::string_view kUnterminatedQuote =
    "The connection string has an unterminated quote in the value of ";
constexpr std::string_view kUnterminatedBrace = "The connection string has an unterminated brace";
constexpr std::string_view kItemWithoutEquals =
    "The connection string has an item without \"=\": item ";
constexpr std::string_view kUnnamedProviderNotAvailable =
    "The provider named in the connection string is not available on this machine";
constexpr std::string_view kProviderNotAvailable =
    "The provider \"%\" is not available on this machine";
constexpr std::string_view kNoDataSource =
    "The connection string names no ODBC data source or driver";
constexpr std::string_view kNoSQLiteFile = "The connection string names no SQLite database file";
constexpr std::string_view kSQLiteFileMissing = "The database file \"%\" does not exist";
constexpr std::string_view kSQLiteNotAFile = "The database \"%\" is not a file";
constexpr std::string_view kDriverMissing = "The ODBC driver \"%\" is not installed";

constexpr std::string_view kSQLiteDriver = "SQLite3";
constexpr std::string_view kFreeTDSDriver = "FreeTDS";

// The provider's name for a message. A value with the characters of other items in it (a brace
// or a quote left open swallows them, passwords included) is not repeated.
std::string ProviderNotAvailable(const std::string& provider) {
    // A name is repeated only when it has at most 64 characters and none of ;={}" or '.
    const bool plain =
        provider.size() <= 64 && provider.find_first_of(";={}\"'") == std::string::npos;
    return plain ? FillPattern(kProviderNotAvailable, provider)
                 : std::string(kUnnamedProviderNotAvailable);
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankChar(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankChar(s.back()))
        s.remove_suffix(1);
    return s;
}

bool StartsWithUpper(std::string_view text, std::string_view prefixUpper) {
    // Only the text is upper-cased, so the prefix must already be written in upper case.
    return UpperAZ(text).rfind(prefixUpper, 0) == 0;
}

// Reads a braced run starting at s[pos] == '{' and returns the position after its closing
// brace; "}}" inside stands for one "}". The run's text goes to out, braces included when keep.
size_t ReadBraced(std::string_view s, size_t pos, std::string& out, bool keep) {
    // OLE DB values keep their braces and ODBC values lose them. For {a}}b} the ODBC result is
    // a}b, and the kept result is {a}}b}.
    if (keep)
        out += '{';
    for (++pos; pos < s.size(); ++pos) {
        if (s[pos] == '}') {
            if (pos + 1 < s.size() && s[pos + 1] == '}') {
                out += keep ? "}}" : "}";
                ++pos;
                continue;
            }
            if (keep)
                out += '}';
            return pos + 1;
        }
        out += s[pos];
    }
    throw DatabaseError(std::string(kUnterminatedBrace));
}

enum class Dialect { OleDb, Odbc };

ConnectionItems Parse(std::string_view s, Dialect dialect) {
    ConnectionItems items;
    size_t pos = 0;
    // Each round skips blanks and semicolons, then reads a key up to '=' and a value up to the
    // next ';'. An empty item such as ;; is skipped, not reported.
    while (pos < s.size()) {
        while (pos < s.size() && (IsBlankChar(s[pos]) || s[pos] == ';'))
            ++pos;
        if (pos >= s.size())
            break;

        std::string key;
        bool sawEquals = false;
        while (pos < s.size()) {
            const char c = s[pos];
            if (c == '=') {
                // OLE DB doubles '=' to put one in a key: a==b=c gives the key a=b and the value
                // c.
                if (dialect == Dialect::OleDb && pos + 1 < s.size() && s[pos + 1] == '=') {
                    key += '=';
                    pos += 2;
                    continue;
                }
                sawEquals = true;
                ++pos;
                break;
            }
            if (c == ';')
                break;
            key += c;
            ++pos;
        }
        // A ';' or the end of the string before any '=' makes the item malformed. The message
        // counts items from one and quotes no text.
        if (!sawEquals)
            throw DatabaseError(std::string(kItemWithoutEquals) + std::to_string(items.size() + 1));

        while (pos < s.size() && IsBlankChar(s[pos]))
            ++pos;
        std::string value;
        // Only OLE DB quotes values, and a doubled quote stands for one: "it""s" reads as it"s. A
        // quoted value is not trimmed, and any text after the closing quote up to ';' is dropped.
        if (pos < s.size() && dialect == Dialect::OleDb && (s[pos] == '"' || s[pos] == '\'')) {
            const char quote = s[pos];
            bool closed = false;
            for (++pos; pos < s.size(); ++pos) {
                if (s[pos] == quote) {
                    if (pos + 1 < s.size() && s[pos + 1] == quote) {
                        value += quote;
                        ++pos;
                        continue;
                    }
                    closed = true;
                    ++pos;
                    break;
                }
                value += s[pos];
            }
            if (!closed)
                throw DatabaseError(std::string(kUnterminatedQuote) + key);
            while (pos < s.size() && s[pos] != ';')
                ++pos;
        } else if (pos < s.size() && dialect == Dialect::Odbc && s[pos] == '{') {
            pos = ReadBraced(s, pos, value, false);
            while (pos < s.size() && s[pos] != ';')
                ++pos;
        } else {
            while (pos < s.size() && s[pos] != ';') {
                // In an unquoted OLE DB value a braced run is copied whole with its braces, so a
                // ';' inside it does not end the value.
                if (s[pos] == '{' && dialect == Dialect::OleDb) {
                    pos = ReadBraced(s, pos, value, true);
                    continue;
                }
                value += s[pos++];
            }
            value = std::string(Trim(value));
        }
        // Keys are trimmed but keep their case; lookups compare them with SameName.
        items.push_back({std::string(Trim(key)), std::move(value)});
    }
    return items;
}

bool NeedsBraces(std::string_view value) {
    // An empty value is written bare. Blanks at either end, or any of ;{}=, need braces, since
    // Parse would otherwise trim or split the value.
    if (value.empty())
        return false;
    if (IsBlankChar(value.front()) || IsBlankChar(value.back()))
        return true;
    return value.find_first_of(";{}=") != std::string_view::npos;
}

void SetDefault(ConnectionItems& items, std::string_view key, std::string value) {
    // An item the string already has is left alone, so a user's own setting outranks the default.
    if (!FindItem(items, key))
        items.push_back({std::string(key), std::move(value)});
}

// Carries the login and the database of the OLE DB items over into ODBC items that lack them.
void AddLogin(const ConnectionItems& oleDb, ConnectionItems& odbc) {
    // The login is appended to the string the user chose, so its last occurrence is the one
    // that counts, as with any repeated OLE DB keyword.
    if (auto user = FindLastItem(oleDb, "User ID"); user && !FindItem(odbc, "UID"))
        odbc.push_back({"UID", *user});
    if (auto password = FindLastItem(oleDb, "Password"); password && !FindItem(odbc, "PWD"))
        odbc.push_back({"PWD", *password});
    // Unlike the login, Initial Catalog takes its first occurrence, and only when that is not
    // empty.
    if (auto catalog = FindItem(oleDb, "Initial Catalog");
        catalog && !catalog->empty() && !FindItem(odbc, "DATABASE"))
        odbc.push_back({"DATABASE", *catalog});
}

// Options that make each known driver stream large results, report booleans as such and hand
// text over as UTF-8 bytes; an option the string sets itself is left as it is.
void AddDriverDefaults(std::string_view driver, ConnectionItems& odbc) {
    // The driver is matched by words in its upper-cased name, so an empty name adds nothing.
    const std::string upper = UpperAZ(driver);
    if (ContainsText(upper, "POSTGRES")) {
        SetDefault(odbc, "BoolsAsChar", "0");
        SetDefault(odbc, "UseDeclareFetch", "1");
        SetDefault(odbc, "Fetch", "1000");
        // A failing statement inside a transaction rolls back that statement alone.
        SetDefault(odbc, "Protocol", "7.4-2");
    } else if (ContainsText(upper, "MARIADB") || ContainsText(upper, "MYSQL")) {
        SetDefault(odbc, "CHARSET", "utf8mb4");
    } else if (ContainsText(upper, "SQLITE")) {
        SetDefault(odbc, "NoCreat", "1");
        SetDefault(odbc, "StepAPI", "1");
        SetDefault(odbc, "Timeout", "10000");
    } else if (ContainsText(upper, "FREETDS")) {
        SetDefault(odbc, "ClientCharset", "UTF-8");
    }
}

// Keys of the OLE DB layer itself, which an ODBC driver would not know.
bool IsOleDbKey(std::string_view key) {
    for (std::string_view known :
         {"Provider", "Data Source", "User ID", "Password", "Initial Catalog",
          "Persist Security Info", "Extended Properties"}) {
        if (SameName(key, known))
            return true;
    }
    return false;
}

// plainOdbc: the whole string read by the ODBC rules, when it names no provider.
std::string TranslateOdbc(const ConnectionItems& oleDb, const ConnectionItems* plainOdbc,
                          const OdbcDriverLookup& lookup) {
    ConnectionItems odbc;
    // When Extended Properties is present it is the whole ODBC part, and ODBC-looking items
    // elsewhere are ignored. Without it, a string with no provider gives its items that are not
    // OLE DB keys.
    if (auto extended = FindItem(oleDb, "Extended Properties"))
        odbc = ParseOdbcConnectionString(*extended);
    else if (plainOdbc) {
        for (const auto& item : *plainOdbc) {
            if (!IsOleDbKey(item.Key))
                odbc.push_back(item);
        }
    }
    const bool namesSource =
        FindItem(odbc, "DSN") || FindItem(odbc, "DRIVER") || FindItem(odbc, "FILEDSN");
    // Without DSN, DRIVER or FILEDSN, the OLE DB Data Source becomes a DSN placed first.
    if (!namesSource) {
        const std::string dataSource = FindItem(oleDb, "Data Source").value_or("");
        if (dataSource.empty())
            throw DatabaseError(std::string(kNoDataSource));
        odbc.insert(odbc.begin(), {"DSN", dataSource});
    }
    AddLogin(oleDb, odbc);
    // An explicit DRIVER decides the defaults. Otherwise the lookup is asked for the DSN's driver,
    // and with neither, no defaults are added.
    std::string driver = FindItem(odbc, "DRIVER").value_or("");
    if (driver.empty() && lookup.DriverOfDataSource) {
        if (auto dsn = FindItem(odbc, "DSN"))
            driver = lookup.DriverOfDataSource(*dsn);
    }
    AddDriverDefaults(driver, odbc);
    return FormatOdbcConnectionString(odbc);
}

std::string sqliteFile(const ConnectionItems& oleDb) {
    const std::string file = FindItem(oleDb, "Data Source").value_or("");
    if (file.empty())
        throw DatabaseError(std::string(kNoSQLiteFile));
    std::error_code error;
    // When the status cannot be read it does not count as existing, so such a path is reported as
    // missing.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw DatabaseError(FillPattern(kSQLiteFileMissing, file));
    if (std::filesystem::is_directory(status))
        throw DatabaseError(FillPattern(kSQLiteNotAFile, file));
    return file;
}

std::string TranslateSQLite(const ConnectionItems& oleDb, const OdbcDriverLookup& lookup) {
    const std::string file = sqliteFile(oleDb);
    // A lookup without DriverInstalled skips this check. For SQL Server, the same gap makes the
    // provider unavailable.
    if (lookup.DriverInstalled && !lookup.DriverInstalled(kSQLiteDriver))
        throw DatabaseError(FillPattern(kDriverMissing, kSQLiteDriver));
    ConnectionItems odbc{{"DRIVER", std::string(kSQLiteDriver)}, {"DATABASE", file}};
    AddDriverDefaults(kSQLiteDriver, odbc);
    return FormatOdbcConnectionString(odbc);
}

std::string TranslateSqlServer(const std::string& provider, const ConnectionItems& oleDb,
                               const OdbcDriverLookup& lookup) {
    if (!lookup.DriverInstalled || !lookup.DriverInstalled(kFreeTDSDriver))
        throw DatabaseError(ProviderNotAvailable(provider) + ": " +
                            FillPattern(kDriverMissing, kFreeTDSDriver));
    ConnectionItems odbc{{"DRIVER", std::string(kFreeTDSDriver)}};
    std::string server = FindItem(oleDb, "Data Source").value_or("");
    // SQL Server writes "host,port"; FreeTDS takes the port on its own.
    if (const size_t comma = server.find(','); comma != std::string::npos) {
        // Data Source=db1, 1433 gives SERVER=db1 and PORT=1433, each trimmed.
        odbc.push_back({"SERVER", std::string(Trim(std::string_view(server).substr(0, comma)))});
        odbc.push_back({"PORT", std::string(Trim(std::string_view(server).substr(comma + 1)))});
    } else {
        odbc.push_back({"SERVER", server});
    }
    AddLogin(oleDb, odbc);
    AddDriverDefaults(kFreeTDSDriver, odbc);
    return FormatOdbcConnectionString(odbc);
}

}  // namespace

ConnectionItems ParseOleDbConnectionString(std::string_view text) {
    return Parse(text, Dialect::OleDb);
}

ConnectionItems ParseOdbcConnectionString(std::string_view text) {
    return Parse(text, Dialect::Odbc);
}

ConnectionItems OdbcItemsOf(std::string_view connectionString) {
    // The ODBC items come from Extended Properties when there is one; otherwise the whole string
    // is read by ODBC rules.
    const auto extended =
        FindItem(ParseOleDbConnectionString(connectionString), "Extended Properties");
    return ParseOdbcConnectionString(extended ? std::string_view(*extended) : connectionString);
}

std::optional<std::string> FindItem(const ConnectionItems& items, std::string_view key) {
    for (const auto& item : items) {
        if (SameName(item.Key, key))
            return item.Value;
    }
    return std::nullopt;
}

// FindItem gives the first match and FindLastItem the last, both comparing keys with SameName.
std::optional<std::string> FindLastItem(const ConnectionItems& items, std::string_view key) {
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (SameName(item->Key, key))
            return item->Value;
    }
    return std::nullopt;
}

std::string FormatOdbcConnectionString(const ConnectionItems& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ';';
        text += item.Key;
        text += '=';
        // DRIVER is braced even when its value would not need it. A '}' in a braced value is
        // doubled, which ReadBraced undoes: a}b is written as {a}}b}.
        if (NeedsBraces(item.Value) || SameName(item.Key, "DRIVER")) {
            text += '{';
            for (char c : item.Value) {
                text += c;
                if (c == '}')
                    text += '}';
            }
            text += '}';
        } else {
            text += item.Value;
        }
    }
    return text;
}

std::string SQLiteDatabaseFile(std::string_view connectionString) {
    // A blank string is rejected before parsing. The file checks are the same as the SQLite
    // translation's.
    if (Trim(connectionString).empty())
        throw DatabaseError(std::string(kEmptyString));
    return sqliteFile(ParseOleDbConnectionString(connectionString));
}

std::string TranslateToOdbc(std::string_view connectionString, const OdbcDriverLookup& lookup) {
    if (Trim(connectionString).empty())
        throw DatabaseError(std::string(kEmptyString));
    // Read by OLE DB rules first to find Provider and the login. Only a string without a provider
    // is read a second time by ODBC rules.
    const ConnectionItems items = ParseOleDbConnectionString(connectionString);
    const auto providerItem = FindItem(items, "Provider");
    const std::string provider(Trim(providerItem.value_or("")));
    // Without a provider the string is taken as ODBC, as the OLE DB layer does by default.
    if (!providerItem) {
        // Its values are ODBC's: "DRIVER={PostgreSQL Unicode}" names the driver without braces.
        const ConnectionItems plain = ParseOdbcConnectionString(connectionString);
        // Both readings are used: items gives the OLE DB login and Data Source, and plain gives
        // the ODBC values.
        return TranslateOdbc(items, &plain, lookup);
    }
    // An empty Provider or MSDASQL takes only Extended Properties as its ODBC part, or else the
    // Data Source as a DSN.
    if (provider.empty() || StartsWithUpper(provider, "MSDASQL"))
        return TranslateOdbc(items, nullptr, lookup);
    if (StartsWithUpper(provider, "SQLITE"))
        return TranslateSQLite(items, lookup);
    // Providers are matched by their upper-cased prefix, so a name with a version or other suffix
    // after SQLOLEDB, MSOLEDBSQL or SQLNCLI still goes to FreeTDS.
    if (StartsWithUpper(provider, "SQLOLEDB") || StartsWithUpper(provider, "MSOLEDBSQL") ||
        StartsWithUpper(provider, "SQLNCLI"))
        return TranslateSqlServer(provider, items, lookup);
    // Any other provider is an error, which names the provider only when the name is plain.
    throw DatabaseError(ProviderNotAvailable(provider));
}

}  // namespace vorlanex::db
