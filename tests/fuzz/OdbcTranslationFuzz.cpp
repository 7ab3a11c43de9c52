// The OLE DB and ODBC connection string parsers and the translation between them, in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "db/Database.h"
#include "db/OdbcConnectionString.h"
#include "model/ConnectionString.h"

namespace {

using namespace vorlanex;

bool sameItems(const db::ConnectionItems& a, const db::ConnectionItems& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Key != b[i].Key || a[i].Value != b[i].Value)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool installed = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    // Items written out as ODBC text read back as the same items.
    try {
        const auto items = db::ParseOdbcConnectionString(text);
        const std::string formatted = db::FormatOdbcConnectionString(items);
        FUZZ_CHECK(sameItems(db::ParseOdbcConnectionString(formatted), items));
    } catch (const db::DatabaseError&) {
        // a clear refusal of a broken string is the expected answer
    }
    try {
        db::ParseOleDbConnectionString(text);
    } catch (const db::DatabaseError&) {
    }

    // Whatever the translation makes of a string is an ODBC string that parses, and it never
    // repeats the string in a refusal: the string may hold a password.
    db::OdbcDriverLookup lookup;
    lookup.DriverInstalled = [installed](std::string_view) { return installed; };
    lookup.DriverOfDataSource = [](std::string_view name) {
        return name.empty() ? std::string() : std::string("PostgreSQL Unicode");
    };
    try {
        const std::string odbc = db::TranslateToOdbc(text, lookup);
        db::ParseOdbcConnectionString(odbc);
    } catch (const db::DatabaseError& error) {
        std::string message = error.what();
        // A provider name or a file the message names in quotes is echoed as given; where it
        // holds no password of its own, its closing quote next to its last characters could
        // only make up a password by chance ("~" + "\"" for a password of ~").
        try {
            const auto items = db::ParseOleDbConnectionString(text);
            for (const char* key : {"Provider", "Data Source"}) {
                const std::string value = db::FindItem(items, key).value_or("");
                std::string_view trimmed = value;
                while (!trimmed.empty() &&
                       std::string_view(" \t\r\n").find(trimmed.front()) != std::string_view::npos)
                    trimmed.remove_prefix(1);
                while (!trimmed.empty() &&
                       std::string_view(" \t\r\n").find(trimmed.back()) != std::string_view::npos)
                    trimmed.remove_suffix(1);
                const std::string quoted = "\"" + std::string(trimmed) + "\"";
                const std::string password = GetPassword(text);
                if (value.find(password) != std::string::npos)
                    continue;
                for (size_t at = message.find(quoted); at != std::string::npos;
                     at = message.find(quoted))
                    message.erase(at, quoted.size());
            }
        } catch (const db::DatabaseError&) {
        }
        // A password item of its own (not text that runs on inside another item's value) never
        // reaches the message.
        const std::string password = GetPassword(text);
        // A "~" appears in no message of the program's own, so a password with one cannot be
        // found there by chance.
        const size_t item = text.find(";Password=" + password);
        if (password.find('~') != std::string::npos && item != std::string::npos &&
            text.find(password) == item + 10 &&
            text.find(password, item + 10 + password.size()) == std::string::npos)
            FUZZ_CHECK(message.find(password) == std::string::npos);
    }
    return 0;
}
