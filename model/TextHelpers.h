#pragma once

#include <string>
#include <string_view>

namespace vorlanex {

// The line end of every text file the program writes: scripts, the error log, INI files.
inline constexpr std::string_view kLineEnd = "\r\n";

// A message from a pattern with one "%" standing for the value.
inline std::string FillPattern(std::string_view pattern, std::string_view value) {
    std::string text(pattern);
    const size_t at = text.find('%');
    if (at != std::string::npos)
        text.replace(at, 1, value);
    return text;
}

// The value of a hexadecimal digit, either case, or -1.
constexpr int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends the bytes the hex digits stand for (two digits a byte); false, with out as it may have
// grown, for an odd count or a character that is no digit.
inline bool AppendHexBytes(std::string_view digits, std::string& out) {
    if (digits.size() % 2 != 0)
        return false;
    out.reserve(out.size() + digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigitValue(digits[i]);
        const int low = HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace vorlanex
