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

}  // namespace vorlanex
