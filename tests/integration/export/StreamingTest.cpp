// The same tables copied twice into each target: once as the default run does it (the whole
// script written, then executed) and once streaming (the rows executed as they are read, no
// script on disk), and streamed two tables at once. Rows, failures, their messages, the rejects,
// the counts and the status log must not differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "export/RunJournal.h"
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
    // The status log but for its line of the run's time.
    std::vector<std::string> Log;
    bool ScriptOnDisk = false;
};

class Streaming : public ::testing::TestWithParam<Target> {
protected:
    // A source of three tables: one whose rows are all kinds of values (and some too long for
    // a server's column), one whose keys the target holds in part, and one large enough to
    // cross the pipe's chunks many times.
    // Whether the runs delete the target's rows first.
    bool deleting = false;

    // A fresh folder for a test, named for the target.
    std::filesystem::path folderFor(const std::string& what) const {
        return FreshFolder(what + EngineName(GetParam().Kind) +
                           (GetParam().MariaDbEngine ? GetParam().MariaDbEngine : ""));
    }
    // What a target table's CREATE ends in: MariaDB's engine, or nothing.
    std::string engineClause() const {
        return GetParam().MariaDbEngine ? std::string(" ENGINE=") + GetParam().MariaDbEngine : "";
    }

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
        const std::string engine = engineClause();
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

    Outcome copy(bool stream, ExistingRows existing = ExistingRows::Fail, int jobs = 1) {
        const auto folder = folderFor(std::string(stream ? "streamed" : "scripted") +
                                      std::to_string(jobs) + "-");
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
        run.Misc.Jobs = jobs;
        run.Misc.DeleteRecs = deleting;
        Outcome outcome;
        outcome.Result = run.Export();
        for (const std::string& line : run.LogLines()) {
            if (line.find("Total Time") == std::string::npos)
                outcome.Log.push_back(line);
        }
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

// Two tables at once: the same rows, failures, messages, rejects and counts, and the status log
// in the tables' order, with and without the DELETE lines first.
TEST_P(Streaming, TablesAtOnceGiveWhatOneAfterAnotherGives) {
    for (const bool withDeletes : {false, true}) {
        SCOPED_TRACE(withDeletes ? "deleting first" : "not deleting");
        deleting = withDeletes;
        const Outcome alone = copy(true);
        const Outcome atOnce = copy(true, ExistingRows::Fail, 2);
        EXPECT_EQ(alone.Result, ExportOutcome::Complete);
        EXPECT_EQ(atOnce.Result, alone.Result);
        EXPECT_EQ(atOnce.Failed, alone.Failed);
        EXPECT_EQ(atOnce.People, alone.People);
        EXPECT_EQ(atOnce.Keys, alone.Keys);
        EXPECT_EQ(atOnce.Errors.size(), alone.Errors.size());
        // Failures of tables copied at once come as they happen: the same, in any order.
        auto sorted = [](std::vector<std::string> items) {
            std::sort(items.begin(), items.end());
            return items;
        };
        EXPECT_EQ(sorted(atOnce.Errors), sorted(alone.Errors));
        EXPECT_EQ(sorted(atOnce.FailedSql), sorted(alone.FailedSql));
        EXPECT_EQ(atOnce.Counts, alone.Counts);
        EXPECT_EQ(atOnce.Log, alone.Log);
        EXPECT_FALSE(atOnce.ScriptOnDisk);
        // The rejects hold the same statements; blocks of tables at once may alternate.
        const auto lines = [](const std::string& text) {
            std::vector<std::string> found;
            for (size_t at = 0; at < text.size();) {
                const size_t end = std::min(text.find('\n', at), text.size());
                if (text.compare(at, 6, "INSERT") == 0)
                    found.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            std::sort(found.begin(), found.end());
            return found;
        };
        // Deleting first, SQLite, which keeps long text, fails nothing.
        if (!withDeletes) {
            EXPECT_FALSE(lines(alone.Rejects).empty());
        }
        EXPECT_EQ(lines(atOnce.Rejects), lines(alone.Rejects));
    }
}

// Copied two at once, a table whose foreign key the target checks starts only once the table it
// refers to has committed: none of its rows fail for a parent not yet there.
TEST_P(Streaming, AtOnceATableWaitsForTheTablesItRefersTo) {
    const auto folder = folderFor("jobs-keys-");
    TestDatabase source(Engine::SQLite, folder, "source");
    source.Exec("CREATE TABLE jk_parent (id INTEGER PRIMARY KEY, t VARCHAR(40))");
    source.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO jk_parent SELECT i, printf('parent %d', i) FROM n");
    source.Exec("CREATE TABLE jk_child (id INTEGER PRIMARY KEY, parent_id INTEGER)");
    source.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO jk_child SELECT i, 100001 - i FROM n");
    TestDatabase target(GetParam().Kind, folder, "target");
    target.ExecQuietly("DROP TABLE jk_child");
    target.ExecQuietly("DROP TABLE jk_parent");
    const std::string engine = engineClause();
    target.Exec("CREATE TABLE jk_parent (id INTEGER PRIMARY KEY, t VARCHAR(40))" + engine);
    target.Exec(
        "CREATE TABLE jk_child (id INTEGER PRIMARY KEY, parent_id INTEGER, "
        "FOREIGN KEY (parent_id) REFERENCES jk_parent (id))" +
        engine);
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "jk_parent");
    AddTable(run.Schema, "jk_child");
    run.Info.ODBCDestination = true;
    run.Misc.Jobs = 2;
    EXPECT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(run.Run->FailedStatementCount(), 0);
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM jk_child"), "500");
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM jk_parent"), "100000");
    target.ExecQuietly("DROP TABLE jk_child");
    target.ExecQuietly("DROP TABLE jk_parent");
}

// Tables at once count their failures together: the run stops at its bound, with exactly that
// many logged, however the failures of the two tables fall.
TEST_P(Streaming, AtOnceTheBoundOfFailuresIsTheRuns) {
    const auto folder = folderFor("jobs-bound-");
    TestDatabase source(Engine::SQLite, folder, "source");
    TestDatabase target(GetParam().Kind, folder, "target");
    const std::string engine = engineClause();
    RunFixture run(source.Connection(), target.Connection(), folder);
    for (const std::string table : {"jb_one", "jb_two"}) {
        const std::string rows =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "SELECT i, 'row' FROM n";
        source.Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, t VARCHAR(40))");
        source.Exec("INSERT INTO " + table + " " + rows);
        target.ExecQuietly("DROP TABLE " + table);
        target.Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, t VARCHAR(40))" +
                    engine);
        // Every row's key is the target's already.
        for (int from = 1; from <= 3000; from += 500) {
            std::string values;
            for (int id = from; id < from + 500; ++id)
                values += (values.empty() ? "(" : ", (") + std::to_string(id) + ", 'mine')";
            target.Exec("INSERT INTO " + table + " VALUES " + values);
        }
        AddTable(run.Schema, table);
    }
    run.Info.ODBCDestination = true;
    run.Misc.Jobs = 2;
    run.Misc.MaxErrors = 5;
    EXPECT_THROW(run.Export(), TooManyErrorsError);
    EXPECT_EQ(run.Run->FailedStatementCount(), 5);
    const std::string log = ReadFile(run.Run->ErrorLog().Path());
    EXPECT_EQ(PiecesBetween(log, "SQL Query: \t", "\r\n").size(), 5u);
    for (const std::string table : {"jb_one", "jb_two"})
        target.ExecQuietly("DROP TABLE " + table);
}

// A cancel stops every table under way: each keeps what it executed, and the summary says how
// many rows that was; the journal names only the tables committed whole.
TEST_P(Streaming, ACancelStopsEveryTableAtOnce) {
    const auto folder = folderFor("jobs-cancel-");
    TestDatabase source(Engine::SQLite, folder, "source");
    TestDatabase target(GetParam().Kind, folder, "target");
    const std::string engine = engineClause();
    const std::vector<std::string> tables = {"jc_one", "jc_two", "jc_three"};
    RunFixture run(source.Connection(), target.Connection(), folder);
    for (const std::string& table : tables) {
        source.Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, t VARCHAR(40))");
        source.Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO " +
            table + " SELECT i, printf('row %d', i) FROM n");
        target.ExecQuietly("DROP TABLE " + table);
        target.Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, t VARCHAR(40))" +
                    engine);
        AddTable(run.Schema, table);
    }
    run.Info.ODBCDestination = true;
    run.Misc.Jobs = 3;
    run.Host.OnEvents = [&] {
        const std::string last = run.LogLines().back();
        if (last.starts_with("jc_one: |red:") && last != "jc_one: |red:0")
            run.Run->TLB_CancelClick();
    };
    ASSERT_EQ(run.Export(), ExportOutcome::Cancelled);
    std::int64_t copied = 0;
    for (const TableSummary& table : run.Run->Summary().Tables) {
        SCOPED_TRACE(table.Table);
        const std::string rows = target.Scalar("SELECT COUNT(*) FROM " + table.Table);
        EXPECT_EQ(rows, std::to_string(table.Statements.value_or(0)));
        copied += std::stoll(rows);
    }
    EXPECT_LT(copied, 600000);
    const std::vector<std::string> lines = run.LogLines();
    EXPECT_EQ(lines.at(lines.size() - 2), "*Extract Cancelled");
    const std::optional<JournalState> journal = TRunJournal(folder).Read();
    ASSERT_TRUE(journal.has_value());
    for (const std::string& committed : journal->Committed)
        EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM " + committed), "200000");
    for (const std::string& table : tables)
        target.ExecQuietly("DROP TABLE " + table);
}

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
        // Two tables at once keep and update alike.
        const Outcome atOnce = copy(true, existing, 2);
        EXPECT_EQ(atOnce.Result, scripted.Result);
        EXPECT_EQ(atOnce.Failed, scripted.Failed);
        EXPECT_EQ(atOnce.Keys, scripted.Keys);
        EXPECT_EQ(atOnce.People, scripted.People);
        EXPECT_EQ(atOnce.Counts, scripted.Counts);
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
