#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlanex {

// How a PostgreSQL column takes a value written without quotes in an INSERT: COPY reads every
// value with the column type's input function, as the INSERT reads a quoted literal, but an
// unquoted number or truth value is typed first and then converted. Only where both ways give
// the same value may such a value go by COPY.
enum class CopyColumn : std::uint8_t {
    Other,    // only quoted literals and NULL
    Number,   // smallint, integer, bigint, numeric, real, double precision: numbers too
    Boolean,  // True and False too
    Bytea,    // a literal cast to bytea too
    Integer,  // MySQL integers: whole numbers, and True and False as 1 and 0
    Decimal,  // MySQL exact decimals: numbers without an exponent
};

// Whose literals a row holds. MySQL's LOAD DATA reads the same text form as COPY (tabs, \N for
// NULL, backslash escapes), and a text field as the INSERT reads a quoted literal.
enum class CopyLiterals : std::uint8_t { PostgreSQL, MySql };

CopyColumn CopyColumnOf(std::uint32_t typeOid) noexcept;

// The table and the column list of an INSERT head "INSERT INTO name(a, b) VALUES ".
struct CopyTarget {
    std::string Table;
    std::string Columns;
};
std::optional<CopyTarget> CopyTargetOf(std::string_view head);

// Appends the INSERT row "(v1, v2, ...)" to out as one line of COPY's text form. False, with out
// as it was, when a value is not one that COPY takes exactly as the INSERT would: an
// expression, a number into a column that would convert it, an escape the program never writes.
// MySQL's literals are quoted with backslash escapes (\\, \r, \n, \0); its numbers go only into
// Number (floating point), Integer and Decimal columns, each in the forms that column reads
// alike from a literal and from text.
bool AppendCopyRow(std::string_view row, const std::vector<CopyColumn>& columns, std::string& out,
                   CopyLiterals literals = CopyLiterals::PostgreSQL);

// The column kind of a MySQL column by its information_schema DATA_TYPE.
CopyColumn LoadColumnOf(std::string_view dataType) noexcept;

}  // namespace vorlanex
