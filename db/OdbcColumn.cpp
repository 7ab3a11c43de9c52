#include "db/OdbcColumn.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace vorlanex::db {

namespace {

template <typename T>
std::string shortestText(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The shortest text of a float that reads back as it. The largest float's (3.4028235e+38) is
// beyond the range a server checks a float column against when it reads the text as a double
// (MariaDB: 3.402823466e+38): written as that bound, it still reads back as the largest float.
std::string floatText(float value) {
    if (std::fabs(value) == std::numeric_limits<float>::max())
        return value < 0 ? "-3.402823466e+38" : "3.402823466e+38";
    return shortestText(value);
}

template <typename T>
T load(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The place where a zone ends a timestamp's text ("2024-01-31 08:00:00.25+05:30"), or npos.
// The value keeps the local time the text gives, as it always did.
size_t zoneStart(std::string_view text) {
    const size_t sign = text.find_last_of("+-");
    if (sign == std::string_view::npos || sign < 19)
        return std::string_view::npos;
    for (size_t i = sign + 1; i < text.size(); ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != ':')
            return std::string_view::npos;
    return sign;
}

std::string dateText(const DateTime& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
    return text;
}

std::string timeText(const DateTime& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", d.Hour, d.Minute, d.Second);
    std::string result = text;
    if (d.Microsecond != 0) {
        // The fraction without the zeros at its end: .5, .123, .000001.
        std::snprintf(text, sizeof text, ".%06d", d.Microsecond);
        std::string fraction = text;
        while (fraction.back() == '0')
            fraction.pop_back();
        result += fraction;
    }
    return result;
}

}  // namespace

void OdbcColumn::Decode(const char* data) {
    Pending = true;
    NotADateOrTime = false;
    switch (Kind) {
        case ValueKind::Double:
            Number = load<double>(data);
            return;
        case ValueKind::Real:
            Number = load<float>(data);
            return;
        case ValueKind::Bit:
            View = load<unsigned char>(data) ? kTrue : kFalse;
            Pending = false;
            return;
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::Timestamp:
            decodeDateText(std::string_view(data, std::strlen(data)));
            return;
        case ValueKind::Text:
        case ValueKind::Binary:
            Pending = false;
            return;
    }
}

// "yyyy-mm-dd", "hh:mm:ss[.fraction]" or both. A text the layer cannot read as its kind (MariaDB's
// 0000-00-00 and 100:00:00, PostgreSQL's infinity and 0044-03-15 BC) keeps its text, and never
// the value of the row before.
void OdbcColumn::decodeDateText(std::string_view text) {
    std::optional<DateTime> value = ParseIsoDateTime(text);
    if (!value && Kind == ValueKind::Timestamp) {
        if (const size_t zone = zoneStart(text); zone != std::string_view::npos)
            value = ParseIsoDateTime(text.substr(0, zone));
    }
    const bool wholeDate = text.size() >= 10 && text[4] == '-';
    if (!value || (Kind == ValueKind::Time) == wholeDate) {
        Date = DateTime{};
        NotADateOrTime = true;
        SetText(std::string(text));
        return;
    }
    Date = *value;
    if (Kind == ValueKind::Time) {
        Date.Year = 1899;
        Date.Month = 12;
        Date.Day = 30;
    }
}

// The text of numbers, dates and times is made on the first request only: the export reads
// dates through AsDateTime and never needs it.
std::string_view OdbcColumn::TextValue() const {
    if (!Pending)
        return View;
    switch (Kind) {
        case ValueKind::Double:
            Text = shortestText(Number);
            break;
        case ValueKind::Real:
            Text = floatText(static_cast<float>(Number));
            break;
        case ValueKind::Date:
            Text = dateText(Date);
            break;
        case ValueKind::Time:
            Text = timeText(Date);
            break;
        case ValueKind::Timestamp:
            Text = dateText(Date);
            Text += ' ';
            Text += timeText(Date);
            break;
        default:
            break;
    }
    View = Text;
    Pending = false;
    return View;
}

void OdbcColumn::SetText(std::string text) {
    Text = std::move(text);
    View = Text;
    Pending = false;
}

}  // namespace vorlanex::db
