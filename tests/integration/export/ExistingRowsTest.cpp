// A target that holds some of the rows already: with keep its rows stay, with update they take
// the source's values; the rows it lacks arrive, its own rows stay, a row that fails for another
// reason still fails alone, and the summary counts what happened. On each engine, into the
// database and by a script file loaded with the engine's own client.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "ExportTestSupport.h"
#include "support/ServerStrings.h"

namespace vorlanex::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ExistingRowsTest
    : public ::testing::TestWithParam<std::tuple<Engine, ExistingRows, bool>> {
protected:
    Engine engine() const { return std::get<0>(GetParam()); }
    ExistingRows existing() const { return std::get<1>(GetParam()); }
    bool intoDatabase() const { return std::get<2>(GetParam()); }

    // The source: artists 1 to 275, the 200th without a name. The target: 1 to 100, the first
    // 20 named otherwise, and five of its own.
    void SetUp() override {
        folder = FreshFolder(std::string("existing-") + EngineName(engine()));
        source = std::make_unique<TestDatabase>(Engine::SQLite, folder, "source");
        target = std::make_unique<TestDatabase>(engine(), folder, "target");
        source->Exec("CREATE TABLE artist (id INTEGER PRIMARY KEY, name TEXT)");
        source->Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 275) "
            "INSERT INTO artist SELECT i, CASE WHEN i = 200 THEN NULL ELSE 'artist ' || i END "
            "FROM n");
        target->DropTable("artist");
        target->Exec(std::string("CREATE TABLE artist (id INTEGER PRIMARY KEY, name VARCHAR(100) "
                                 "NOT NULL)") +
                     (engine() == Engine::MariaDB ? " ENGINE=InnoDB" : ""));
        std::string rows;
        for (int i = 1; i <= 100; ++i)
            rows += (i > 1 ? ", " : "") + std::string("(") + std::to_string(i) + ", '" +
                    (i <= 20 ? "changed " : "artist ") + std::to_string(i) + "')";
        for (int i = 1001; i <= 1005; ++i)
            rows += ", (" + std::to_string(i) + ", 'own " + std::to_string(i) + "')";
        target->Exec("INSERT INTO artist VALUES " + rows);
    }
    void TearDown() override { target->DropTable("artist"); }

    // Loaded on past a failing statement, as a person reading the client's messages would.
    int loadGoingOn(const std::filesystem::path& script) {
        std::string command;
        switch (engine()) {
            case Engine::SQLite:
                command = "sqlite3 '" + target->SQLiteFile().string() + "' < '" +
                          script.string() + "' 2>/dev/null";
                break;
            case Engine::PostgreSQL:
                command =
                    "PGPASSWORD=\"$VORLANEX_TEST_PG_PASSWORD\" psql -q -X -h 127.0.0.1 -p "
                    "\"$VORLANEX_TEST_PG_PORT\" -U \"$VORLANEX_TEST_PG_USER\" -d "
                    "\"$VORLANEX_TEST_PG_DB\" -f '" +
                    script.string() + "' >/dev/null 2>&1";
                break;
            case Engine::MariaDB:
                command =
                    "mariadb --no-defaults --force -h 127.0.0.1 -P \"$VORLANEX_TEST_MARIADB_PORT\" "
                    "-u \"$VORLANEX_TEST_MARIADB_USER\" -p\"$VORLANEX_TEST_MARIADB_PASSWORD\" "
                    "\"$VORLANEX_TEST_MARIADB_DB\" < '" +
                    script.string() + "' 2>/dev/null";
                break;
        }
        return std::system(command.c_str());
    }

    std::filesystem::path folder;
    std::unique_ptr<TestDatabase> source;
    std::unique_ptr<TestDatabase> target;
};

TEST_P(ExistingRowsTest, KeepsOrUpdatesTheRowsTheTargetHolds) {
    RunFixture run(source->Connection(), target->Connection(), folder);
    AddTable(run.Schema, "artist");
    run.Misc.Existing = existing();
    run.Info.ODBCDestination = intoDatabase();
    if (!intoDatabase()) {
        run.Info.FileName = (folder / "artist.sql").string();
        run.Info.DBEngine = engine() == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                            : engine() == Engine::MariaDB  ? DatabaseEngine::MySQL
                                                           : DatabaseEngine::SQLite;
    }
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    if (!intoDatabase())
        loadGoingOn(run.Info.FileName);

    const bool update = existing() == ExistingRows::Update;
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM artist"), "279");  // 100 + 174 + 5
    EXPECT_EQ(target->Scalar("SELECT name FROM artist WHERE id = 7"),
              update ? "artist 7" : "changed 7");
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM artist WHERE name LIKE 'changed %'"),
              update ? "0" : "20");
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM artist WHERE id > 1000"), "5");
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM artist WHERE id = 200"), "0");
    EXPECT_EQ(target->Scalar("SELECT name FROM artist WHERE id = 275"), "artist 275");
    if (intoDatabase()) {
        // The NULL name fails alone, logged and counted.
        EXPECT_EQ(run.Run->FailedStatementCount(), 1) << ReadFile(run.Run->ErrorLog().Path());
        const TableSummary& summary = run.Run->Summary().Tables.at(0);
        EXPECT_EQ(summary.Inserted, 174);
        EXPECT_EQ(summary.Kept, update ? std::nullopt : std::optional<std::int64_t>(100));
        EXPECT_EQ(summary.Updated, update ? std::optional<std::int64_t>(100) : std::nullopt);
        const std::string json = SummaryJson(run.Run->Summary());
        EXPECT_NE(json.find(std::string("\"inserted\": 174, \"updated\": ") +
                            (update ? "100, \"kept\": null" : "null, \"kept\": 100")),
                  std::string::npos)
            << json;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ExistingRowsTest,
    ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                       ::testing::Values(ExistingRows::Keep, ExistingRows::Update),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(EngineName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == ExistingRows::Keep ? "Keep" : "Update") +
               (std::get<2>(info.param) ? "IntoTheDatabase" : "ByScriptFile");
    });

// A table without key fields cannot keep or update: the run refuses it with a message rather
// than copy it with plain INSERTs, and check names it as a problem.
TEST(ExistingRowsWithoutKey, TheTableIsRefusedLoudly) {
    const auto folder = FreshFolder("existing-nokey");
    TestDatabase source(Engine::SQLite, folder, "source");
    TestDatabase target(Engine::SQLite, folder, "target");
    source.Exec("CREATE TABLE nokey (a INTEGER, b TEXT)");
    source.Exec("INSERT INTO nokey VALUES (1, 'x'), (2, 'y')");
    target.Exec("CREATE TABLE nokey (a INTEGER, b TEXT)");
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "nokey");
    run.Misc.Existing = ExistingRows::Update;
    const CheckReport report = CreateMissingTables(run);
    ASSERT_EQ(report.Findings.size(), 1u);
    EXPECT_EQ(report.Findings[0].Kind, "cannot-keep-or-update");
    EXPECT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM nokey"), "0");
    EXPECT_NE(ReadFile(run.Run->ErrorLog().Path()).find("has no exported key fields"),
              std::string::npos);
    EXPECT_NE(SummaryText(run.Run->Summary()).find("nokey: refused: "), std::string::npos)
        << SummaryText(run.Run->Summary());
}

}  // namespace
}  // namespace vorlanex::testing
