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

// The PostgreSQL types whose binary form of COPY the program writes from an INSERT's literals.
// The server reads that form with less work than text (no number or date to parse), and the
// type's receive function holds a value to the column's length, precision and scale as the
// input function does.
enum class BinaryColumn : std::uint8_t {
    None,  // any other type: the rows go in the text form
    Int2,
    Int4,
    Int8,
    Numeric,
    Float8,
    Boolean,
    Text,  // text, varchar, char: the bytes themselves
    Bytea,
    Date,
    Timestamp,  // without time zone
};

BinaryColumn BinaryColumnOf(std::uint32_t typeOid) noexcept;

// The signature and header before the tuples of COPY's binary form, and the trailer after them.
void AppendBinaryHeader(std::string& out);
void AppendBinaryTrailer(std::string& out);

// Appends the INSERT row "(v1, v2, ...)" to out as one tuple of COPY's binary form. False, with
// out as it was, unless every value is one whose binary form is certain to be what the INSERT
// would store: NULL; True and False into a boolean; whole numbers into an integer column of
// their range; plain decimals into numeric; numbers into double precision whose value is finite
// and normal; quoted text into a text column; '\x...' hex into bytea; 'YYYY-MM-DD' into a date
// and with 'HH:MM:SS' and up to six digits of a second into a timestamp. Anything else goes in
// the text form, where the server's own functions read it.
bool AppendBinaryRow(std::string_view row, const std::vector<BinaryColumn>& columns,
                     std::string& out);

// The column kind of a MySQL column by its information_schema DATA_TYPE.
CopyColumn LoadColumnOf(std::string_view dataType) noexcept;

}  // namespace vorlanex
