// The same tables copied twice into each target: once as the default run does it (the whole
// script written, then executed) and once streaming (the rows executed as they are read, no
// script on disk). Rows, failures, their messages, the rejects and the counts must not differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "export/ScriptFormat.h"

namespace vorlanex::testing {
namespace {

struct Target {
    Engine Kind;
    // MariaDB's engine for the target tables; empty for the others.
    const char* MariaDbEngine;
};

struct Outcome {
    ExportOutcome Result = ExportOutcome::NotStarted;
    int Failed = 0;
    std::vector<std::vector<std::string>> People;
    std::vector<std::vector<std::string>> Keys;
    std::vector<std::string> Errors;
    std::vector<std::string> FailedSql;
    std::string Rejects;
    std::vector<std::string> Counts;
    bool ScriptOnDisk = false;
};

class Streaming : public ::testing::TestWithParam<Target> {
protected:
    // A source of three tables: one whose rows are all kinds of values (and some too long for
    // a server's column), one whose keys the target holds in part, and one large enough to
    // cross the pipe's chunks many times.
    static void fillSource(TestDatabase& source) {
        source.Exec(
            "CREATE TABLE st_people (id INTEGER PRIMARY KEY, name VARCHAR(10), note TEXT, "
            "born DATE, amount DECIMAL(8,2))");
        source.Exec(
            "INSERT INTO st_people VALUES (1, 'Ann', 'line one\nline two', '1990-02-28', 12.5),"
            "(2, 'Bérénice', '', NULL, -0.25), (3, 'much too long a name', 'x', '2001-01-01', 1),"
            "(4, NULL, 'quote '' and \\ backslash', '1970-01-01', NULL),"
            "(5, 'Zoë', '  blanks at the ends  ', '2024-12-31', 999999.99)");
        source.Exec("CREATE TABLE st_keys (id INTEGER PRIMARY KEY, v VARCHAR(20))");
        source.Exec("INSERT INTO st_keys VALUES (1, 'one'), (2, 'two'), (3, 'three')");
        source.Exec("CREATE TABLE st_many (id INTEGER PRIMARY KEY, t VARCHAR(200))");
        source.Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO st_many SELECT i, substr(printf('row %d %0150d', i, i * 7919), 1, "
            "100 + i % 50) FROM n");
    }

    void freshTarget(TestDatabase& target) {
        for (const char* table : {"st_people", "st_keys", "st_many"})
            target.ExecQuietly(std::string("DROP TABLE ") + table);
        const std::string engine =
            GetParam().MariaDbEngine ? std::string(" ENGINE=") + GetParam().MariaDbEngine : "";
        target.Exec(
            "CREATE TABLE st_people (id INTEGER PRIMARY KEY, name VARCHAR(10), note TEXT, "
            "born DATE, amount DECIMAL(8,2))" +
            engine);
        target.Exec("CREATE TABLE st_keys (id INTEGER PRIMARY KEY, v VARCHAR(20))" + engine);
        target.Exec("CREATE TABLE st_many (id INTEGER PRIMARY KEY, t VARCHAR(200))" + engine);
        // Rows the target holds already: their keys fail the copy's rows, one of them deep in
        // a large table, so that a batch sent while the next is read fails and runs again.
        target.Exec("INSERT INTO st_keys VALUES (2, 'mine')");
        target.Exec("INSERT INTO st_many VALUES (25000, 'mine')");
    }

    Outcome copy(bool stream, ExistingRows existing = ExistingRows::Fail) {
        const auto folder = FreshFolder(std::string("stream-") + EngineName(GetParam().Kind) +
                                        (GetParam().MariaDbEngine ? GetParam().MariaDbEngine : "") +
                                        (stream ? "-streamed" : "-scripted"));
        TestDatabase source(Engine::SQLite, folder, "source");
        fillSource(source);
        TestDatabase target(GetParam().Kind, folder, "target");
        freshTarget(target);
        RunFixture run(source.Connection(), target.Connection(), folder);
        for (const char* table : {"st_people", "st_keys", "st_many"})
            AddTable(run.Schema, table);
        run.Info.ODBCDestination = true;
        run.Misc.Stream = stream;
        run.Misc.Existing = existing;
        Outcome outcome;
        outcome.Result = run.Export();
        outcome.Failed = run.Run->FailedStatementCount();
        outcome.People =
            target.Rows("SELECT id, name, note, born, amount FROM st_people ORDER BY id");
        outcome.Keys = target.Rows("SELECT id, v FROM st_keys ORDER BY id");
        outcome.Counts.push_back(target.Scalar("SELECT COUNT(*) FROM st_many"));
        outcome.Counts.push_back(target.Scalar("SELECT SUM(LENGTH(t)) FROM st_many"));
        const std::string log = ReadFile(run.Run->ErrorLog().Path());
        outcome.Errors = PiecesBetween(log, "Error:      \t", "SQL Query:");
        outcome.FailedSql = PiecesBetween(log, "SQL Query: \t", "\r\n");
        // The failures of the two runs come in the same order: they are compared as they are.
        std::string rejects = ReadFile(run.Run->RejectsPath());
        // Its header's first lines carry the time of the run and the source's folder.
        rejects.erase(0, rejects.find("\r\n", rejects.find(kHeaderSourceLine)));
        outcome.Rejects = rejects;
        for (const TableSummary& table : run.Run->Summary().Tables)
            outcome.Counts.push_back(table.Table + " " + std::to_string(table.RowsRead) + " " +
                                     std::to_string(table.Statements.value_or(-1)) + " " +
                                     std::to_string(table.Failed.value_or(-1)) + " " +
                                     std::to_string(table.TargetRows.value_or(-1)));
        outcome.ScriptOnDisk = std::filesystem::exists(folder / kTemporaryScriptName);
        for (const char* table : {"st_people", "st_keys", "st_many"})
            target.ExecQuietly(std::string("DROP TABLE ") + table);
        return outcome;
    }
};

TEST_P(Streaming, GivesTheRowsFailuresMessagesRejectsAndCountsOfTheScript) {
    const Outcome scripted = copy(false);
    const Outcome streamed = copy(true);
    EXPECT_EQ(scripted.Result, ExportOutcome::Complete);
    EXPECT_EQ(streamed.Result, scripted.Result);
    // The key the target held fails everywhere; the long name fails where sizes are enforced.
    EXPECT_EQ(scripted.Failed, GetParam().Kind == Engine::SQLite ? 2 : 3);
    EXPECT_EQ(streamed.Failed, scripted.Failed);
    EXPECT_EQ(streamed.People, scripted.People);
    EXPECT_EQ(streamed.Keys, scripted.Keys);
    EXPECT_EQ(streamed.Errors, scripted.Errors);
    EXPECT_EQ(streamed.FailedSql, scripted.FailedSql);
    EXPECT_FALSE(scripted.Rejects.empty());
    EXPECT_EQ(streamed.Rejects, scripted.Rejects);
    EXPECT_EQ(streamed.Counts, scripted.Counts);
    EXPECT_EQ(scripted.Counts.front(), "30000");
    // Streaming leaves no script behind, nor writes one.
    EXPECT_FALSE(streamed.ScriptOnDisk);
}

// Rows whose key the target holds are updated or kept alike, streamed or not.
TEST_P(Streaming, UpdatesAndKeepsAsTheScriptDoes) {
    for (const ExistingRows existing : {ExistingRows::Update, ExistingRows::Keep}) {
        SCOPED_TRACE(existing == ExistingRows::Update ? "update" : "keep");
        const Outcome scripted = copy(false, existing);
        const Outcome streamed = copy(true, existing);
        EXPECT_EQ(scripted.Result, ExportOutcome::Complete);
        EXPECT_EQ(streamed.Result, scripted.Result);
        EXPECT_EQ(streamed.Failed, scripted.Failed);
        EXPECT_EQ(streamed.Keys, scripted.Keys);
        EXPECT_EQ(scripted.Keys.at(1).at(1), existing == ExistingRows::Update ? "two" : "mine");
        EXPECT_EQ(streamed.People, scripted.People);
        EXPECT_EQ(streamed.Errors, scripted.Errors);
        EXPECT_EQ(streamed.Rejects, scripted.Rejects);
        EXPECT_EQ(streamed.Counts, scripted.Counts);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Streaming,
                         ::testing::Values(Target{Engine::SQLite, nullptr},
                                           Target{Engine::PostgreSQL, nullptr},
                                           Target{Engine::MariaDB, "InnoDB"},
                                           Target{Engine::MariaDB, "MyISAM"}),
                         [](const auto& info) {
                             return std::string(EngineName(info.param.Kind)) +
                                    (info.param.MariaDbEngine ? info.param.MariaDbEngine : "");
                         });

}  // namespace
}  // namespace vorlanex::testing
