#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlanex {

struct LocaleFormats;

// A local date and time as the database layer and the clock deliver it. The default is the base
// date of the date-time representation, 1899-12-30 00:00:00.
struct DateTime {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    // The fraction of the second, 0 to 999999.
    int Microsecond = 0;

    static DateTime Now();
    bool operator==(const DateTime&) const = default;
};

// A date and time pattern read once and applied to many values. Pattern letters: yyyy, yy,
// mm, m (month), dd, d, hh, h, nn, n, ss, s, zzz, am/pm and AM/PM (which turn h into a 12-hour
// clock). "/" becomes the given date separator and ":" the time separator; text in single or
// double quotes is copied as it is.
class DateTimePattern {
public:
    DateTimePattern() = default;
    DateTimePattern(std::string_view pattern, char dateSeparator, char timeSeparator);

    // Appends the value's text; allocates nothing beyond the text itself.
    void AppendTo(std::string& out, const DateTime& value) const;
    std::string Format(const DateTime& value) const;

private:
    struct Token {
        enum Kind : unsigned char {
            Year,
            ShortYear,
            Month,
            Day,
            Hour,
            Minute,
            Second,
            Millisecond,
            AmPm,
            Literal
        };
        Kind What;
        unsigned char Width;   // digits; for AmPm 1 when upper case
        unsigned short Start;  // a literal's place in m_literals
        unsigned short Length;
    };
    std::vector<Token> m_tokens;
    std::string m_literals;
    bool m_twelveHour = false;
};

// The pattern applied once, with the locale's separators.
std::string FormatDateTime(std::string_view pattern, const DateTime& value,
                           const LocaleFormats& locale);

// Reads the ISO forms databases write: "yyyy-mm-dd", "hh:nn[:ss[.fraction]]" or both joined by a
// blank or "T"; the fraction is kept to microseconds. Nothing when the text is none of them.
std::optional<DateTime> ParseIsoDateTime(std::string_view text);

// Reads a date with an optional time in the locale's short date order. Years of one or two
// digits fall into 1950 to 2049. Returns nothing when the text is not a valid date and time.
std::optional<DateTime> ParseLocaleDateTime(std::string_view text, const LocaleFormats& locale);

}  // namespace vorlanex
