#pragma once

#include <string>
#include <string_view>

#include "db/OdbcTypes.h"
#include "model/DateTime.h"
#include "model/TypeCatalogue.h"

namespace vorlanex::db {

inline constexpr std::string_view kTrue = "True";
inline constexpr std::string_view kFalse = "False";

// One result column with the value of the current row.
struct OdbcColumn {
    std::string Name;
    SQLSMALLINT SqlType = 0;
    SQLULEN Size = 0;
    std::int32_t AdoType = 0;
    FieldType Type = FieldType::Unknown;
    ValueKind Kind = ValueKind::Text;
    // Where SQLFetch leaves the value of a bound column: Width bytes at Offset of the row buffer.
    bool Bound = false;
    size_t Offset = 0;
    SQLLEN Width = 0;
    // The current value. Numbers, dates and times keep their value and are turned into text
    // only when asked for (Pending); View is the text, in the row buffer or in Text.
    bool Null = true;
    mutable bool Pending = false;
    mutable std::string_view View;
    mutable std::string Text;
    double Number = 0;
    DateTime Date;
    // A date or time the layer cannot read as a calendar date or a time of day (MariaDB's
    // 100:00:00, -05:00:00, 24:00:00 and 0000-00-00, PostgreSQL's infinity and BC dates): Date
    // holds nothing of it, the text holds it exactly.
    bool NotADateOrTime = false;

    // Takes a fixed-width value of the column's kind from the bytes the driver wrote.
    void Decode(const char* data);
    // The value as text: numbers plainly and exactly, booleans True or False, dates
    // "yyyy-mm-dd", times "hh:nn:ss" (with milliseconds when there are any).
    std::string_view TextValue() const;
    void SetText(std::string text);

private:
    void decodeDateText(std::string_view text);
};

}  // namespace vorlanex::db
