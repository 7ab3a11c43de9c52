// The connection string readers on arbitrary text: the key readers, RemovePassword and
// ApplyLogin, in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "model/ConnectionString.h"
#include "model/NameCompare.h"

namespace {

using namespace vorlanex;

// The key reader's rule: the text right after the key's first occurrence, up to a ";" (or, for
// the keys that stop there, a character of code 0 to 32).
void checkKeyReader(const std::string& s, const std::string& key, const std::string& value,
                    bool stopsAtBlank) {
    const size_t at = s.find(key);
    if (at == std::string::npos) {
        FUZZ_CHECK(value.empty());
        return;
    }
    const size_t begin = at + key.size();
    FUZZ_CHECK(s.compare(begin, value.size(), value) == 0);
    const size_t end = begin + value.size();
    if (end < s.size()) {
        const auto c = static_cast<unsigned char>(s[end]);
        FUZZ_CHECK(c == ';' || (stopsAtBlank && c <= 32));
    }
    for (const char c : value)
        FUZZ_CHECK(c != ';' && (!stopsAtBlank || static_cast<unsigned char>(c) > 32));
}

// A password item at a key's place: a key ending in "Password", or "PWD" after a delimiter.
bool holdsPasswordKey(const std::string& text) {
    const std::string upper = UpperAZ(text);
    if (upper.find("PASSWORD=") != std::string::npos)
        return true;
    for (size_t at = upper.find("PWD="); at != std::string::npos; at = upper.find("PWD=", at + 1)) {
        const char before = at == 0 ? ';' : upper[at - 1];
        if (before == ';' || before == ' ' || before == '\t' || before == '"' || before == '\'' ||
            before == '{')
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string user = input.ConsumeRandomLengthString(32);
    const std::string password = input.ConsumeRandomLengthString(32);
    const std::string s = input.ConsumeRemainingBytesAsString();

    checkKeyReader(s, "Provider=", GetProvider(s), true);
    checkKeyReader(s, "Data Source=", GetDataSource(s), false);
    checkKeyReader(s, "User ID=", GetUserID(s), true);
    checkKeyReader(s, "Password=", GetPassword(s), true);

    // No password item is left, anything without one stays as it was, and a second pass
    // changes nothing.
    const std::string removed = RemovePassword(s);
    FUZZ_CHECK(!holdsPasswordKey(removed));
    if (!holdsPasswordKey(s))
        FUZZ_CHECK(removed == s);
    FUZZ_CHECK(RemovePassword(removed) == removed);

    // The typed login ends up in the string: the user ID where the readers find it, the
    // password appended when the string had none.
    const std::string login = ApplyLogin(s, user, password);
    if (GetUserID(s).empty()) {
        FUZZ_CHECK(login.compare(0, s.size(), s) == 0);
        FUZZ_CHECK(login.find(";User ID=" + user, s.size()) == s.size());
    }
    // Where the user's value runs on into the password key, as the readers take the string, a
    // new user ID replaces both; otherwise the string's own password stays as it was.
    // A typed user ID is taken as it is: one that holds a key of its own is left out here.
    const bool plainUser = user.find_first_of(";=") == std::string::npos;
    if (GetPassword(s).empty())
        FUZZ_CHECK(login.rfind(";Password=") != std::string::npos);
    else if (plainUser && GetUserID(s).find("Password=") == std::string::npos)
        FUZZ_CHECK(GetPassword(login) == GetPassword(s));
    FUZZ_CHECK(!holdsPasswordKey(RemovePassword(login)));
    return 0;
}
