// INSERTs sent to the target in batches: a failing batch is run again statement by statement,
// so that exactly the rows that arrive one by one arrive, and exactly the failing statements are
// logged and counted; a cancel keeps exactly the rows the status log counted.
#include <gtest/gtest.h>

#include "ExportTestSupport.h"

namespace vorlanex::testing {
namespace {

constexpr int kRows = 1200;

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
        source->Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kRows) + ") INSERT INTO items SELECT i, 'r' || i FROM n");
        target->DropTable("items");
        // SQLite does not hold a VARCHAR to its length; the check does.
        const std::string length = GetParam().Kind == Engine::SQLite
                                       ? " CHECK (length(name) <= 10)"
                                       : "";
        target->Exec("CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(10) NOT NULL" +
                     length + ")" + GetParam().TableOptions);
        run = std::make_unique<RunFixture>(source->Connection(), target->Connection(), folder);
        AddTable(run->Schema, "items");
        run->Info.ODBCDestination = true;
    }

    // The statements the error log holds, in their order.
    std::vector<std::string> LoggedStatements() {
        const std::string log = ReadFile(run->Run->ErrorLog().Path());
        std::vector<std::string> statements;
        constexpr std::string_view kMarker = "SQL Query: \t";
        for (size_t at = log.find(kMarker); at != std::string::npos;
             at = log.find(kMarker, at + 1)) {
            const size_t start = at + kMarker.size();
            statements.push_back(log.substr(start, log.find("\r\n", start) - start));
        }
        return statements;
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
    // Every other row arrived as it was.
    const std::string matching = target->SQL().Kind == Engine::MariaDB
                                     ? "CONCAT('r', id)"
                                     : "'r' || CAST(id AS VARCHAR(10))";
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items WHERE name = " + matching),
              std::to_string(kRows - 3));
}

TEST_P(BatchExactness, ACancelKeepsExactlyTheRowsTheLogCounted) {
    run->Host.OnEvents = [&] {
        if (run->Status->Label() == "Status: Exporting Records" &&
            run->LogLines().back() == "items: |red:600")
            run->Run->TLB_CancelClick();
    };
    ASSERT_EQ(run->Export(), ExportOutcome::Cancelled);
    const auto lines = run->LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"items: |red:600", "", "*Extract Cancelled", ""}));
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM items"), "600");
    EXPECT_EQ(target->Scalar("SELECT MAX(id) FROM items"), "600");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BatchExactness,
    ::testing::Values(Target{Engine::SQLite, "", "SQLite"},
                      Target{Engine::PostgreSQL, "", "PostgreSQL"},
                      Target{Engine::MariaDB, " ENGINE=InnoDB", "MariaDB_InnoDB"},
                      Target{Engine::MariaDB, " ENGINE=MyISAM", "MariaDB_MyISAM"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vorlanex::testing
