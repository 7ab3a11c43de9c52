#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "export/ExportRun.h"
#include "export/InsertText.h"
#include "export/ScriptExecutor.h"
#include "export/ScriptFormat.h"
#include "export/writers/PgCopyWriter.h"

namespace vorlanex {
namespace {

TEST(DeleteStatementTableLabel, NamesTheTableAsWritten) {
    struct Case {
        const char* statement;
        const char* label;
    };
    const Case cases[] = {
        {"DELETE FROM t;", "t"},
        {"DELETE FROM [order lines];", "[order lines]"},
        {"DELETE FROM \"order lines\";", "\"order lines\""},
        {"DELETE FROM t WHERE id = 1;", "t"},
        {"DELETE FROM t;  ", "t; "},  // up to the statement's last character
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteStatementTableLabel(c.statement), c.label);
}

TEST(SplitInsert, TakesOnlySingleRowInsertsWithoutSubqueries) {
    struct Case {
        const char* statement;
        const char* head;  // nullptr: not joined to a batch
        const char* row;
    };
    const Case cases[] = {
        {"INSERT INTO t(a, b) VALUES (1, 'x');", "INSERT INTO t(a, b) VALUES ", "(1, 'x')"},
        // Parentheses, semicolons and the word inside literals are text.
        {"INSERT INTO t(a) VALUES ('(;) select');", "INSERT INTO t(a) VALUES ", "('(;) select')"},
        {"INSERT INTO t(a) VALUES ('it''s\r\nline');", "INSERT INTO t(a) VALUES ",
         "('it''s\r\nline')"},
        {"INSERT INTO t(a) VALUES (char(13) || 'x');", "INSERT INTO t(a) VALUES ",
         "(char(13) || 'x')"},
        {"INSERT INTO t(a) VALUES (preselected);", "INSERT INTO t(a) VALUES ", "(preselected)"},
        // An apostrophe in a name does not open a literal.
        {"INSERT INTO o'brien(a) VALUES (1);", "INSERT INTO o'brien(a) VALUES ", "(1)"},
        // A quoted name is only a name, whatever it holds.
        {"INSERT INTO \"x VALUES (\"\"\"(\"a'b\") VALUES ('v');",
         "INSERT INTO \"x VALUES (\"\"\"(\"a'b\") VALUES ", "('v')"},
        {"INSERT INTO `t``;`(`a b`) VALUES (1);", "INSERT INTO `t``;`(`a b`) VALUES ", "(1)"},
        // A replacement typed as a subquery could see the rows sent with it.
        {"INSERT INTO t(a) VALUES ((SELECT MAX(a) FROM t) + 1);", nullptr, nullptr},
        {"INSERT INTO t(a) VALUES (1); DELETE FROM t;", nullptr, nullptr},
        {"INSERT INTO t(a) VALUES (1)", nullptr, nullptr},
        {"INSERT INTO t(a) VALUES (1), (2);", nullptr, nullptr},
        {"DELETE FROM t;", nullptr, nullptr},
        {"UPDATE t SET a = 1;", nullptr, nullptr},
        // The clause for rows whose key the target holds follows the row; nothing else may.
        {"INSERT INTO t(a, b) VALUES (1, 'x') ON CONFLICT (a) DO UPDATE SET b = EXCLUDED.b;",
         "INSERT INTO t(a, b) VALUES ", "(1, 'x')"},
        {"INSERT INTO t(a, b) VALUES (1, 'x') ON DUPLICATE KEY UPDATE b = VALUES(b);",
         "INSERT INTO t(a, b) VALUES ", "(1, 'x')"},
        {"INSERT INTO t(a) VALUES (1) ON CONFLICT (a) DO UPDATE SET a = (SELECT 2);", nullptr,
         nullptr},
        {"INSERT INTO t(a) VALUES (1) ON CONFLICT DO NOTHING; DELETE FROM t;", nullptr, nullptr},
        {"INSERT INTO t(a) VALUES (1) RETURNING a;", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto parts = SplitInsert(c.statement);
        if (c.head == nullptr) {
            EXPECT_FALSE(parts) << c.statement;
            continue;
        }
        ASSERT_TRUE(parts) << c.statement;
        EXPECT_EQ(parts->Head, c.head);
        EXPECT_EQ(parts->Row, c.row);
    }
    // Read one after another, each statement also right after itself, the parts are the same
    // whether the head was known from the statement before or not.
    TInsertSplitter splitter;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            for (int again = 0; again < 2; ++again) {
                EXPECT_EQ(splitter.RowStart(c.statement), InsertRowStart(c.statement));
                const auto parts = splitter.Split(c.statement);
                const auto alone = SplitInsert(c.statement);
                ASSERT_EQ(parts.has_value(), alone.has_value()) << c.statement;
                if (parts) {
                    EXPECT_EQ(parts->Head, alone->Head) << c.statement;
                    EXPECT_EQ(parts->Row, alone->Row) << c.statement;
                    EXPECT_EQ(parts->Tail, alone->Tail) << c.statement;
                }
            }
        }
    }
}

// A one-line INSERT of plain values has its row read on the way as its statement is gathered,
// not a second time by the lexer. Where the reader finds the row so, it is the row SplitInsert
// finds, and the statement ends where it ends otherwise; anything else is left to the lexer.
TEST(ScriptLines, ReadAPlainRowOnceAndAsTheLexerReadsIt) {
    enum class Known : std::uint8_t { Yes, No, Incomplete };
    struct Case {
        std::vector<const char*> lines;
        Known known;
    };
    const Case cases[] = {
        {{"INSERT INTO t(a, b) VALUES (1, 'x');"}, Known::Yes},
        {{"INSERT INTO t(a, b, c, d) VALUES (-1.5e-3, NULL, True, +2);"}, Known::Yes},
        {{"INSERT INTO t(a, b) VALUES (E'a\\\\b''c\\n', x'0A');"}, Known::Yes},
        {{"INSERT INTO t(a) VALUES ('(;) select -- /* \\');"}, Known::Yes},
        {{"INSERT INTO t(a) VALUES ('it''s');"}, Known::Yes},
        {{"INSERT INTO t(a) VALUES (preselected);"}, Known::Yes},
        {{"INSERT INTO \"x VALUES (\"\"\"(\"a'b\") VALUES ('v');"}, Known::Yes},
        // Left to the lexer: a subquery, an expression, a clause after the row, text after the
        // ";", two rows, a prefix other than E and x, a comment, a line break in a literal.
        {{"INSERT INTO t(a) VALUES ((SELECT 1));"}, Known::No},
        {{"INSERT INTO t(a) VALUES (char(13) || 'x');"}, Known::No},
        {{"INSERT INTO t(a) VALUES (1) ON CONFLICT (a) DO NOTHING;"}, Known::No},
        {{"INSERT INTO t(a) VALUES (1); "}, Known::No},
        {{"INSERT INTO t(a) VALUES (1), (2);"}, Known::No},
        {{"INSERT INTO t(a) VALUES (N'x');"}, Known::No},
        {{"INSERT INTO t(a) VALUES ($1);"}, Known::No},
        {{"INSERT INTO t(a) VALUES (1 -- c);"}, Known::No},
        {{"INSERT INTO t(a) VALUES ('first", "second');"}, Known::No},
        // An escaped quote: the lexer's literal would end after the ";", the statement's does
        // not, so the statement goes on in the next line.
        {{"INSERT INTO t(a) VALUES (E'a\\';');"}, Known::Incomplete},
        {{"INSERT INTO t(a) VALUES ('a;b')"}, Known::Incomplete},
    };
    const std::string marker = std::string(kTableMarkerLine) + "t";
    for (const auto& c : cases) {
        TScriptLines lines;
        std::string line = marker;
        ASSERT_EQ(lines.Add(line, "\r\n"), ScriptLine::TableMarker);
        // Twice: the second time the head is known from the statement before.
        for (int again = 0; again < 2; ++again) {
            std::string whole;
            ScriptLine kind{};
            for (size_t i = 0; i < c.lines.size(); ++i) {
                whole += c.lines[i];
                if (i + 1 < c.lines.size())
                    whole += "\r\n";
                line = c.lines[i];
                kind = lines.Add(line, "\r\n");
            }
            if (c.known == Known::Incomplete) {
                EXPECT_EQ(kind, ScriptLine::Part) << whole;
                EXPECT_FALSE(lines.KnownParts()) << whole;
                break;
            }
            ASSERT_EQ(kind, ScriptLine::Statement) << whole;
            EXPECT_EQ(lines.Statement(), whole);
            const auto known = lines.KnownParts();
            ASSERT_EQ(known.has_value(), c.known == Known::Yes) << whole;
            if (known) {
                const auto parts = SplitInsert(whole);
                ASSERT_TRUE(parts) << whole;
                EXPECT_EQ(known->Head, parts->Head) << whole;
                EXPECT_EQ(known->Row, parts->Row) << whole;
                EXPECT_EQ(known->Tail, parts->Tail) << whole;
            }
            lines.ClearStatement();
        }
    }
}

// Rows made of pieces that read differently to the lexer, the statement scanner and a careless
// reader: wherever PlainRowEnd finds a row, the lexer finds the same one and the scanner ends
// the statement at the same ";".
TEST(PlainRowEnd, AgreesWithTheLexerAndTheScannerOnAnyRow) {
    const char* pieces[] = {"'",  "''",   "E'",     "e'",       "x'", "N'",      "\\", "\\'",
                            "(",  ")",    ",",      ", ",       " ",  ";",       "--", "/*",
                            "\"", "`",    "$",      "1",        "-2", "1e-",     "+",  "a",
                            "E",  "NULL", "select", "Selected", "\t", "\xC3\xA9"};
    std::mt19937 random(20261213);
    const std::string head = "INSERT INTO t(a, b) VALUES ";
    int found = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string statement = head + "(";
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            statement += pieces[random() % std::size(pieces)];
        statement += random() % 4 == 0 ? ");" : ")" + std::string(pieces[random() % 5]) + ";";
        const size_t rowStart = head.size();
        const size_t end = PlainRowEnd(statement, rowStart);
        if (end == std::string::npos)
            continue;
        ++found;
        const auto parts = SplitInsert(statement);
        ASSERT_TRUE(parts) << statement;
        EXPECT_EQ(parts->Row, std::string_view(statement).substr(rowStart, end - rowStart))
            << statement;
        EXPECT_TRUE(parts->Tail.empty()) << statement;
        TStatementScanner scanner;
        EXPECT_TRUE(scanner.Feed(std::string_view(statement).substr(rowStart))) << statement;
        EXPECT_FALSE(scanner.InsideLiteral()) << statement;
    }
    // The plain rows are found too, not only refused.
    EXPECT_GT(found, 1000);
}

TEST(IsValidUtf8, FindsABadByteWhereverItStands) {
    // Long ASCII runs are read eight bytes at a time: a fault must be found at every offset.
    const std::string bad[] = {"\x80",         "\xC3",
                               "\xC0\xAF",     "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xFF"};
    const std::string good[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (size_t at = 0; at < 20; ++at) {
        const std::string before(at, 'a');
        const std::string after(19 - at, 'z');
        for (const std::string& b : bad)
            EXPECT_FALSE(IsValidUtf8(before + b + after)) << at;
        for (const std::string& g : good)
            EXPECT_TRUE(IsValidUtf8(before + g + after)) << at;
        // Cut short at the text's end.
        EXPECT_FALSE(IsValidUtf8(before + "\xE2\x82")) << at;
    }
}

TEST(InsertBatch, JoinsRowsOfOneHeadAndKeepsEachStatement) {
    TInsertBatch batch;
    const std::string first = "INSERT INTO t(a) VALUES (1);";
    const std::string second = "INSERT INTO t(a) VALUES ('two');";
    const std::string other = "INSERT INTO u(a) VALUES (3);";
    ASSERT_TRUE(batch.Add(first, *SplitInsert(first)));
    ASSERT_TRUE(batch.Add(second, *SplitInsert(second)));
    EXPECT_FALSE(batch.Add(other, *SplitInsert(other)));
    EXPECT_EQ(batch.Text(), "INSERT INTO t(a) VALUES (1), ('two');");
    ASSERT_EQ(batch.Count(), 2u);
    EXPECT_EQ(batch.Statement(0), first);
    EXPECT_EQ(batch.Statement(1), second);
    // Text may be asked for before the batch grows again.
    ASSERT_TRUE(batch.Add(first, *SplitInsert(first)));
    EXPECT_EQ(batch.Text(), "INSERT INTO t(a) VALUES (1), ('two'), (1);");
    EXPECT_EQ(batch.Row(0), "(1)");
    EXPECT_EQ(batch.Row(1), "('two')");
    EXPECT_EQ(batch.Row(2), "(1)");

    batch.Clear();
    ASSERT_TRUE(batch.Add(other, *SplitInsert(other)));
    EXPECT_EQ(batch.Text(), "INSERT INTO u(a) VALUES (3);");
    // Bounded in bytes: a statement that would pass the bound starts the next batch.
    const std::string big =
        "INSERT INTO u(a) VALUES ('" + std::string(TInsertBatch::kMaxBytes, 'x') + "');";
    EXPECT_FALSE(batch.Add(big, *SplitInsert(big)));

    // The statements kept for a run one by one are bounded too: a long head repeats in each.
    batch.Clear();
    const std::string wide = "INSERT INTO w(" + std::string(4000, 'c') + ") VALUES (1);";
    size_t added = 0;
    while (batch.Add(wide, *SplitInsert(wide)))
        ++added;
    EXPECT_EQ(added, TInsertBatch::kMaxStatementBytes / wide.size());
    EXPECT_LT(batch.Text().size(), TInsertBatch::kMaxBytes);
}

// Upserts join a batch of their head and tail; the tail follows the last row.
TEST(InsertBatch, KeepsTheConflictClauseAfterTheLastRow) {
    const std::string tail = " ON CONFLICT (a) DO NOTHING";
    const std::string first = "INSERT INTO t(a) VALUES (1)" + tail + ";";
    const std::string second = "INSERT INTO t(a) VALUES (2)" + tail + ";";
    const std::string plain = "INSERT INTO t(a) VALUES (3);";
    TInsertBatch batch;
    ASSERT_TRUE(batch.Add(first, *SplitInsert(first)));
    EXPECT_EQ(batch.Text(), first);
    ASSERT_TRUE(batch.Add(second, *SplitInsert(second)));
    EXPECT_EQ(batch.Text(), "INSERT INTO t(a) VALUES (1), (2)" + tail + ";");
    EXPECT_EQ(batch.Tail(), tail);
    EXPECT_EQ(batch.Row(1), "(2)");
    EXPECT_FALSE(batch.Add(plain, *SplitInsert(plain)));
}

// A table's batches go in COPY's binary form until one has to go in the text form; the later
// ones then go in the text form at once, instead of being written in both.
TEST(CopyPlan, KeepsToTheTextFormOnceABatchNeededIt) {
    TCopyPlan plan("INSERT INTO t(a, b) VALUES ", "COPY t(a, b) FROM STDIN",
                   {CopyColumn::Number, CopyColumn::Other},
                   {BinaryColumn::Int4, BinaryColumn::Text});
    const auto batchOf = [](const std::vector<std::string>& statements) {
        TInsertBatch batch;
        for (const std::string& statement : statements)
            EXPECT_TRUE(batch.Add(statement, *SplitInsert(statement)));
        return batch;
    };
    const std::vector<std::string> plain{"INSERT INTO t(a, b) VALUES (1, 'x');",
                                         "INSERT INTO t(a, b) VALUES (2, NULL);"};
    std::string rows;
    EXPECT_EQ(plan.AppendRows(batchOf(plain), rows), CopyForm::Binary);
    EXPECT_TRUE(rows.starts_with(std::string_view("PGCOPY\n\377\r\n\0", 11)));
    // A number with an exponent has no binary form the program writes for an integer.
    rows.clear();
    EXPECT_EQ(plan.AppendRows(batchOf({plain[0], "INSERT INTO t(a, b) VALUES (3e0, 'y');"}), rows),
              CopyForm::Text);
    EXPECT_EQ(rows, "1\tx\n3e0\ty\n");
    rows.clear();
    EXPECT_EQ(plan.AppendRows(batchOf(plain), rows), CopyForm::Text);
    EXPECT_EQ(rows, "1\tx\n2\t\\N\n");
    EXPECT_EQ(plan.Command(CopyForm::Binary), "COPY t(a, b) FROM STDIN WITH (FORMAT binary)");
}

TEST(StatementScanner, EndsOnlyAtASemicolonOutsideLiterals) {
    struct Case {
        std::vector<const char*> lines;
        bool terminated;
        bool insideLiteral;
    };
    const Case cases[] = {
        {{"INSERT INTO t(a) VALUES (1);"}, true, false},
        {{"INSERT INTO t(a) VALUES ('a;b')"}, false, false},
        {{"INSERT INTO t(a) VALUES ('it''s;"}, false, true},
        {{"INSERT INTO t(a) VALUES ('first", "-- second; third');"}, true, false},
        {{"INSERT INTO \"a;b\"(x) VALUES (1)"}, false, false},
        {{"INSERT INTO `a;b`(x) VALUES ('\"');"}, true, false},
    };
    for (const auto& c : cases) {
        TStatementScanner scanner;
        bool terminated = false;
        for (const char* line : c.lines)
            terminated = scanner.Feed(line);
        EXPECT_EQ(terminated, c.terminated) << c.lines.back();
        EXPECT_EQ(scanner.InsideLiteral(), c.insideLiteral) << c.lines.back();
    }
}

TEST(TotalTimeLine, ShowsWholeMinutesAndSeconds) {
    using std::chrono::milliseconds;
    EXPECT_EQ(TotalTimeLine(milliseconds(125700)), "-- Total Time: 2min 5sec");
    EXPECT_EQ(TotalTimeLine(milliseconds(3599000)), "-- Total Time: 59min 59sec");
    EXPECT_EQ(TotalTimeLine(milliseconds(999)), "-- Total Time: 0min 0sec");
    EXPECT_EQ(TotalTimeLine(milliseconds(4503000)), "-- Total Time: 75min 3sec");
}

}  // namespace
}  // namespace vorlanex
