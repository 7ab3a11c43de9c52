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
