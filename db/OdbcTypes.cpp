#include "db/OdbcTypes.h"

#include <array>
#include <cstddef>

namespace vorlanex::db {

std::int32_t AdoTypeFromOdbc(SQLSMALLINT sqlType, bool isUnsigned) noexcept {
    switch (sqlType) {
        case SQL_CHAR:
            return 129;
        case SQL_VARCHAR:
            return 200;
        case SQL_LONGVARCHAR:
            return 201;
        case SQL_WCHAR:
            return 130;
        case SQL_WVARCHAR:
            return 202;
        case SQL_WLONGVARCHAR:
            return 203;
        case SQL_SMALLINT:
            return isUnsigned ? 18 : 2;
        case SQL_TINYINT:
            return isUnsigned ? 17 : 16;
        case SQL_INTEGER:
            return isUnsigned ? 19 : 3;
        case SQL_BIGINT:
            return isUnsigned ? 21 : 20;
        case SQL_BIT:
            return 11;
        case SQL_REAL:
            return 4;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return 5;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return 131;
        // Older drivers still report the ODBC 2 date and time codes.
        case SQL_DATE:
        case SQL_TYPE_DATE:
            return 133;
        case SQL_TIME:
        case SQL_TYPE_TIME:
            return 134;
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            return 135;
        case SQL_BINARY:
            return 128;
        case SQL_VARBINARY:
            return 204;
        case SQL_LONGVARBINARY:
            return 205;
        case SQL_GUID:
            return 72;
        default:
            return 0;
    }
}

bool IsCharacterType(SQLSMALLINT sqlType) noexcept {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

ValueKind ValueKindOf(SQLSMALLINT sqlType) noexcept {
    switch (sqlType) {
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ValueKind::Binary;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ValueKind::Double;
        case SQL_REAL:
            return ValueKind::Real;
        case SQL_BIT:
            return ValueKind::Bit;
        case SQL_DATE:
        case SQL_TYPE_DATE:
            return ValueKind::Date;
        case SQL_TIME:
        case SQL_TYPE_TIME:
            return ValueKind::Time;
        case SQL_TIMESTAMP:
        case SQL_TYPE_TIMESTAMP:
            return ValueKind::Timestamp;
        default:
            // Decimals among them: the driver's exact text.
            return ValueKind::Text;
    }
}

const ValueKindInfo& InfoOf(ValueKind kind) noexcept {
    // In the order of ValueKind.
    static constexpr std::array<ValueKindInfo, 8> kInfo = {{
        {SQL_C_CHAR, 0},
        {SQL_C_BINARY, 0},
        {SQL_C_DOUBLE, sizeof(double)},
        {SQL_C_FLOAT, sizeof(float)},
        {SQL_C_BIT, sizeof(unsigned char)},
        // Dates, times and timestamps as text: the C struct of a time has no fraction of a
        // second, and the drivers give no struct for what is not a calendar date (MariaDB's
        // 0000-00-00 arrives as NULL, PostgreSQL's infinity as the day of the run).
        {SQL_C_CHAR, 64},
        {SQL_C_CHAR, 32},
        {SQL_C_CHAR, 64},
    }};
    return kInfo[static_cast<std::size_t>(kind)];
}

}  // namespace vorlanex::db
