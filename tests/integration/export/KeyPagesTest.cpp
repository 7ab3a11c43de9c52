// A MariaDB table with an integer key is read in pages of rows in key order; every row arrives
// once, whatever the key's gaps and signs, and a table without such a key is read whole.
#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "export/KeyPages.h"

namespace vorlanex::testing {
namespace {

std::vector<std::string> InsertedKeys(const std::string& script) {
    return PiecesBetween(script, " VALUES (", ",");
}

TEST(KeyPages, EveryRowOfAPagedTableArrivesOnceInKeyOrder) {
    const auto folder = FreshFolder("key-pages");
    TestDatabase source(Engine::MariaDB, folder, "source");
    TestDatabase target(Engine::SQLite, folder, "target");
    const int rows = 2 * static_cast<int>(TKeyPages::kPageRows) + 1;
    for (const char* table : {"paged", "unkeyed"}) {
        source.DropTable(table);
        source.Exec(std::string("CREATE TABLE ") + table + " (id BIGINT" +
                    (std::string(table) == "paged" ? " PRIMARY KEY" : "") + ", name VARCHAR(20))");
        // Keys from below zero, with gaps: 3 * seq - 30000.
        source.Exec(std::string("INSERT INTO ") + table +
                    " SELECT 3 * CAST(seq AS SIGNED) - 30000, CONCAT('n', seq) FROM seq_1_to_" +
                    std::to_string(rows));
    }
    const auto selects = [&source] {
        return std::stoi(source.Rows("SHOW SESSION STATUS LIKE 'Com_select'")[0][1]);
    };
    const int selectsBefore = selects();
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "paged");
    AddTable(run.Schema, "unkeyed");
    run.Info.ODBCDestination = false;
    run.Info.FileName = (folder / "out.sql").string();
    run.Info.DBEngine = DatabaseEngine::SQLite;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);

    const std::string script = ReadFile(run.Info.FileName);
    const size_t second = script.find("-- Table: unkeyed");
    ASSERT_NE(second, std::string::npos);
    std::vector<std::string> expected;
    for (int i = 1; i <= rows; ++i)
        expected.push_back(std::to_string(3 * i - 30000));
    EXPECT_EQ(InsertedKeys(script.substr(0, second)), expected);
    auto unkeyed = InsertedKeys(script.substr(second));
    ASSERT_EQ(unkeyed.size(), expected.size());
    const auto lines = run.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "paged: |red:" + std::to_string(rows)),
              lines.end());
    // Read whole, the two tables take four SELECTs with the catalog's; the pages add two
    // SELECTs for the keys and two for the second and third page.
    EXPECT_EQ(selects() - selectsBefore, 8);
    // The snapshot of the pages has ended: the source takes new rows at once.
    source.Exec("INSERT INTO paged VALUES (999999, 'after')");
    source.DropTable("paged");
    source.DropTable("unkeyed");
}

// A paged table's row filter holds on every page: exactly the chosen rows arrive, in key order.
TEST(KeyPages, ARowFilterHoldsOnEveryPage) {
    const auto folder = FreshFolder("key-pages-filter");
    TestDatabase source(Engine::MariaDB, folder, "source");
    TestDatabase target(Engine::SQLite, folder, "target");
    const int rows = 2 * static_cast<int>(TKeyPages::kPageRows) + 1;
    source.DropTable("paged");
    source.Exec("CREATE TABLE paged (id BIGINT PRIMARY KEY, name VARCHAR(20))");
    source.Exec("INSERT INTO paged SELECT seq, CONCAT('n', seq) FROM seq_1_to_" +
                std::to_string(rows));
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "paged").RowFilter = "id % 7 = 0 OR name = 'n1'";
    run.Info.ODBCDestination = false;
    run.Info.FileName = (folder / "out.sql").string();
    run.Info.DBEngine = DatabaseEngine::SQLite;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    std::vector<std::string> expected{"1"};
    for (int i = 7; i <= rows; i += 7)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(InsertedKeys(ReadFile(run.Info.FileName)), expected);
    source.DropTable("paged");
}

}  // namespace
}  // namespace vorlanex::testing
