#include "db/OdbcColumn.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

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

DateTime fromOdbc(const SQL_DATE_STRUCT& value) {
    return DateTime{value.year, value.month, value.day, 0, 0, 0, 0};
}

DateTime fromOdbc(const SQL_TIMESTAMP_STRUCT& value) {
    return DateTime{value.year,
                    value.month,
                    value.day,
                    value.hour,
                    value.minute,
                    value.second,
                    static_cast<int>(value.fraction / 1000)};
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
    NotATimeOfDay = false;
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
            Date = fromOdbc(load<SQL_DATE_STRUCT>(data));
            return;
        case ValueKind::Time:
            // "hh:mm:ss[.fraction]"; a time the layer cannot read keeps its text, and never the
            // time of the row before.
            if (const auto value = ParseIsoDateTime(std::string_view(data, std::strlen(data)))) {
                Date = *value;
                Date.Year = 1899;
                Date.Month = 12;
                Date.Day = 30;
            } else {
                Date = DateTime{};
                NotATimeOfDay = true;
                SetText(std::string(data, std::strlen(data)));
            }
            return;
        case ValueKind::Timestamp:
            Date = fromOdbc(load<SQL_TIMESTAMP_STRUCT>(data));
            return;
        case ValueKind::Text:
        case ValueKind::Binary:
            Pending = false;
            return;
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
