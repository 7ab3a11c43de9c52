#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vorlanex::db {

// The ADO data type code for an ODBC SQL type; 0 for types without one.
std::int32_t AdoTypeFromOdbc(SQLSMALLINT sqlType, bool isUnsigned) noexcept;

bool IsCharacterType(SQLSMALLINT sqlType) noexcept;

// How the layer reads a column's values: as bytes (text, binary) or as a fixed-width C value.
enum class ValueKind { Text, Binary, Double, Real, Bit, Date, Time, Timestamp };

ValueKind ValueKindOf(SQLSMALLINT sqlType) noexcept;

// The C type a value of that kind is fetched as, and its width in bytes (0 for the kinds whose
// width depends on the column).
struct ValueKindInfo {
    SQLSMALLINT CType;
    SQLLEN Width;
};
const ValueKindInfo& InfoOf(ValueKind kind) noexcept;

inline bool IsFixedWidth(ValueKind kind) noexcept {
    return kind != ValueKind::Text && kind != ValueKind::Binary;
}

}  // namespace vorlanex::db
