// INSERTs sent to the target in batches: a failing batch is run again statement by statement,
// so that exactly the rows that arrive one by one arrive, and exactly the failing statements are
// logged and counted; a cancel keeps exactly the rows the status log counted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ExportTestSupport.h"
#include "support/ScriptBuilder.h"

namespace vorlanex::testing {
namespace {

constexpr int kRows = 16000;

struct Target {
    Engine Kind;
    // Table options after the column list: MariaDB's MyISAM keeps the rows before a failing one
    // of a multi-row INSERT, so nothing may be batched into it.
    const char* TableOptions;
    const char* Name;
};

class BatchExactness : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        folder = FreshFolder(std::string("batch-") + GetParam().Name);
        source = std::make_unique<TestDatabase>(Engine::SQLite, folder, "source");
        target = std::make_unique<TestDatabase>(GetParam().Kind, folder, "target");
        source->Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40))");
        source->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(kRows) + ") INSERT INTO items SELECT i, 'r' || i FROM n");
        target->DropTable("items");
        // SQLite does not hold a VARCHAR to its length; the check does.
        const std::string length =
            GetParam().Kind == Engine::SQLite ? " CHECK (length(name) <= 10)" : "";
        target->Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(10) NOT NULL" +
                     length + ")" + GetParam().TableOptions);
        run = std::make_unique<RunFixture>(source->Connection(), target->Connection(), folder);
        AddTable(run->Schema, "items");
        run->Info.ODBCDestination = true;
    }

    // The statements the error log holds, in their order.
    std::vector<std::string> LoggedStatements() {
        return PiecesBetween(ReadFile(run->Run->ErrorLog().Path()), "SQL Query: \t", "\r\n");
    }

    std::filesystem::path folder;
    std::unique_ptr<TestDatabase> source;
    std::unique_ptr<TestDatabase> target;
    std::unique_ptr<RunFixture> run;
};

TEST_P(BatchExactness, ExactlyTheFailingStatementsAreLoggedAndEveryOtherRowArrives) {
    // Statement 1 repeats a key the target holds, statement 500 is too long for its column,
    // the last one leaves a NOT NULL column empty.
    target->Exec("INSERT INTO items VALUES (1, 'held')");
    source->Exec("UPDATE items SET name = 'far too long for ten' WHERE id = 500");
    source->Exec("UPDATE items SET name = NULL WHERE id = " + std::to_string(kRows));

    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    EXPECT_EQ(run->Run->FailedStatementCount(), 3);
    const auto logged = LoggedStatements();
    ASSERT_EQ(logged.size(), 3u) << ReadFile(run->Run->ErrorLog().Path());
    EXPECT_EQ(logged[0], "INSERT INTO items(id, name) VALUES (1, 'r1');");
    EXPECT_EQ(logged[1], "INSERT INTO items(id, name) VALUES (500, 'far too long for ten');");
    EXPECT_EQ(logged[2],
              "INSERT INTO items(id, name) VALUES (" + std::to_string(kRows) + ", NULL);");
    // The status log counts every statement of the block, failed ones included.
    const auto lines = run->LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "items: |red:" + std::to_string(kRows)),
              lines.end());

    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items"), std::to_string(kRows - 2));
    EXPECT_EQ(target->Scalar("SELECT name FROM items WHERE id = 1"), "held");
    // Only a way slower than the target's fastest leaves a note, and says why.
    ASSERT_EQ(run->Run->Summary().Tables.size(), 1u);
    const std::vector<std::string> expectedNotes =
        std::string(GetParam().Name) == "MariaDB_MyISAM"
            ? std::vector<std::string>{"the table's engine is not transactional: statements one "
                                       "by one"}
            : std::vector<std::string>{};
    EXPECT_EQ(run->Run->Summary().Tables[0].Notes, expectedNotes);
    // Every other row arrived as it was.
    const std::string matching = target->SQL().Kind == Engine::MariaDB
                                     ? "CONCAT('r', id)"
                                     : "'r' || CAST(id AS VARCHAR(10))";
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items WHERE name = " + matching),
              std::to_string(kRows - 3));
}

TEST_P(BatchExactness, TheCountMovesInWholeStepsWhereRowsPassTheBoundInBytes) {
    // Rows of some 250 bytes: 7,500 of them pass a batch's bound in bytes, so the batches are
    // cut by size, and still end where the status line counts.
    source->Exec("UPDATE items SET name = printf('%-240s|', name)");
    target->DropTable("items");
    target->Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(250) NOT NULL)" +
                 std::string(GetParam().TableOptions));
    // The counts the status line shows while the script runs (writing it counts rows too).
    std::vector<std::string> counts;
    run->Host.OnEvents = [&] {
        if (run->Status->Label() != "Status: Exporting Records")
            return;
        const std::string last = run->LogLines().back();
        if (last.starts_with("items: |red:") && (counts.empty() || counts.back() != last))
            counts.push_back(last);
    };
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "items: |red:" + std::to_string(kRows));
    for (size_t i = 0; i + 1 < counts.size(); ++i)
        EXPECT_EQ(std::stoi(counts[i].substr(12)) % 75, 0) << counts[i];
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items"), std::to_string(kRows));
}

TEST_P(BatchExactness, ACancelKeepsExactlyTheRowsTheLogCounted) {
    // Cancelled as the count shows the table's first batch; the next, larger one is under way.
    run->Host.OnEvents = [&] {
        if (run->Status->Label() == "Status: Exporting Records" &&
            run->LogLines().back() == "items: |red:75")
            run->Run->TLB_CancelClick();
    };
    ASSERT_EQ(run->Export(), ExportOutcome::Cancelled);
    const auto lines = run->LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"items: |red:75", "", "*Extract Cancelled", ""}));
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items"), "75");
    EXPECT_EQ(target->Scalar("SELECT MAX(id) FROM items"), "75");
    // The summary counts what the cancel left in the target, and says how the run ended.
    const RunSummary& summary = run->Run->Summary();
    ASSERT_EQ(summary.Tables.size(), 1u);
    EXPECT_EQ(summary.Tables[0].TargetRows, 75);
    EXPECT_EQ(summary.Outcome, "cancelled");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BatchExactness,
    ::testing::Values(Target{Engine::SQLite, "", "SQLite"},
                      Target{Engine::PostgreSQL, "", "PostgreSQL"},
                      Target{Engine::MariaDB, " ENGINE=InnoDB", "MariaDB_InnoDB"},
                      Target{Engine::MariaDB, " ENGINE=MyISAM", "MariaDB_MyISAM"}),
    [](const auto& info) { return std::string(info.param.Name); });


// A script executed on a target as a run into a database executes it: the failed count and
// the error log's text.
struct ScriptOutcome {
    int Failed = 0;
    std::string ErrorLog;
};
ScriptOutcome ExecuteOn(db::IConnection& target, const std::filesystem::path& script,
                        const ExecutionOptions& options) {
    TStatusDisplay status;
    TErrorLog errorLog(script.parent_path(), LocaleFormats{});
    const CancelFlag cancel;
    ScriptOutcome outcome;
    TScriptExecutor(target, status, errorLog, nullptr, nullptr, cancel, options)
        .ExecuteScript(script, outcome.Failed);
    outcome.ErrorLog = ReadFile(errorLog.Path());
    return outcome;
}
ScriptOutcome ExecuteOn(TestDatabase& target, const std::filesystem::path& script,
                        const ExecutionOptions& options) {
    return ExecuteOn(target.Connection(), script, options);
}

// A fast way into the target and the same script statement by statement agree: the failures,
// exactly as many as expected, the rows and the messages.
template <typename Outcome>
void ExpectTheSame(const Outcome& fast, const Outcome& statements, int failed) {
    EXPECT_EQ(fast.Failed, failed);
    EXPECT_EQ(fast.Failed, statements.Failed);
    EXPECT_EQ(fast.Rows, statements.Rows);
    ASSERT_EQ(fast.Errors.size(), static_cast<size_t>(failed));
    EXPECT_EQ(fast.Errors, statements.Errors);
}

// A script run on PostgreSQL into the table "mixed": the failures, the rows it left, the
// messages, and the command that brought each row (a trigger records it), to show which way
// the rows went.
struct PgOutcome {
    int Failed = 0;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Errors;
    std::vector<std::string> Queries;

    long long QueriesHolding(std::string_view piece) const {
        return std::count_if(Queries.begin(), Queries.end(), [&](const std::string& query) {
            return query.find(piece) != std::string::npos;
        });
    }
};
// Through the bulk session, whose batches go by COPY's binary form, by its text form where a
// value has no binary form the program writes, or as multi-row INSERTs; through the bulk
// session with the text form only; statement by statement through the driver.
enum class PgWay { BinaryCopy, TextCopy, Statements };

PgOutcome RunOnPostgreSQL(PgWay way, const std::string& columns, const std::string& blocks,
                          const std::string& select) {
    const auto folder = FreshFolder("copy-" + std::to_string(static_cast<int>(way)));
    TestDatabase target(Engine::PostgreSQL, folder, "target");
    target.DropTable("mixed");
    target.DropTable("mixed_seen");
    target.Exec("CREATE TABLE mixed (" + columns + ")");
    target.Exec("CREATE TABLE mixed_seen (query TEXT)");
    target.Exec(
        "CREATE OR REPLACE FUNCTION mixed_seen() RETURNS trigger LANGUAGE plpgsql AS "
        "$$BEGIN INSERT INTO mixed_seen VALUES (current_query()); RETURN NEW; END$$");
    target.Exec(
        "CREATE TRIGGER mixed_seen AFTER INSERT ON mixed FOR EACH ROW "
        "EXECUTE FUNCTION mixed_seen()");
    const auto script = folder / "script.sql";
    std::ofstream(script, std::ios::binary)
        << SeparatorLine() << "\r\n-- For PostgreSQL Database\r\nSET DateStyle = 'ISO, YMD';\r\n"
        << blocks;
    ExecutionOptions options = ExecutionOptionsFor(DatabaseEngine::PostgreSQL);
    options.BinaryCopy = way == PgWay::BinaryCopy;
    if (way == PgWay::Statements)
        options.Path = WritePath::OneByOne;
    PgOutcome outcome;
    const ScriptOutcome executed = ExecuteOn(target, script, options);
    outcome.Failed = executed.Failed;
    outcome.Rows = target.Rows(select);
    for (const auto& row : target.Rows("SELECT query FROM mixed_seen"))
        outcome.Queries.push_back(row[0]);
    outcome.Errors = PiecesBetween(executed.ErrorLog, "Error:      \t", "SQL Query:");
    target.DropTable("mixed");
    target.DropTable("mixed_seen");
    return outcome;
}

// The script run each way: the binary and the text form of COPY agree with the statements one by
// one, with exactly `failed` failures.
struct PgOutcomes {
    PgOutcome Binary;
    PgOutcome Text;
    PgOutcome Statements;
};
PgOutcomes RunEachWay(const std::string& columns, const std::string& blocks,
                      const std::string& select, int failed) {
    PgOutcomes outcomes{RunOnPostgreSQL(PgWay::BinaryCopy, columns, blocks, select),
                        RunOnPostgreSQL(PgWay::TextCopy, columns, blocks, select),
                        RunOnPostgreSQL(PgWay::Statements, columns, blocks, select)};
    ExpectTheSame(outcomes.Binary, outcomes.Statements, failed);
    ExpectTheSame(outcomes.Text, outcomes.Statements, failed);
    return outcomes;
}

// The same script run on PostgreSQL through COPY and statement by statement: the rows, the
// failures and their messages must not differ.
TEST(CopyAgreesWithStatements, RowsFailuresAndMessagesAreTheSame) {
    const std::string head = "INSERT INTO mixed(id, t, b, i, n, f, bin, v, d) VALUES ";
    std::ostringstream blocks;
    blocks << ScriptBuilder().Table("mixed").Text()
           // Values COPY takes as the INSERT does.
           << head
           << "(3, E'a\\\\b\\r\\nc', 'true', '7', '3.25', 0.5, '\\x41'::bytea, "
              "'ab''c', '2021-12-31');\r\n"
           << head << "(5, 'plain\ttab', True, 3, 12.5, 1, '\\x'::bytea, 'e', NULL);\r\n"
           << head
           << "(6, '', NULL, 2147483647, 99999999.99, 1e300, NULL, '', "
              "'0001-01-01');\r\n"
           << ScriptBuilder().Table("mixed").Text()
           // The same with a value too long and a repeated key: the COPY fails as a whole.
           << head
           << "(4, 'back\\slash', False, -5, -0.5, 2.5e-3, NULL, 'toolong', "
              "'2020-02-28');\r\n"
           << head << "(3, 'again', NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n"
           << head
           << "(9, 'back\\slash', False, -5, -0.5, 2.5e-3, NULL, 'fits', "
              "'2020-02-28');\r\n"
           << ScriptBuilder().Table("mixed").Text()
           // A number into text, an integer into a boolean, a fraction into an integer, a
           // negative zero into a double: an INSERT converts or refuses these otherwise than
           // COPY would read them.
           << head << "(1, 1e5, True, 12, 1.5, 0.1, NULL, 'abc', '2020-01-02');\r\n"
           << head << "(2, 'x', 1, 7, 2, 1, NULL, NULL, NULL);\r\n"
           << head << "(7, 'y', NULL, 12.5, NULL, -0.0, NULL, NULL, NULL);\r\n"
           << head
           << "(8, True, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n"
           // The file ends in a statement without its ";".
           << head << "(10, 'last', NULL, NULL, NULL, NULL, NULL, NULL, NULL)\r\n";
    const std::string columns =
        "id INTEGER PRIMARY KEY, t TEXT, b BOOLEAN, i INTEGER, n NUMERIC(10,2), "
        "f DOUBLE PRECISION, bin BYTEA, v VARCHAR(5), d DATE";
    const std::string select =
        "SELECT id, t, b, i, n, f, encode(bin, 'hex'), v, d FROM mixed ORDER BY id";
    const auto [copied, text, statements] = RunEachWay(columns, blocks.str(), select, 3);
    ASSERT_EQ(copied.Rows.size(), 8u);
    EXPECT_EQ(copied.Rows[0][1], "100000");  // 1e5 into text, as the INSERT converts it
    // The first block went by COPY (its quoted truth value has no binary form the program
    // writes), the others could not.
    EXPECT_EQ(copied.QueriesHolding("COPY mixed"), 3);
    EXPECT_EQ(copied.QueriesHolding("FORMAT binary"), 0);
    EXPECT_EQ(statements.QueriesHolding("COPY"), 0);
}

// COPY's binary form, written from the INSERTs' literals, against its text form and the same
// statements one by one: values at the edges of each type, which the server reads from either
// form (a numeric rounded to its scale, the nearest double of a long number, a leap day, a
// second's last microsecond); a block with a value too long, a numeric too large for its
// precision and a repeated key, whose binary COPY fails as a whole; and a block of values whose
// binary form the program does not write, which goes in the text form.
TEST(BinaryCopyAgreesWithStatements, RowsFailuresAndMessagesAreTheSame) {
    const std::string head =
        "INSERT INTO mixed(id, s, big, n, free, f, t, v, c, b, bin, d, ts, ts0) VALUES ";
    std::ostringstream blocks;
    blocks << ScriptBuilder().Table("mixed").Text() << head
           << "(1, -32768, 9223372036854775807, 12.345, 0.00005, 0.1, '', 'abc', 'x', True, "
              "'\\x00ff'::bytea, '2000-02-29', '1999-12-31 23:59:59.999999', "
              "'2020-01-01 00:00:00.5');\r\n"
           << head
           << "(2, 32767, -9223372036854775808, -0.005, -123456789012345678901234567890.1234567, "
              "1e300, E'tab\there\\\\n\\r\\nnew', 'ab''c', 'ab', False, '\\x'::bytea, "
              "'0001-01-01', '0001-01-01', '9999-12-31 23:59:59');\r\n"
           << head
           << "(3, -0, 007, 99999999.99, 10000, 2.2250738585072014e-308, "
              "'Ünïcødé ✓', 'éé', NULL, "
              "NULL, NULL, '2024-12-31', '2024-02-29 12:00:00.1', NULL);\r\n"
           << head
           << "(4, 5, -7, .5, 7., 123456789012345678901234567890, '0.1', 'v', 'abc', False, "
              "E'\\\\xDEADbeef', '1970-01-01', '2000-01-01', '1900-03-01 01:02:03.123456');\r\n"
           << head
           << "(5, 1, 2, -0.00, 0.000, 9007199254740993, 'x', 'y', 'z', True, NULL, "
              "'1999-12-31', '1999-12-31', '2000-01-01 00:00:00');\r\n"
           << head
           << "(6, NULL, NULL, NULL, NULL, -2.5e-3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
              "NULL);\r\n"
           << ScriptBuilder().Table("mixed").Text() << head
           << "(10, 1, 1, 1, 1, 1, 'a', 'toolong', 'a', True, NULL, NULL, NULL, NULL);\r\n"
           << head
           << "(11, 1, 1, 123456789.5, 1, 1, 'a', 'a', 'a', True, NULL, NULL, NULL, NULL);\r\n"
           << head << "(1, 1, 1, 1, 1, 1, 'a', 'a', 'a', True, NULL, NULL, NULL, NULL);\r\n"
           << head << "(12, 1, 1, 1, 1, 1, 'fits', 'fits', 'a', True, NULL, NULL, NULL, NULL);\r\n"
           << ScriptBuilder().Table("mixed").Text() << head
           << "(20, '12', '-3', '1e2', '2.5', '0.25', 'a', 'a', 'a', True, NULL, "
              "'2024-02-29', '2024-02-29 12:00', NULL);\r\n"
           << head
           << "(21, 1, 1, 1, 1, 1, 'a', 'a', 'a', True, NULL, NULL, NULL, "
              "'2024-02-29 23:59:59.5');\r\n";
    const std::string columns =
        "id INTEGER PRIMARY KEY, s SMALLINT, big BIGINT, n NUMERIC(10,2), free NUMERIC, "
        "f DOUBLE PRECISION, t TEXT, v VARCHAR(5), c CHAR(3), b BOOLEAN, bin BYTEA, d DATE, "
        "ts TIMESTAMP, ts0 TIMESTAMP(0)";
    const std::string select =
        "SELECT id, s, big, n, free, f::text, t, v, c || '|', b, encode(bin, 'hex'), d, ts, ts0 "
        "FROM mixed ORDER BY id";
    const auto [binary, text, statements] = RunEachWay(columns, blocks.str(), select, 3);
    ASSERT_EQ(binary.Rows.size(), 9u);
    EXPECT_EQ(binary.Rows[0][3], "12.35");
    EXPECT_EQ(binary.Rows[1][3], "-0.01");
    // The first block went in the binary form, the rows of the failing one one by one, the last
    // in the text form.
    EXPECT_EQ(binary.QueriesHolding("FORMAT binary"), 6);
    EXPECT_EQ(binary.QueriesHolding("COPY mixed"), 6 + 2);
    EXPECT_EQ(text.QueriesHolding("FORMAT binary"), 0);
}

// A block whose INSERTs name other columns part way (a script edited by hand): each batch goes
// into its own columns, by COPY, LOAD DATA or INSERT alike.
TEST(BatchColumns, EachBatchGoesIntoTheColumnsItsStatementsName) {
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB}) {
        SCOPED_TRACE(EngineName(engine));
        const auto folder = FreshFolder(std::string("heads-") + EngineName(engine));
        TestDatabase target(engine, folder, "target");
        target.DropTable("heads");
        target.Exec("CREATE TABLE heads (id INTEGER PRIMARY KEY, a VARCHAR(10), b VARCHAR(10))" +
                    std::string(engine == Engine::MariaDB ? " ENGINE=InnoDB" : ""));
        const auto script = folder / "script.sql";
        std::ofstream out(script, std::ios::binary);
        out << ScriptBuilder().Table("heads").Text();
        for (int id = 1; id <= 200; ++id) {
            const char* column = id <= 100 ? "a" : "b";
            out << "INSERT INTO heads(id, " << column << ") VALUES (" << id << ", '" << column << id
                << "');\r\n";
        }
        out.close();
        const DatabaseEngine kind = engine == Engine::SQLite       ? DatabaseEngine::SQLite
                                    : engine == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                                                                   : DatabaseEngine::MySQL;
        EXPECT_EQ(ExecuteOn(target, script, ExecutionOptionsFor(kind)).Failed, 0);
        EXPECT_EQ(
            target.Scalar("SELECT COUNT(*) FROM heads WHERE b IS NULL AND a = " +
                          std::string(engine == Engine::MariaDB ? "CONCAT('a', id)" : "'a' || id")),
            "100");
        EXPECT_EQ(
            target.Scalar("SELECT COUNT(*) FROM heads WHERE a IS NULL AND b = " +
                          std::string(engine == Engine::MariaDB ? "CONCAT('b', id)" : "'b' || id")),
            "100");
        target.DropTable("heads");
    }
}

// A value larger than the server's packet bound (16 MB here) arrives by LOAD DATA, where an
// INSERT of it would make the server drop the connection.
TEST(LargeValue, AValueBeyondTheServersPacketBoundArrivesWhole) {
    const auto folder = FreshFolder("large-value");
    TestDatabase target(Engine::MariaDB, folder, "target");
    target.DropTable("large");
    target.Exec("CREATE TABLE large (id INTEGER PRIMARY KEY, v LONGTEXT) ENGINE=InnoDB");
    ASSERT_LT(std::stoll(target.Scalar("SELECT @@max_allowed_packet")), 20'000'000);
    const auto script = folder / "script.sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << ScriptBuilder().Table("large").Text();
        out << "INSERT INTO large(id, v) VALUES (1, 'small');\r\n";
        out << "INSERT INTO large(id, v) VALUES (2, 'it''s a \\\\ " << std::string(20'000'000, 'x')
            << "');\r\n";
        out << "INSERT INTO large(id, v) VALUES (3, 'small');\r\n";
    }
    const ScriptOutcome executed =
        ExecuteOn(target, script, ExecutionOptionsFor(DatabaseEngine::MySQL));
    EXPECT_EQ(executed.Failed, 0) << executed.ErrorLog;
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM large"), "3");
    EXPECT_EQ(target.Scalar("SELECT LENGTH(v) FROM large WHERE id = 2"), "20000009");
    EXPECT_EQ(target.Scalar("SELECT LEFT(v, 9) FROM large WHERE id = 2"), "it's a \\ ");
    target.DropTable("large");
}

// Into SQLite, a statement's one large literal is bound rather than parsed, so that the value
// is not held again by SQLite's copy of the text: text with and without quotes, bytes, a piece of
// an expression, each arrives exactly, and a failing one says what the server says.
TEST(LargeValue, IntoSQLiteEveryFormOfLiteralArrivesExactly) {
    const auto folder = FreshFolder("large-sqlite");
    TestDatabase target(Engine::SQLite, folder, "target");
    target.Exec("CREATE TABLE large (id INTEGER PRIMARY KEY, v BLOB)");
    const std::string plain(3'000'000, 'p');
    std::string quoted(3'000'000, 'q');
    quoted[0] = '\'';
    quoted[1'500'000] = '\'';
    std::string bytes(1'500'000, '\0');
    std::string hex;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 251);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(i % 251));
        hex += digits;
    }
    std::string escaped;
    for (const char c : quoted)
        escaped += c == '\'' ? "''" : std::string(1, c);
    const auto script = folder / "script.sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << ScriptBuilder().Table("large").Text();
        out << "INSERT INTO large(id, v) VALUES (1, '" << plain << "');\r\n";
        out << "INSERT INTO large(id, v) VALUES (2, '" << escaped << "');\r\n";
        out << "INSERT INTO large(id, v) VALUES (3, X'" << hex << "');\r\n";
        out << "INSERT INTO large(id, v) VALUES (4, 'a' || char(13,10) || '" << plain << "');\r\n";
        out << "INSERT INTO large(id, v) VALUES (1, '" << plain << "');\r\n";
    }
    const ScriptOutcome executed =
        ExecuteOn(target, script, ExecutionOptionsFor(DatabaseEngine::SQLite));
    EXPECT_EQ(executed.Failed, 1);
    EXPECT_NE(executed.ErrorLog.find("UNIQUE constraint failed: large.id"), std::string::npos);
    auto query = target.Connection().CreateQuery();
    query->SetSQL("SELECT v, typeof(v) FROM large ORDER BY id");
    query->Open();
    const std::vector<std::pair<std::string, std::string>> expected{
        {plain, "text"}, {quoted, "text"}, {bytes, "blob"}, {"a\r\n" + plain, "text"}};
    for (const auto& [value, type] : expected) {
        ASSERT_FALSE(query->Eof());
        EXPECT_TRUE(query->AsText(0) == value) << query->AsText(0).size();
        EXPECT_EQ(query->AsText(1), type);
        query->Next();
    }
    EXPECT_TRUE(query->Eof());
}

// A statement's large literal that stands where SQLite takes no parameter (a column's default)
// cannot be bound: the statement runs as written.
TEST(LargeValue, IntoSQLiteALiteralThatCannotBeBoundRunsAsWritten) {
    const auto folder = FreshFolder("large-sqlite-default");
    TestDatabase target(Engine::SQLite, folder, "target");
    const std::string value(1'200'000, 'd');
    const auto script = ScriptBuilder()
                            .Table("big")
                            .Line("CREATE TABLE big(a TEXT DEFAULT '" + value + "', b INT);")
                            .Line("INSERT INTO big(b) VALUES (1);")
                            .WriteTo(folder / "script.sql");
    const ScriptOutcome executed =
        ExecuteOn(target, script, ExecutionOptionsFor(DatabaseEngine::SQLite));
    EXPECT_EQ(executed.Failed, 0) << executed.ErrorLog.substr(0, 400);
    EXPECT_EQ(target.Scalar("SELECT length(a) FROM big WHERE b = 1"), "1200000");
}

// The same script run on MariaDB twice: with batches, which go by LOAD DATA where it reads every
// value as the INSERT would, and statement by statement. The rows, the failures and their
// messages must not differ.
TEST(LoadAgreesWithStatements, RowsFailuresAndMessagesAreTheSame) {
    struct Outcome {
        int Failed = 0;
        std::vector<std::vector<std::string>> Rows;
        std::vector<std::string> Errors;
        // LOAD DATA statements on the driver's session, and on the whole server.
        std::string DriverLoads;
        long long ServerLoads = 0;
    };
    const auto serverLoads = [](TestDatabase& db) {
        return std::stoll(db.Scalar(
            "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
            "'COM_LOAD'"));
    };
    const auto run = [&serverLoads](bool batches) {
        const auto folder = FreshFolder(batches ? "load-batches" : "load-statements");
        TestDatabase target(Engine::MariaDB, folder, "target");
        target.DropTable("mixed");
        target.Exec(
            "CREATE TABLE mixed (id INTEGER PRIMARY KEY, t TEXT, b TINYINT, i INTEGER, "
            "n DECIMAL(10,2), f DOUBLE, v VARCHAR(5), d DATE, y YEAR) ENGINE=InnoDB");
        const std::string head = "INSERT INTO mixed(id, t, b, i, n, f, v, d, y) VALUES ";
        const auto script = folder / "script.sql";
        std::ofstream out(script, std::ios::binary);
        out << ScriptBuilder().Table("mixed").Text();
        // Values LOAD DATA reads as the INSERT does: escapes, a tab, truth values, numbers.
        out << head
            << "(1, 'a\\\\b\\r\\nc\\0d', True, 7, 3.25, 0.5, 'ab''c', '2021-12-31', "
               "'2001');\r\n";
        out << head << "(2, 'plain\ttab', False, -3, 12, 1e300, '', NULL, NULL);\r\n";
        out << head
            << "(3, '', NULL, 2147483647, 99999999.99, -2.5e-3, 'e', '0001-01-01', "
               "NULL);\r\n";
        out << ScriptBuilder().Table("mixed").Text();
        // A value too long and a repeated key: LOCAL would warn and go on; the batch must not.
        out << head << "(4, 'x', NULL, NULL, NULL, NULL, 'toolong', NULL, NULL);\r\n";
        out << head << "(3, 'again', NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n";
        out << head << "(5, 'y', NULL, NULL, 1.005, NULL, 'fits', '2020-02-30', NULL);\r\n";
        out << head << "(6, 'z', NULL, NULL, NULL, NULL, NULL, NULL, NULL);\r\n";
        out << ScriptBuilder().Table("mixed").Text();
        // Each in a block of its own: a number into text, a fraction into an integer, an
        // exponent into a decimal, a negative zero into a double, a number into a year. Text
        // would be read otherwise, so none of these blocks may load.
        int id = 6;
        for (const char* values :
             {"1e5, 1, 2, 3, 4, 'v', NULL, NULL", "'w', 1, 12.5, 3, 4, 'v', NULL, NULL",
              "'w', 1, 2, 1e2, 4, 'v', NULL, NULL", "'w', 1, 2, 3, -0.0, 'v', NULL, NULL",
              "'w', 1, 2, 3, 4, 'v', NULL, 0"}) {
            out << ScriptBuilder().Table("mixed").Text();
            out << head << "(" << ++id << ", " << values << ");\r\n";
            out << head << "(" << ++id << ", 'plain', 0, 1, 2, 3, 'u', NULL, NULL);\r\n";
        }
        out.close();

        ExecutionOptions options = ExecutionOptionsFor(DatabaseEngine::MySQL);
        if (!batches) {
            options.Path = WritePath::OneByOne;
        }
        Outcome outcome;
        const long long loadsBefore = serverLoads(target);
        const ScriptOutcome executed = ExecuteOn(target, script, options);
        outcome.ServerLoads = serverLoads(target) - loadsBefore;
        outcome.Failed = executed.Failed;
        outcome.Rows = target.Rows("SELECT id, HEX(t), b, i, n, f, v, d, y FROM mixed ORDER BY id");
        outcome.Errors = PiecesBetween(executed.ErrorLog, "Error:      \t", "SQL Query:");
        outcome.DriverLoads = target.Scalar(
            "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = "
            "'COM_LOAD'");
        target.DropTable("mixed");
        return outcome;
    };
    const Outcome loaded = run(true);
    const Outcome statements = run(false);
    ExpectTheSame(loaded, statements, 3);
    ASSERT_EQ(loaded.Rows.size(), 14u);            // 4, the second 3 and 5 (a 30 February) failed
    EXPECT_EQ(loaded.Rows[4][1], "313030303030");  // 1e5 into text: '100000', as the INSERT has it
    // The first block loaded; the second loaded, warned and ran again; the others could not
    // load. Other tests may load meanwhile: the server counts at least those two. None went
    // over the driver, where the server could have asked for any file of the user.
    EXPECT_GE(loaded.ServerLoads, 2);
    EXPECT_EQ(loaded.DriverLoads, "0");
    EXPECT_EQ(statements.DriverLoads, "0");
}


// A batch of a bulk session's size that cannot go by LOAD DATA (a number into a text column)
// goes as INSERTs within the server's packet bound, in pieces that stand or fall together: a key
// repeated in its last piece undoes the pieces before it, and one by one exactly that statement
// fails. The same script statement by statement gives the same rows, failures and messages.
TEST(LoadPiecesAgreeWithStatements, RowsFailuresAndMessagesAreTheSame) {
    struct Outcome {
        int Failed = 0;
        std::vector<std::vector<std::string>> Rows;
        std::vector<std::string> Errors;
    };
    const auto run = [](bool batches) {
        const auto folder = FreshFolder(batches ? "pieces-batches" : "pieces-statements");
        TestDatabase target(Engine::MariaDB, folder, "target");
        target.DropTable("wide");
        target.Exec("CREATE TABLE wide (id INTEGER PRIMARY KEY, t VARCHAR(200)) ENGINE=InnoDB");
        const auto script = folder / "script.sql";
        std::ofstream out(script, std::ios::binary);
        const std::string filler(150, 'w');
        // Two blocks of 7,000 rows of some 190 bytes: over 1 MB each, a statement's bound. The
        // first arrives in pieces; the second repeats a key in its last piece.
        for (int id = 1; id <= 14000; ++id) {
            if (id == 1 || id == 7001)
                out << ScriptBuilder().Table("wide").Text();
            const std::string value =
                id == 500 || id == 7500 ? "1e5" : "'" + filler + std::to_string(id) + "'";
            out << "INSERT INTO wide(id, t) VALUES (" << (id == 13990 ? 17 : id) << ", "
                << value << ");\r\n";
        }
        out.close();
        ExecutionOptions options = ExecutionOptionsFor(DatabaseEngine::MySQL);
        if (!batches)
            options.Path = WritePath::OneByOne;
        const ScriptOutcome executed = ExecuteOn(target, script, options);
        Outcome outcome;
        outcome.Failed = executed.Failed;
        outcome.Rows = target.Rows("SELECT id, t FROM wide ORDER BY id");
        outcome.Errors = PiecesBetween(executed.ErrorLog, "Error:      \t", "SQL Query:");
        target.DropTable("wide");
        return outcome;
    };
    const Outcome pieces = run(true);
    const Outcome statements = run(false);
    ExpectTheSame(pieces, statements, 1);
    ASSERT_EQ(pieces.Rows.size(), 13999u);
    EXPECT_EQ(pieces.Rows[499][1], "100000");  // 1e5 into text, as the INSERT converts it
}

// The target's connection, counting the statements prepared for bound values.
class CountingPrepares final : public db::IConnection {
public:
    explicit CountingPrepares(db::IConnection& inner) : m_inner(inner) {}
    int Prepared = 0;

    const std::string& ConnectionString() const override { return m_inner.ConnectionString(); }
    void SetConnectionString(std::string text) override {
        m_inner.SetConnectionString(std::move(text));
    }
    bool Connected() const override { return m_inner.Connected(); }
    void Open() override { m_inner.Open(); }
    void Close() noexcept override { m_inner.Close(); }
    void BeginTrans() override { m_inner.BeginTrans(); }
    void CommitTrans() override { m_inner.CommitTrans(); }
    void RollbackTrans() override { m_inner.RollbackTrans(); }
    std::unique_ptr<db::IQuery> CreateQuery() override { return m_inner.CreateQuery(); }
    std::unique_ptr<db::IQuery> OpenSchema(db::SchemaRowset rowset,
                                           const std::vector<db::Restriction>& r) override {
        return m_inner.OpenSchema(rowset, r);
    }
    void CancelRunning() noexcept override { m_inner.CancelRunning(); }
    std::unique_ptr<db::IBoundStatement> PrepareBound(const std::string& sql) override {
        ++Prepared;
        return m_inner.PrepareBound(sql);
    }

private:
    db::IConnection& m_inner;
};

// The same script run on SQLite twice: with batches, whose rows are bound to one prepared
// INSERT where every value is a plain literal, and statement by statement. The rows (each
// value's type and exact value, in columns of every affinity), the failures and their messages
// must not differ.
TEST(BindAgreesWithStatements, RowsFailuresAndMessagesAreTheSame) {
    struct Outcome {
        int Failed = 0;
        std::vector<std::vector<std::string>> Rows;
        std::vector<std::string> Errors;
        int Prepared = 0;
    };
    const std::vector<std::string> columns = {"t", "i", "r", "n", "b", "x", "v"};
    const auto run = [&columns](bool batches) {
        const auto folder = FreshFolder(batches ? "bind-batches" : "bind-statements");
        TestDatabase target(Engine::SQLite, folder, "target");
        target.Exec(
            "CREATE TABLE mixed (id INTEGER PRIMARY KEY, t TEXT, i INTEGER, r REAL, n NUMERIC, "
            "b BLOB, x, v VARCHAR(5) NOT NULL CHECK (length(v) <= 5))");
        const std::string head = "INSERT INTO mixed(id, t, i, r, n, b, x, v) VALUES ";
        const auto script = folder / "script.sql";
        std::ofstream out(script, std::ios::binary);
        int id = 0;
        const auto block = [&](std::initializer_list<const char*> rows) {
            out << ScriptBuilder().Table("mixed").Text();
            for (const char* values : rows)
                out << head << "(" << ++id << ", " << values << ");\r\n";
        };
        // Every kind of literal into every affinity: a number into text, text into numbers,
        // leading zeros, zeros with a sign, exponents, blobs and text written as bytes.
        block({"'a''b', 7, 0.1, 1.50, X'00ff', 1.50, 'abc'",
               "1.50, 007, 7, '12', CAST(X'610D0A00' AS TEXT), '3', 'v'",
               "1e5, -0, -0.0, '1e2', X'', -0.0, ''",
               "'', '7.0', '0x10', ' 5', NULL, 9223372036854775807, 'w'",
               "-9223372036854775808, 1.0, 1, 0.30000000000000004, 'x', 1e-7, 'z'",
               "2.2250738585072014e-308, 1.7976931348623157e308, 4.9e-324, 123456789012345678, "
               "1.2345678901234567e-7, 0.1e1, 'q'"});
        // A value its check refuses, a NULL it may not take and (after the block, in its
        // batch) a key the table holds: the batch fails, and its statements run again one by
        // one.
        block({"'ok', 1, 1, 1, NULL, NULL, 'ok'", "'two', 1, 1, 1, NULL, NULL, 'ok'",
               "'long', 1, 1, 1, NULL, NULL, 'toolong'", "'null', 1, 1, 1, NULL, NULL, NULL",
               "'after', 2, 2, 2, NULL, NULL, 'ok'"});
        out << head << "(1, 'again', NULL, NULL, NULL, NULL, NULL, 'k');\r\n";
        // Values no binding takes as they are: an expression, a number beyond a double, an
        // integer beyond 64 bits. Their batches go as their text.
        block({"'a' || 'b', 1, 1, 1, NULL, NULL, 'e'", "'c', 2, 2, 2, NULL, NULL, 'e'"});
        block({"'big', 9e999, -9e999, 9223372036854775808, NULL, NULL, 'f'",
               "'c', 2, 2, 2, NULL, NULL, 'f'"});
        out.close();

        ExecutionOptions options = ExecutionOptionsFor(DatabaseEngine::SQLite);
        if (!batches)
            options.Path = WritePath::OneByOne;
        CountingPrepares counting(target.Connection());
        const ScriptOutcome executed = ExecuteOn(counting, script, options);
        Outcome outcome;
        outcome.Failed = executed.Failed;
        outcome.Prepared = counting.Prepared;
        outcome.Errors = PiecesBetween(executed.ErrorLog, "Error:      \t", "SQL Query:");
        std::string select = "SELECT id";
        for (const std::string& c : columns)
            select += ", typeof(" + c + ") || ':' || CASE typeof(" + c +
                      ") WHEN 'real' THEN printf('%.17g', " + c + ") ELSE quote(" + c + ") END";
        outcome.Rows = target.Rows(select + " FROM mixed ORDER BY id");
        return outcome;
    };
    const Outcome bound = run(true);
    const Outcome statements = run(false);
    ExpectTheSame(bound, statements, 3);
    ASSERT_EQ(bound.Rows.size(), 13u);
    EXPECT_EQ(bound.Rows[1][1], "text:'1.5'");  // 1.50 into text, as the INSERT converts it
    // The statements were prepared for binding (the first blocks), and only in batches.
    EXPECT_GE(bound.Prepared, 1);
    EXPECT_EQ(statements.Prepared, 0);
}

// Rows whose key the target holds, kept or updated by the statements' own clause: the same
// script run with the engine's batches (one multi-row INSERT with the clause, never COPY or LOAD
// DATA) and statement by statement gives the same rows, failures and messages. A key twice in
// one batch, a NULL into a NOT NULL column and a value too long each fail or land as they would
// alone.
class UpsertAgreesWithStatements
    : public ::testing::TestWithParam<std::tuple<Engine, ExistingRows>> {};

TEST_P(UpsertAgreesWithStatements, RowsFailuresAndMessagesAreTheSame) {
    const auto [engine, existing] = GetParam();
    const DatabaseEngine dialect = engine == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                                   : engine == Engine::MariaDB  ? DatabaseEngine::MySQL
                                                                : DatabaseEngine::SQLite;
    TZTTable table;
    table.TableName = "kept";
    for (const char* name : {"id", "name"}) {
        TZTField& field = table.AddField();
        field.FieldName = name;
        field.PrimaryKey = std::string(name) == "id";
    }
    const std::string tail = BuildConflictClause(table, dialect, existing).Text;
    struct Outcome {
        int Failed = 0;
        std::vector<std::vector<std::string>> Rows;
        std::vector<std::string> Errors;
    };
    const auto run = [&](bool batches) {
        const auto folder = FreshFolder(std::string("upsert-") + (batches ? "batches" : "one"));
        TestDatabase target(engine, folder, "target");
        target.DropTable("kept");
        target.Exec(std::string("CREATE TABLE kept (id INTEGER PRIMARY KEY, name VARCHAR(8) NOT "
                                "NULL)") +
                    (engine == Engine::MariaDB ? " ENGINE=InnoDB" : ""));
        target.Exec("INSERT INTO kept VALUES (1, 'old 1'), (2, 'old 2'), (50, 'old 50')");
        ScriptBuilder script;
        script.Table("kept");
        for (int i = 1; i <= 200; ++i) {
            std::string value = "'new " + std::to_string(i) + "'";
            if (i == 30)
                value = "NULL";
            if (i == 40 && engine != Engine::SQLite)
                value = "'much too long'";
            script.Line("INSERT INTO kept(id, name) VALUES (" + std::to_string(i) + ", " + value +
                        ")" + tail + ";");
            if (i == 60)  // the same key again, within the same batch
                script.Line("INSERT INTO kept(id, name) VALUES (2, 'again')" + tail + ";");
        }
        ExecutionOptions options = ExecutionOptionsFor(dialect);
        if (!batches)
            options.Path = WritePath::OneByOne;
        const ScriptOutcome executed = ExecuteOn(target, script.WriteTo(folder / "s.sql"), options);
        Outcome outcome{executed.Failed, target.Rows("SELECT id, name FROM kept ORDER BY id"),
                        PiecesBetween(executed.ErrorLog, "Error:      \t", "SQL Query:")};
        target.DropTable("kept");
        return outcome;
    };
    const Outcome batched = run(true);
    const Outcome single = run(false);
    EXPECT_EQ(batched.Failed, engine == Engine::SQLite ? 1 : 2);
    EXPECT_EQ(batched.Failed, single.Failed);
    EXPECT_EQ(batched.Errors, single.Errors);
    EXPECT_EQ(batched.Rows, single.Rows);
    ASSERT_GE(batched.Rows.size(), 2u);
    EXPECT_EQ(batched.Rows[1][1], existing == ExistingRows::Keep ? "old 2" : "again");
}

INSTANTIATE_TEST_SUITE_P(
    Engines, UpsertAgreesWithStatements,
    ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                       ::testing::Values(ExistingRows::Keep, ExistingRows::Update)),
    [](const auto& info) {
        return std::string(EngineName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == ExistingRows::Keep ? "Keep" : "Update");
    });

// The driver's connection settings hold for the bulk session too: the rows go where the
// statements would send them.
TEST(BulkSession, RunsTheSettingsTheDriverRanOnConnecting) {
    const auto folder = FreshFolder("bulk-settings");
    TestDatabase source(Engine::SQLite, folder, "source");
    TestDatabase setup(Engine::PostgreSQL, folder, "setup");
    setup.Exec("DROP SCHEMA IF EXISTS vx_elsewhere CASCADE");
    setup.Exec("CREATE SCHEMA vx_elsewhere");
    setup.DropTable("placed");
    for (const char* schema : {"public", "vx_elsewhere"})
        setup.Exec(std::string("CREATE TABLE ") + schema + ".placed (id INTEGER PRIMARY KEY)");
    source.Exec("CREATE TABLE placed (id INTEGER PRIMARY KEY)");
    source.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO placed SELECT i FROM n");

    auto target = db::CreateConnection();
    target->SetConnectionString(OleDbString(std::string(std::getenv("VORLANEX_TEST_PG_CONN")) +
                                            ";ConnSettings={SET search_path TO vx_elsewhere}"));
    target->Open();
    RunFixture run(source.Connection(), *target, folder);
    AddTable(run.Schema, "placed");
    run.Info.ODBCDestination = true;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(setup.Scalar("SELECT COUNT(*) FROM vx_elsewhere.placed"), "2000");
    EXPECT_EQ(setup.Scalar("SELECT COUNT(*) FROM public.placed"), "0");
    target->Close();
    setup.Exec("DROP SCHEMA vx_elsewhere CASCADE");
    setup.DropTable("placed");
}


// A MariaDB deadlock undoes the victim's whole transaction, not the statement: the run stops as
// for a lost connection, with the deadlock logged, and claims nothing of the table. (Sending the
// failed batch again would have committed a table with its first rows silently gone.)
TEST(ServerEndedTransaction, AMariaDBDeadlockStopsTheRunClaimingNothingOfItsTable) {
    const auto folder = FreshFolder("deadlock");
    TestDatabase target(Engine::MariaDB, folder, "target");
    target.DropTable("dl");
    target.DropTable("heavy");
    target.Exec("CREATE TABLE dl (id INTEGER PRIMARY KEY) ENGINE=InnoDB");
    target.Exec("CREATE TABLE heavy (id INTEGER PRIMARY KEY) ENGINE=InnoDB");
    ScriptBuilder script;
    script.Table("dl");
    for (int id = 1; id <= 1000; ++id)
        script.Line("INSERT INTO dl(id) VALUES (" + std::to_string(id) + ");");
    script.Line("INSERT INTO dl(id) VALUES (100000);");
    const auto path = script.WriteTo(folder / "script.sql");

    // Another session holds row 100000 and has done more work than the run: when the two wait
    // for each other, InnoDB undoes the run's transaction, the lighter one.
    TestConnection other(target.ConnectionString());
    other.Connection().BeginTrans();
    other.Exec("INSERT INTO heavy SELECT seq FROM seq_1_to_50000");
    other.Exec("INSERT INTO dl VALUES (100000)");

    std::atomic<bool> done = false;
    std::string stopped;
    std::thread run([&] {
        TStatusDisplay status;
        TErrorLog errorLog(folder, LocaleFormats{});
        const CancelFlag cancel;
        int failed = 0;
        try {
            TScriptExecutor(target.Connection(), status, errorLog, nullptr, nullptr, cancel,
                            ExecutionOptionsFor(DatabaseEngine::MySQL))
                .ExecuteScript(path, failed);
        } catch (const ConnectionLostError& error) {
            stopped = error.what();
        }
        done = true;
    });
    TestConnection watch(target.ConnectionString());
    // The run's load of the rows up to 100000 waits for the other session's lock.
    for (int i = 0;
         i < 600 && watch.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                 "WHERE INFO LIKE 'LOAD DATA%' AND TIME_MS > 500") == "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string otherFailed;
    try {
        other.Exec("INSERT INTO dl VALUES (5)");
    } catch (const db::DatabaseError& error) {
        otherFailed = error.what();
    }
    EXPECT_EQ(otherFailed, "");
    for (int i = 0; i < 200 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other.Connection().CommitTrans();
    run.join();

    EXPECT_NE(stopped.find("The target ended the transaction of table dl"), std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("Deadlock"), std::string::npos) << stopped;
    // The other session's two rows, nothing of the run's.
    EXPECT_EQ(target.Rows("SELECT id FROM dl ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"5"}, {"100000"}}));
    EXPECT_NE(ReadFile(folder / "DidiDovezidErrors.txt").find("Deadlock"), std::string::npos);
    target.DropTable("dl");
    target.DropTable("heavy");
}

}  // namespace
}  // namespace vorlanex::testing
