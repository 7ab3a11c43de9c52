/*
 * Formats and parses the program's date-time values. DateTimePattern compiles a pattern once into
 * tokens plus one shared literal buffer, and AppendTo then walks the tokens for each value.
 * FormatDateTime compiles a pattern on every call. ParseIsoDateTime reads fixed ISO layouts.
 * ParseLocaleDateTime reads numbers split by the locale's separators, orders them by its short
 * date format, and then takes an optional time with am/pm.
 */
#include "model/DateTime.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <vector>

#include "model/LocaleFormats.h"

namespace vorlanex {

DateTime DateTime::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r gives local time with tm_year counted from 1900 and tm_mon from 0, hence the
    // offsets below.
    localtime_r(&seconds, &local);
    DateTime value;
    value.Year = local.tm_year + 1900;
    value.Month = local.tm_mon + 1;
    value.Day = local.tm_mday;
    value.Hour = local.tm_hour;
    value.Minute = local.tm_min;
    value.Second = local.tm_sec;
    // The sub-second part comes from the same instant as the whole seconds, so both fields
    // describe one moment.
    value.Microsecond =
        static_cast<int>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000);
    return value;
}

namespace {

// word must be lowercase, since only text is lowered, and pos must not exceed text.size() or the
// subtraction wraps.
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
    if (text.size() - pos < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) != word[i])
            return false;
    }
    return true;
}

// Digits are collected least significant first and emitted in reverse; zero padding goes after the
// sign, so -5 with width 2 gives "-05". The unsigned negation also covers the most negative int.
void appendNumber(std::string& out, int value, int width) {
    char digits[16];
    int count = 0;
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out += '-';
    for (int i = count; i < width; ++i)
        out += '0';
    while (count > 0)
        out += digits[--count];
}

// Counts how many characters from pos equal text[pos] ignoring case: "YYyy-" at 0 gives 4. pos
// must be inside text.
size_t runLength(std::string_view text, size_t pos) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
    size_t n = 0;
    while (pos + n < text.size() && std::tolower(static_cast<unsigned char>(text[pos + n])) == c)
        ++n;
    return n;
}

}  // namespace

DateTimePattern::DateTimePattern(std::string_view pattern, char dateSeparator, char timeSeparator) {
    // The whole pattern is scanned first, so an am/pm placed after the hour still switches hours
    // to 12-hour form.
    for (size_t at = 0; at < pattern.size() && !m_twelveHour; ++at)
        m_twelveHour = startsWithNoCase(pattern, at, "am/pm");
    auto add = [&](Token::Kind kind, size_t width) {
        m_tokens.push_back({kind, static_cast<unsigned char>(width), 0, 0});
    };
    // Adjacent literal pieces merge into one token whose Start and Length index m_literals.
    auto literal = [&](std::string_view text) {
        if (!m_tokens.empty() && m_tokens.back().What == Token::Literal) {
            m_tokens.back().Length =
                static_cast<unsigned short>(m_tokens.back().Length + text.size());
        } else {
            m_tokens.push_back({Token::Literal, 0, static_cast<unsigned short>(m_literals.size()),
                                static_cast<unsigned short>(text.size())});
        }
        m_literals.append(text);
    };
    size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A quoted run is copied verbatim; an unclosed quote runs to the end of the pattern.
        if (c == '\'' || c == '"') {
            const size_t close = pattern.find(c, pos + 1);
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            literal(pattern.substr(pos + 1, end - pos - 1));
            pos = end == pattern.size() ? end : end + 1;
            continue;
        }
        if (lower == 'a' && startsWithNoCase(pattern, pos, "am/pm")) {
            // Width is reused as a case flag: only the first letter counts, so "Am/pm" prints "AM"
            // and "am/pm" prints "am".
            add(Token::AmPm, c == 'A' ? 1 : 0);
            pos += 5;
            continue;
        }
        if (c == '/' || c == ':') {
            // The locale's separators are fixed into the literals here, not when formatting.
            const char separator = c == '/' ? dateSeparator : timeSeparator;
            literal(std::string_view(&separator, 1));
            ++pos;
            continue;
        }
        const size_t n = runLength(pattern, pos);
        switch (lower) {
            case 'y':
                // Three or more y's give a four-digit year, so "yyy" prints like "yyyy"; one or
                // two print the year modulo 100.
                if (n >= 3)
                    add(Token::Year, 4);
                else
                    add(Token::ShortYear, 2);
                break;
            case 'm':
                // m is always the month; minutes are n.
                add(Token::Month, n >= 2 ? 2 : 1);
                break;
            case 'd':
                add(Token::Day, n >= 2 ? 2 : 1);
                break;
            case 'h':
                add(Token::Hour, n >= 2 ? 2 : 1);
                break;
            case 'n':
                add(Token::Minute, n >= 2 ? 2 : 1);
                break;
            case 's':
                add(Token::Second, n >= 2 ? 2 : 1);
                break;
            case 'z':
                add(Token::Millisecond, n >= 3 ? 3 : 1);
                break;
            // Any other run is copied as a literal in one piece, e.g. "-" or "T".
            default:
                literal(pattern.substr(pos, n));
                break;
        }
        // The whole run is consumed, so "mmmm" is a single two-digit month token.
        pos += n;
    }
}

// Appends to out without clearing it.
void DateTimePattern::AppendTo(std::string& out, const DateTime& value) const {
    for (const Token& token : m_tokens) {
        switch (token.What) {
            case Token::Year:
                appendNumber(out, value.Year, token.Width);
                break;
            case Token::ShortYear:
                appendNumber(out, value.Year % 100, token.Width);
                break;
            case Token::Month:
                appendNumber(out, value.Month, token.Width);
                break;
            case Token::Day:
                appendNumber(out, value.Day, token.Width);
                break;
            case Token::Hour: {
                int hour = value.Hour;
                if (m_twelveHour) {
                    // 0 becomes 12, 13 becomes 1, and 12 stays 12.
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                appendNumber(out, hour, token.Width);
                break;
            }
            case Token::Minute:
                appendNumber(out, value.Minute, token.Width);
                break;
            case Token::Second:
                appendNumber(out, value.Second, token.Width);
                break;
            case Token::Millisecond:
                // With "zzz" 7 ms prints "007"; with one z it prints "7".
                appendNumber(out, value.Microsecond / 1000, token.Width);
                break;
            case Token::AmPm:
                out += value.Hour < 12 ? (token.Width ? "AM" : "am") : (token.Width ? "PM" : "pm");
                break;
            case Token::Literal:
                out.append(m_literals, token.Start, token.Length);
                break;
        }
    }
}

std::string DateTimePattern::Format(const DateTime& value) const {
    std::string out;
    // The reserve is only an estimate: the literals plus two characters per token and some slack.
    out.reserve(m_literals.size() + 2 * m_tokens.size() + 8);
    AppendTo(out, value);
    return out;
}

std::string FormatDateTime(std::string_view pattern, const DateTime& value,
                           const LocaleFormats& locale) {
    // The pattern is compiled again for each call; for many values, keep a DateTimePattern.
    return DateTimePattern(pattern, locale.DateSeparator, locale.TimeSeparator).Format(value);
}

// Reads "yyyy-mm-dd", "hh:mm[:ss[.fraction]]" or both joined by a blank or "T" as a date and
// time; nothing when the text is neither.
std::optional<DateTime> ParseIsoDateTime(std::string_view text) {
    DateTime value;
    // Reads exactly digits decimal digits, so "2024-3-07" fails at the month.
    auto number = [&](size_t& pos, size_t digits, int& out) {
        if (pos + digits > text.size())
            return false;
        int result = 0;
        for (size_t i = 0; i < digits; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9')
                return false;
            result = result * 10 + (c - '0');
        }
        out = result;
        pos += digits;
        return true;
    };
    auto expect = [&](size_t& pos, char c) { return pos < text.size() && text[pos++] == c; };
    size_t pos = 0;
    // Only text of ten or more characters with '-' at index 4 has a date part; anything else, e.g.
    // "14:05", is read as a time alone.
    if (text.size() >= 10 && text[4] == '-') {
        if (!number(pos, 4, value.Year) || !expect(pos, '-') || !number(pos, 2, value.Month) ||
            !expect(pos, '-') || !number(pos, 2, value.Day))
            return std::nullopt;
        if (value.Month < 1 || value.Month > 12 || value.Day < 1 || value.Day > 31)
            return std::nullopt;
        // A date alone returns with the time fields as DateTime initialises them.
        if (pos == text.size())
            return value;
        if (text[pos] != ' ' && text[pos] != 'T')
            return std::nullopt;
        ++pos;
    }
    if (!number(pos, 2, value.Hour) || !expect(pos, ':') || !number(pos, 2, value.Minute))
        return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!number(pos, 2, value.Second))
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int micro = 0;
            size_t digits = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // At most six fraction digits count; more are read and dropped, fewer are scaled
                // up: ".5" gives 500000 and ".1234567" gives 123456.
                if (digits < 6)
                    micro = micro * 10 + (text[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0)
                return std::nullopt;
            for (size_t i = digits; i < 6; ++i)
                micro *= 10;
            value.Microsecond = micro;
        }
    }
    // A second of 60 is accepted here, whereas ParseLocaleDateTime stops at 59.
    if (pos != text.size() || value.Hour > 23 || value.Minute > 59 || value.Second > 60)
        return std::nullopt;
    return value;
}

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first of m, d or y in the format decides the order: "dd.MM.yyyy" gives DMY. A format with
// none of them gives MDY.
DateOrder orderOf(const std::string& format) {
    for (char c : format) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == 'm')
            return DateOrder::MDY;
        if (lower == 'd')
            return DateOrder::DMY;
        if (lower == 'y')
            return DateOrder::YMD;
    }
    return DateOrder::MDY;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12; the caller's range check runs first through short-circuit evaluation.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

struct Scanner {
    std::string_view text;
    size_t pos = 0;
    // Only plain spaces are skipped, not tabs.
    void skipBlanks() {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    bool number(int& value, int& digits) {
        skipBlanks();
        digits = 0;
        value = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            // A tenth digit fails the parse, which keeps value within int.
            if (digits >= 9)
                return false;
            value = value * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        return digits > 0;
    }
    bool separator(char sep) {
        skipBlanks();
        if (pos < text.size() && text[pos] == sep) {
            ++pos;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipBlanks();
        return pos >= text.size();
    }
};

}  // namespace

std::optional<DateTime> ParseLocaleDateTime(std::string_view text, const LocaleFormats& locale) {
    Scanner scan{text};
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    // Up to three numbers; a missing date separator ends the date and leaves the rest for the
    // time.
    for (; count < 3; ++count) {
        if (count > 0 && !scan.separator(locale.DateSeparator))
            break;
        if (!scan.number(parts[count], digits[count]))
            return std::nullopt;
    }
    if (count < 2)
        return std::nullopt;

    DateTime result;
    result.Hour = result.Minute = result.Second = result.Microsecond = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int yearDigits = 4;
    DateOrder order = orderOf(locale.ShortDateFormat);
    // A first number of three or more digits forces year first: "2024/3/7" under an MDY locale
    // reads as 7 March 2024.
    if (count == 3 && digits[0] >= 3)
        order = DateOrder::YMD;  // an ISO-style year first
    // With two parts, MDY and YMD both read month then day; DMY reads "7/3" as 7 March of the
    // current year.
    if (count == 2) {
        // Day and month only: the current year.
        year = DateTime::Now().Year;
        if (order == DateOrder::DMY) {
            day = parts[0];
            month = parts[1];
        } else if (order == DateOrder::YMD) {
            month = parts[0];
            day = parts[1];
        } else {
            month = parts[0];
            day = parts[1];
        }
    } else {
        switch (order) {
            case DateOrder::MDY:
                month = parts[0], day = parts[1], year = parts[2], yearDigits = digits[2];
                break;
            case DateOrder::DMY:
                day = parts[0], month = parts[1], year = parts[2], yearDigits = digits[2];
                break;
            case DateOrder::YMD:
                year = parts[0], month = parts[1], day = parts[2], yearDigits = digits[0];
                break;
        }
        // Years of one or two digits pivot at 50: "49" gives 2049, "50" gives 1950, "5" gives
        // 2005.
        if (yearDigits <= 2)
            year += year < 50 ? 2000 : 1900;
    }
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return std::nullopt;
    result.Year = year;
    result.Month = month;
    result.Day = day;

    // The time is an hour, then an optional minute and second, each after the locale's time
    // separator.
    if (!scan.atEnd()) {
        int hour = 0;
        int minute = 0;
        int second = 0;
        int n = 0;
        if (!scan.number(hour, n))
            return std::nullopt;
        if (scan.separator(locale.TimeSeparator)) {
            if (!scan.number(minute, n))
                return std::nullopt;
            if (scan.separator(locale.TimeSeparator) && !scan.number(second, n))
                return std::nullopt;
        }
        scan.skipBlanks();
        // After blanks, the rest must be exactly "am" or "pm" in any case; "a.m." fails.
        std::string_view rest = text.substr(scan.pos);
        if (!rest.empty()) {
            const bool am = startsWithNoCase(rest, 0, "am");
            const bool pm = startsWithNoCase(rest, 0, "pm");
            if ((!am && !pm) || rest.size() != 2)
                return std::nullopt;
            // With am/pm the hour must be 1 to 12: 12 am gives 0, 1 pm gives 13 and 12 pm stays
            // 12.
            if (hour < 1 || hour > 12)
                return std::nullopt;
            if (am && hour == 12)
                hour = 0;
            if (pm && hour != 12)
                hour += 12;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        result.Hour = hour;
        result.Minute = minute;
        result.Second = second;
    }
    return result;
}

}  // namespace vorlanex
