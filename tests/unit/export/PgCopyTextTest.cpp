#include <gtest/gtest.h>

#include "export/PgCopyText.h"

namespace vorlanex {
namespace {

using C = CopyColumn;

struct Case {
    const char* row;
    std::vector<CopyColumn> columns;
    const char* line;  // nullptr: refused
};

// Each row is written as its line, or refused with nothing written.
template <size_t N>
void ExpectRows(const Case (&cases)[N], CopyLiterals literals) {
    for (const auto& c : cases) {
        std::string out = "kept";
        const bool taken = AppendCopyRow(c.row, c.columns, out, literals);
        if (c.line == nullptr) {
            EXPECT_FALSE(taken) << c.row;
            EXPECT_EQ(out, "kept") << c.row;
        } else {
            EXPECT_TRUE(taken) << c.row;
            EXPECT_EQ(out, std::string("kept") + c.line) << c.row;
        }
    }
}

TEST(AppendCopyRow, WritesWhatCopyReadsAsTheInsertWouldAndRefusesTheRest) {
    const Case cases[] = {
        {"(1, 'a''b', NULL)", {C::Number, C::Other, C::Other}, "1\ta'b\t\\N\n"},
        // Tabs, line breaks and backslashes of the values are escaped for COPY.
        {"('x\ty', E'a\\\\b\\r\\n', 'c\\d')",
         {C::Other, C::Other, C::Other},
         "x\\ty\ta\\\\b\\r\\n\tc\\\\d\n"},
        {"('\\x00ff'::bytea, True, -1.5e3)",
         {C::Bytea, C::Boolean, C::Number},
         "\\\\x00ff\tTrue\t-1.5e3\n"},
        // A quoted NULL is text.
        {"('', 'NULL', NULL)", {C::Other, C::Other, C::Other}, "\tNULL\t\\N\n"},
        // A number into text, a truth value into a number, a cast elsewhere than bytea.
        {"(1e5)", {C::Other}, nullptr},
        {"(True)", {C::Number}, nullptr},
        {"('a'::bytea)", {C::Other}, nullptr},
        // Signed zeros, expressions, escapes the program never writes, a wrong count of values.
        {"(-0.0)", {C::Number}, nullptr},
        {"(-0e5)", {C::Number}, nullptr},
        {"(char(13) || 'a')", {C::Other}, nullptr},
        {"('a' || 'b')", {C::Other}, nullptr},
        {"(E'\\t')", {C::Other}, nullptr},
        {"(1, 2)", {C::Number}, nullptr},
        {"(1)", {C::Number, C::Number}, nullptr},
        {"('open)", {C::Other}, nullptr},
    };
    ExpectRows(cases, CopyLiterals::PostgreSQL);
}

// MySQL's literals, for LOAD DATA, which reads COPY's text form.
TEST(AppendCopyRow, TakesMySqlLiteralsOnlyWhereLoadDataReadsThemAsTheInsertWould) {
    const Case cases[] = {
        // Backslash escapes the program writes, a tab, a quote, NULL.
        {"('a\\\\b\\r\\n\\0''	c', NULL)", {C::Other, C::Other}, "a\\\\b\\r\\n\\0'\\tc\t\\N\n"},
        // Numbers by the column's kind; truth values as 1 and 0 into integers.
        {"(7, 12.25, -1.5e3, True, False)",
         {C::Integer, C::Decimal, C::Number, C::Integer, C::Integer},
         "7\t12.25\t-1.5e3\t1\t0\n"},
        {"(12.5)", {C::Integer}, nullptr},
        {"(1e2)", {C::Integer}, nullptr},
        {"(1e2)", {C::Decimal}, nullptr},
        {"(1e5)", {C::Other}, nullptr},
        {"(-0.0)", {C::Number}, nullptr},
        {"(True)", {C::Decimal}, nullptr},
        // PostgreSQL's forms and escapes the program never writes.
        {"(E'a')", {C::Other}, nullptr},
        {"('\\x00'::bytea)", {C::Bytea}, nullptr},
        {"('a\\tb')", {C::Other}, nullptr},
        {"(X'00FF')", {C::Other}, nullptr},
    };
    ExpectRows(cases, CopyLiterals::MySql);
    EXPECT_EQ(LoadColumnOf("bigint"), C::Integer);
    EXPECT_EQ(LoadColumnOf("DECIMAL"), C::Decimal);
    EXPECT_EQ(LoadColumnOf("double"), C::Number);
    EXPECT_EQ(LoadColumnOf("year"), C::Other);
    EXPECT_EQ(LoadColumnOf("varchar"), C::Other);
}

using B = BinaryColumn;

std::string Hex(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

// COPY's binary form of a row: the count of fields, then each field's length and bytes, in the
// order of the network (what the server's receive functions read is checked against the server
// itself by the integration tests).
TEST(AppendBinaryRow, WritesEachFieldInTheServersOrder) {
    std::string out = "kept";
    ASSERT_TRUE(AppendBinaryRow(
        "(-2, 'a''\\b', NULL, True, -12.5, '2000-01-02', '2000-01-01 00:00:01.5', 0.5, "
        "'\\x0aFF'::bytea)",
        {B::Int4, B::Text, B::Int8, B::Boolean, B::Numeric, B::Date, B::Timestamp, B::Float8,
         B::Bytea},
        out));
    EXPECT_EQ(out.substr(0, 4), "kept");
    EXPECT_EQ(Hex(out.substr(4)),
              "0009"  // nine fields
              "00000004"
              "fffffffe"  // -2
              "00000004"
              "61275c62"  // the quote doubled, the backslash kept
              "ffffffff"  // NULL
              "00000001"
              "01"  // True
              "0000000c"
              "0002"
              "0000"
              "4000"
              "0001"
              "000c"
              "1388"  // -12.5: 12, 5000
              "00000004"
              "00000001"  // a day after 2000-01-01
              "00000008"
              "000000000016e360"  // 1.5 s
              "00000008"
              "3fe0000000000000"  // 0.5
              "00000002"
              "0aff");
}

// A value goes in the binary form only where that form is certain to be what the INSERT would
// store; anything else leaves the batch to the text form, with nothing written.
TEST(AppendBinaryRow, RefusesEveryValueItCannotWriteExactly) {
    const std::pair<const char*, BinaryColumn> refused[] = {
        // Numbers an integer column would round, convert or refuse.
        {"(1.5)", B::Int4},
        {"(1e2)", B::Int8},
        {"(+5)", B::Int4},
        {"(32768)", B::Int2},
        {"(2147483648)", B::Int4},
        {"(9223372036854775808)", B::Int8},
        {"(True)", B::Int4},
        // A numeric with an exponent; doubles out of range, below the normal ones, signed zeros.
        {"(1e5)", B::Numeric},
        {"('1e5')", B::Numeric},
        {"(1e400)", B::Float8},
        {"(1e-310)", B::Float8},
        {"(1e-400)", B::Float8},
        {"(-0.0)", B::Float8},
        {"('-0')", B::Float8},
        {"('NaN')", B::Float8},
        // A number or a truth value into text, a quoted truth value, a cast onto text.
        {"(12)", B::Text},
        {"(True)", B::Text},
        {"('t')", B::Boolean},
        {"('a'::bytea)", B::Text},
        // Dates that are not, or not in the one form the program writes.
        {"('2023-02-29')", B::Date},
        {"('0000-01-01')", B::Date},
        {"('2020-1-01')", B::Date},
        {"('2020-01-01 00:00:00')", B::Date},
        {"('2020-01-01 12:00')", B::Timestamp},
        {"('2020-01-01 24:00:00')", B::Timestamp},
        {"('2020-01-01T12:00:00')", B::Timestamp},
        {"('2020-01-01 12:00:00.1234567')", B::Timestamp},
        {"('2020-01-01 12:00:00.')", B::Timestamp},
        // bytea's escape form, hex with a digit short or a space.
        {"('\\001')", B::Bytea},
        {"('\\x0')", B::Bytea},
        {"('\\x0 a')", B::Bytea},
        // A type of no binary form, expressions, escapes the program never writes.
        {"('a')", B::None},
        {"('a' || 'b')", B::Text},
        {"(E'\\t')", B::Text},
        {"(1, 2)", B::Int4},
        {"('open)", B::Text},
    };
    for (const auto& [row, column] : refused) {
        std::string out = "kept";
        EXPECT_FALSE(AppendBinaryRow(row, {column}, out)) << row;
        EXPECT_EQ(out, "kept") << row;
    }
    EXPECT_EQ(BinaryColumnOf(1043), B::Text);  // varchar
    EXPECT_EQ(BinaryColumnOf(1184), B::None);  // timestamp with time zone
    EXPECT_EQ(BinaryColumnOf(700), B::None);   // real
}

TEST(CopyTargetOf, SplitsTheHeadIntoTableAndColumns) {
    const auto plain = CopyTargetOf("INSERT INTO items(id, name) VALUES ");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Table, "items");
    EXPECT_EQ(plain->Columns, "id, name");
    const auto quoted = CopyTargetOf("INSERT INTO \"order (lines)\"(id, \"unit price\") VALUES ");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->Table, "\"order (lines)\"");
    EXPECT_EQ(quoted->Columns, "id, \"unit price\"");
    EXPECT_FALSE(CopyTargetOf("INSERT INTO items VALUES "));
    EXPECT_FALSE(CopyTargetOf("UPDATE items(id) VALUES "));
}

TEST(CopyColumnOf, KnowsTheTypesWhoseUnquotedValuesCopyReadsAlike) {
    EXPECT_EQ(CopyColumnOf(23), C::Number);    // integer
    EXPECT_EQ(CopyColumnOf(1700), C::Number);  // numeric
    EXPECT_EQ(CopyColumnOf(701), C::Number);   // double precision
    EXPECT_EQ(CopyColumnOf(16), C::Boolean);
    EXPECT_EQ(CopyColumnOf(17), C::Bytea);
    EXPECT_EQ(CopyColumnOf(25), C::Other);   // text
    EXPECT_EQ(CopyColumnOf(790), C::Other);  // money
}

}  // namespace
}  // namespace vorlanex
