#include "model/ConnectionString.h"

#include <algorithm>
#include <utility>

#include "model/NameCompare.h"

namespace vorlanex {

namespace {

enum class ValueEnd { AtBlank, AtSemicolon };

// The position of the value after the first occurrence of key, or npos.
size_t valueStart(std::string_view s, std::string_view key) {
    const size_t at = s.find(key);
    return at == std::string_view::npos ? at : at + key.size();
}

std::string readKey(std::string_view s, std::string_view key, ValueEnd rule) {
    size_t pos = valueStart(s, key);
    if (pos == std::string_view::npos || pos >= s.size())
        return {};
    const size_t begin = pos;
    while (pos < s.size()) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c == ';')
            break;
        if (rule == ValueEnd::AtBlank && c <= 32)
            break;
        ++pos;
    }
    return std::string(s.substr(begin, pos - begin));
}

// A typed password is free text: it is quoted when it holds what would otherwise end or reshape
// its item (";", quotes, braces) or blanks at its ends, which the connection string drops.
std::string loginValue(std::string_view value) {
    const bool plain = value.empty() || (value.find_first_of(";\"'{}") == std::string_view::npos &&
                                         static_cast<unsigned char>(value.front()) > 32 &&
                                         static_cast<unsigned char>(value.back()) > 32);
    if (plain)
        return std::string(value);
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string GetProvider(std::string_view s) {
    return readKey(s, "Provider=", ValueEnd::AtBlank);
}
std::string GetDataSource(std::string_view s) {
    return readKey(s, "Data Source=", ValueEnd::AtSemicolon);
}
std::string GetUserID(std::string_view s) {
    return readKey(s, "User ID=", ValueEnd::AtBlank);
}
std::string GetPassword(std::string_view s) {
    return readKey(s, "Password=", ValueEnd::AtBlank);
}

bool IsODBCConnection(std::string_view s) {
    return ContainsText(UpperAZ(GetProvider(s)), "MSDASQL");
}

bool IsDB2Connection(std::string_view s) {
    return ContainsText(s, "Provider=IBMDADB") || ContainsText(s, "DBALIAS=");
}

DatabaseEngine GetEngineFromProvider(std::string_view s) {
    const std::string provider = UpperAZ(GetProvider(s));
    if (ContainsText(provider, "MSDAORA"))
        return DatabaseEngine::Oracle;
    if (ContainsText(provider, "ORAOLEDB"))
        return DatabaseEngine::Oracle;
    if (ContainsText(provider, "SQLOLEDB"))
        return DatabaseEngine::MSSQLServer;
    if (ContainsText(provider, "MICROSOFT.JET"))
        return DatabaseEngine::Access;
    if (ContainsText(provider, "IBMDADB2"))
        return DatabaseEngine::DB2;
    // The embedded default, by the one rule the database layer opens it by too.
    if (IsSQLiteProvider(s))
        return DatabaseEngine::SQLite;
    return kDefaultEngine;
}

DatabaseEngine GetEngineFromDriverDescription(std::string_view description) {
    if (description == "Adaptive Server Enterprise")
        return DatabaseEngine::Sybase;
    for (size_t i = 0; i < EngineNames.size(); ++i) {
        if (ContainsText(description, EngineNames[i]))
            return EngineFromValue(static_cast<std::uint8_t>(i));
    }
    if (ContainsText(description, "PostgreSQL"))
        return DatabaseEngine::PostgreSQL;
    if (ContainsText(description, "MySQL") || ContainsText(description, "MariaDB"))
        return DatabaseEngine::MySQL;
    if (ContainsText(description, "SQLite"))
        return DatabaseEngine::SQLite;
    return kDefaultEngine;
}

namespace {

constexpr std::string_view kUserIdKey = "User ID=";

// Where an item "User ID=" with nothing after it starts (at the start or after a ";", in any
// letter case), or npos.
size_t emptyUserIdAt(std::string_view s) {
    const std::string upper = UpperAZ(s);
    for (size_t at = upper.find("USER ID="); at != std::string::npos;
         at = upper.find("USER ID=", at + 1)) {
        const size_t end = at + kUserIdKey.size();
        if ((at == 0 || s[at - 1] == ';') && (end == s.size() || s[end] == ';'))
            return at;
    }
    return std::string::npos;
}

}  // namespace

std::string ApplyLogin(std::string_view s, std::string_view userID, std::string_view password) {
    std::string result(s);
    const std::string old = GetUserID(s);
    if (const size_t empty = emptyUserIdAt(s); old.empty() && empty != std::string::npos) {
        // An empty "User ID=" item (a template saved after a login without a user) takes the
        // user in its place: open and save again, and the string stays as it was.
        result.insert(empty + kUserIdKey.size(), userID);
    } else if (old.empty()) {
        result += ";User ID=";
        result += userID;
    } else if (old != userID) {
        // The user ID item the readers found, not an earlier text that only matches it without
        // regard to case, such as part of a password.
        const std::string_view key = "User ID=";
        const size_t at = s.find(key);
        result.replace(at, key.size() + old.size(), std::string(key) + std::string(userID));
    }
    if (GetPassword(s).empty()) {
        result += ";Password=";
        result += loginValue(password);
    }
    return result;
}

namespace {

// Where a key that a driver reads as a password starts: "Password" or "PWD" in any letter case,
// at the start of an item, with blanks before the "=" too ("Pwd =x" logs in as "PWD=x" does).
size_t passwordKeyAt(std::string_view item, size_t from = 0) {
    const std::string upper = UpperAZ(item);
    size_t found = std::string::npos;
    for (const std::string_view key : {std::string_view("PASSWORD"), std::string_view("PWD")}) {
        for (size_t at = upper.find(key, from); at != std::string::npos && at < found;
             at = upper.find(key, at + 1)) {
            const char before = at == 0 ? ';' : upper[at - 1];
            const bool starts = before == ';' || before == ' ' || before == '\t' || before == '"' ||
                                before == '\'' || before == '{';
            size_t after = at + key.size();
            while (after < upper.size() && (upper[after] == ' ' || upper[after] == '\t'))
                ++after;
            if (starts && after < upper.size() && upper[after] == '=') {
                found = at;
                break;
            }
        }
    }
    return found;
}

}  // namespace

bool IsSQLiteProvider(std::string_view s) {
    // "SQLite", "SQLite3", "SQLite.1" and the like, in any letter case.
    return UpperAZ(TrimControl(GetProvider(s))).rfind("SQLITE", 0) == 0;
}

std::string RemovePassword(std::string_view s) {
    // Every password item goes, not just the first: after ApplyLogin a string can carry an empty
    // provider-specific password key in front of the real one. Items are cut at the ";" that
    // separate them, never at one inside quotes or braces, so a quoted value such as the ODBC
    // string of "Extended Properties" keeps its quotes and loses only its own password items.
    std::string result;
    bool first = true;
    size_t pos = 0;
    for (;;) {
        const size_t begin = pos;
        size_t quoteBegin = std::string_view::npos, quoteEnd = std::string_view::npos;
        size_t equals = s.find('=', pos);
        while (equals != std::string_view::npos && equals + 1 < s.size() && s[equals + 1] == '=')
            equals = s.find('=', equals + 2);
        const size_t semicolon = s.find(';', pos);
        if (equals != std::string_view::npos &&
            (semicolon == std::string_view::npos || equals < semicolon)) {
            pos = equals + 1;
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
                ++pos;
            if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
                const char quote = s[pos];
                quoteBegin = pos + 1;
                for (++pos; pos < s.size(); ++pos) {
                    if (s[pos] != quote)
                        continue;
                    if (pos + 1 < s.size() && s[pos + 1] == quote) {
                        ++pos;
                        continue;
                    }
                    break;
                }
                quoteEnd = pos;
            }
        }
        int braces = 0;
        while (pos < s.size() && (s[pos] != ';' || braces > 0)) {
            if (s[pos] == '{')
                ++braces;
            else if (s[pos] == '}' && braces > 0)
                --braces;
            ++pos;
        }
        std::string item(s.substr(begin, pos - begin));
        const size_t password = passwordKeyAt(item);
        bool keep = password == std::string::npos;
        if (!keep && quoteBegin != std::string_view::npos && password >= quoteBegin - begin &&
            passwordKeyAt(item, quoteEnd - begin) == std::string::npos) {
            // Only the quoted value holds a password: remove it there.
            const size_t innerBegin = quoteBegin - begin;
            const size_t innerLength = std::min(quoteEnd, pos) - quoteBegin;
            item.replace(innerBegin, innerLength,
                         RemovePassword(std::string_view(item).substr(innerBegin, innerLength)));
            keep = true;
        }
        if (keep) {
            if (!first)
                result += ';';
            result += item;
            first = false;
        }
        if (pos >= s.size())
            break;
        ++pos;
    }
    return result;
}

std::string StoredConnectionString(std::string_view connectionString) {
    // Until nothing more goes: a removal never makes a new password item, but it costs nothing
    // to be sure.
    std::string result(connectionString);
    for (std::string next = RemovePassword(result); next != result; next = RemovePassword(result))
        result = std::move(next);
    return result;
}

}  // namespace vorlanex
