/*
 * Tests ReadSqliteRow, which reads a parenthesized row of SQL literals into bound values. Each
 * case pairs a row text with its expected values, rendered by Shown. An empty expected list means
 * the row must be refused: expressions, calls, names, malformed literals and numbers SQLite would
 * read differently.
 */
#include <gtest/gtest.h>

#include "export/writers/SqliteBindWriter.h"

namespace vorlanex {
namespace {

using Kind = db::BoundValue::Kind;

// A value as "type:text" for comparing: integers and reals by their value.
std::string Shown(const db::BoundValue& value) {
    switch (value.Type) {
        case Kind::Null:
            return "null";
        case Kind::Integer:
            return "int:" + std::to_string(value.Integer);
        case Kind::Real: {
            char text[40];
            // %.17g prints enough digits to tell any two doubles apart, so -2.5E-3 shows as
            // -0.0025000000000000001 instead of rounding to -0.0025.
            std::snprintf(text, sizeof text, "real:%.17g", value.Real);
            return text;
        }
        case Kind::Text:
            return "text:" + std::string(value.Bytes);
        case Kind::Blob:
            return "blob:" + std::string(value.Bytes);
    }
    // Reached only for a Type outside the five listed kinds.
    return "?";
}

TEST(ReadSqliteRow, ReadsTheLiteralsAsSqliteWouldAndRefusesTheRest) {
    struct Case {
        const char* row;
        std::vector<std::string> values;  // empty: refused
    };
    const Case cases[] = {
        {"(1, 'item 1', '0.01', 0.125, '2020-01-02', 'note ''1''')",
         {"int:1", "text:item 1", "text:0.01", "real:0.125", "text:2020-01-02", "text:note '1'"}},
        {"(NULL, '', X'', X'00ff41', CAST(X'610D0A00' AS TEXT))",
         {"null", "text:", "blob:",
          std::string("blob:\0\xff"
                      "A",
                      8),
          std::string("text:a\r\n\0", 9)}},
        {"(-5, +7, 007, -0, 1e5, -2.5E-3, .5, 9e999)", {}},  // 9e999 is beyond a double
        {"(-5, +7, 007, -0, 1e5, -2.5E-3, .5)",
         {"int:-5", "int:7", "int:7", "int:0", "real:100000", "real:-0.0025000000000000001",
          "real:0.5"}},
        {"(-9223372036854775808, 9223372036854775807)",
         {"int:-9223372036854775808", "int:9223372036854775807"}},
        // SQLite reads an integer beyond 64 bits as a real: left to SQLite.
        {"(9223372036854775808)", {}},
        {"('a' || 'b')", {}},
        {"(char(13))", {}},
        {"(1 + 2)", {}},
        {"(True)", {}},
        {"(\"name\")", {}},
        {"(0x10)", {}},
        {"(X'0')", {}},
        {"('open)", {}},
        {"(1, )", {}},
        {"1, 2", {}},
    };
    // One vector and buffer serve every case, so the exact comparison also checks that each read
    // replaces the earlier row rather than appending to it.
    std::vector<db::BoundValue> values;
    std::string bytes;
    for (const Case& c : cases) {
        const bool read = ReadSqliteRow(c.row, values, bytes);
        // The read must succeed exactly when values are expected; ASSERT stops at the first
        // mismatch, printing the row.
        ASSERT_EQ(read, !c.values.empty()) << c.row;
        if (!read)
            continue;
        std::vector<std::string> shown;
        for (const db::BoundValue& value : values)
            shown.push_back(Shown(value));
        EXPECT_EQ(shown, c.values) << c.row;
    }
}

}  // namespace
}  // namespace vorlanex
