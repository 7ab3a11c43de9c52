// The executor's own logic, above any database: a batch that fails is replayed in parts, a
// cancel stops without counting what it stopped, a lost connection stops the run with nothing
// claimed. A fake target stands in for the driver; the real servers' tests prove the paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "export/ScriptExecutor.h"
#include "export/ScriptFormat.h"
#include "export/SqlText.h"

namespace vorlanex {
namespace {

// A target that keeps what it was sent; a statement holding a marker fails as the rule says.
struct FakeTarget {
    std::vector<std::string> Attempted;
    std::vector<std::string> Sent;
    std::vector<std::string> Committed;
    std::vector<std::string> Open;
    std::function<void(const std::string&)> Rule;
};

class FakeQuery final : public db::IQuery {
public:
    explicit FakeQuery(FakeTarget& target) : m_target(target) {}
    int FieldCount() const override { return 0; }
    const std::string& FieldName(int) const override { return m_sql; }
    FieldType FieldTypeOf(int) const override { return FieldType::String; }
    bool IsBinary(int) const override { return false; }
    bool IsNull(int) const override { return true; }
    std::string_view AsText(int) const override { return {}; }
    DateTime AsDateTime(int) const override { return {}; }
    std::int64_t AsInteger(int) const override { return 0; }
    bool AsBoolean(int) const override { return false; }
    int FieldIndex(std::string_view) const override { return -1; }
    void SetSQL(std::string sql) override { m_sql = std::move(sql); }
    const std::string& SQL() const override { return m_sql; }
    void Prepare() override {}
    void Open() override {}
    bool IsOpen() const override { return false; }
    bool IsEmpty() const override { return true; }
    void First() override {}
    void Next() override {}
    bool Eof() const override { return true; }
    std::int64_t RecordCount() override { return 0; }
    void Close() noexcept override {}
    void ExecSQL() override {
        m_target.Attempted.push_back(m_sql);
        if (m_target.Rule)
            m_target.Rule(m_sql);
        m_target.Sent.push_back(m_sql);
        m_target.Open.push_back(m_sql);
    }
    std::int64_t RowsAffected() const override { return 1; }

private:
    FakeTarget& m_target;
    std::string m_sql;
};

class FakeConnection final : public db::IConnection {
public:
    explicit FakeConnection(FakeTarget& target) : m_target(target) {}
    const std::string& ConnectionString() const override { return m_string; }
    void SetConnectionString(std::string text) override { m_string = std::move(text); }
    bool Connected() const override { return true; }
    void Open() override {}
    void Close() noexcept override {}
    void BeginTrans() override { m_target.Open.clear(); }
    void RollbackTrans() override { m_target.Open.clear(); }
    void CommitTrans() override {
        m_target.Committed.insert(m_target.Committed.end(), m_target.Open.begin(),
                                  m_target.Open.end());
        m_target.Open.clear();
    }
    std::unique_ptr<db::IQuery> CreateQuery() override {
        return std::make_unique<FakeQuery>(m_target);
    }
    std::unique_ptr<db::IQuery> OpenSchema(db::SchemaRowset,
                                           const std::vector<db::Restriction>&) override {
        return nullptr;
    }
    void CancelRunning() noexcept override {}

private:
    FakeTarget& m_target;
    std::string m_string;
};

std::string Insert(int id, const std::string& name) {
    return "INSERT INTO t(id, name) VALUES (" + std::to_string(id) + ", '" + name + "');";
}

class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlanex-script-run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs a block of INSERTs 1..rows, with the names the function gives; the error log goes
    // to logFolder, the test's folder by default.
    int Execute(int rows, const std::function<std::string(int)>& name, WritePath path,
                std::filesystem::path logFolder = {}) {
        const std::string separator = SeparatorLine();
        std::ofstream script(folder / "s.sql", std::ios::binary);
        script << separator << "\r\n" << kTableMarkerLine << "t\r\n" << separator << "\r\n";
        for (int i = 1; i <= rows; ++i)
            script << Insert(i, name(i)) << "\r\n";
        script.close();
        TStatusDisplay status;
        TErrorLog errorLog(logFolder.empty() ? folder : logFolder, LocaleFormats{});
        ExecutionOptions options;
        options.Path = path;
        int failed = 0;
        TScriptExecutor executor(connection, status, errorLog, nullptr, nullptr, cancel, options);
        struct LastLine {
            TStatusDisplay& status;
            std::string& line;
            ~LastLine() {
                line = status.Log().Lines().empty() ? std::string()
                                                    : status.Log().Lines().back().PlainText();
            }
        } lastLine{status, lastLog};
        executor.ExecuteScript(folder / "s.sql", failed);
        return failed;
    }

    std::filesystem::path folder;
    FakeTarget target;
    FakeConnection connection{target};
    CancelFlag cancel;
    std::string lastLog;
};

const auto plain = [](int i) { return "n" + std::to_string(i); };

TEST_F(ScriptRun, AFailedBatchRunsAgainOneByOneAndOnlyItsFailingStatementFails) {
    target.Rule = [](const std::string& sql) {
        if (sql.find("'bad'") != std::string::npos)
            throw db::DatabaseError("refused", "23000");
    };
    const int failed = Execute(
        10, [](int i) { return i == 4 ? std::string("bad") : plain(i); }, WritePath::MultiRow);
    EXPECT_EQ(failed, 1);
    // The first batch of ten went together and failed; then each statement went alone.
    ASSERT_EQ(target.Committed.size(), 9u);
    EXPECT_EQ(target.Committed.front(), Insert(1, "n1"));
    EXPECT_EQ(target.Committed.back(), Insert(10, "n10"));
    EXPECT_EQ(target.Attempted.size(), 11u);
    EXPECT_EQ(lastLog, "t: 10");
}

TEST_F(ScriptRun, ALargeFailedBatchIsSplitUntilItsFailingStatementsStandAlone) {
    // Failing statements at a batch's start and end, two side by side, and the last one.
    const std::set<int> bad = {1, 75, 400, 401, 1234, 3000};
    target.Rule = [](const std::string& sql) {
        if (sql.find("'bad'") != std::string::npos)
            throw db::DatabaseError("refused", "23000");
    };
    const int failed = Execute(
        3000, [&](int i) { return bad.contains(i) ? std::string("bad") : plain(i); },
        WritePath::MultiRow);
    EXPECT_EQ(failed, static_cast<int>(bad.size()));
    // Every other row arrived, in its order, each once.
    std::vector<std::string> expected;
    for (int i = 1; i <= 3000; ++i) {
        if (!bad.contains(i))
            expected.push_back(Insert(i, plain(i)));
    }
    std::vector<std::string> committed;
    for (const std::string& sent : target.Committed) {
        // A part's multi-row INSERT holds its rows after one head.
        const std::size_t values = sent.find("VALUES ");
        ASSERT_NE(values, std::string::npos) << sent;
        std::string rows = sent.substr(values + 7);
        rows.pop_back();
        for (std::size_t at = 0; at < rows.size();) {
            const std::size_t end = rows.find("), (", at);
            const std::size_t stop = end == std::string::npos ? rows.size() : end + 1;
            committed.push_back(sent.substr(0, values + 7) + rows.substr(at, stop - at) + ";");
            at = end == std::string::npos ? rows.size() : end + 3;
        }
    }
    EXPECT_EQ(committed, expected);
    // Far fewer attempts than statements: the parts around a failing one went together.
    EXPECT_LT(target.Attempted.size(), 300u) << target.Attempted.size();
    EXPECT_EQ(lastLog, "t: 3000");
}

TEST_F(ScriptRun, OneByOneNeverGathersStatements) {
    EXPECT_EQ(Execute(80, plain, WritePath::OneByOne), 0);
    EXPECT_EQ(target.Sent.size(), 80u);
    EXPECT_EQ(target.Committed.size(), 80u);
}

TEST_F(ScriptRun, BatchesEndWhereTheCountMovesAndGrowFromOneStep) {
    EXPECT_EQ(Execute(1000, plain, WritePath::MultiRow), 0);
    // 75 first, then each batch as large as all before it, until the table ends: a batch
    // never passes a shown count, and the first rows go before the large batches are gathered.
    const int lastRows[] = {75, 150, 300, 600, 1000};
    ASSERT_EQ(target.Sent.size(), std::size(lastRows));
    for (size_t i = 0; i < std::size(lastRows); ++i) {
        const int last = lastRows[i];
        EXPECT_NE(target.Sent[i].find("(" + std::to_string(last) + ", 'n"), std::string::npos) << i;
        EXPECT_EQ(target.Sent[i].find("(" + std::to_string(last + 1) + ", "), std::string::npos)
            << i;
    }
    EXPECT_EQ(lastLog, "t: 1000");
}

TEST_F(ScriptRun, ACancelStopsAndCountsNothingItStopped) {
    target.Rule = [this](const std::string& sql) {
        if (sql.find("(3, ") != std::string::npos) {
            cancel.Request();
            throw db::DatabaseError("canceling statement due to user request", "HY008");
        }
    };
    EXPECT_EQ(Execute(5, plain, WritePath::OneByOne), 0);
    // What ran before the cancel is committed and counted; the rest never ran.
    EXPECT_EQ(target.Committed.size(), 2u);
    EXPECT_EQ(lastLog, "t: 2");
}

// The error log cannot take a failure: the run stops, and the table's rows up to it are
// committed, with the status line showing exactly those.
TEST_F(ScriptRun, AnErrorLogThatFailsStopsTheRunShowingWhatItCommitted) {
    target.Rule = [](const std::string& sql) {
        if (sql.find("(100, ") != std::string::npos)
            throw db::DatabaseError("refused", "23000");
    };
    EXPECT_THROW(Execute(300, plain, WritePath::OneByOne, folder / "no-such-folder"), FileError);
    EXPECT_EQ(target.Committed.size(), 99u);
    EXPECT_EQ(lastLog, "t: 99");
}

TEST_F(ScriptRun, ALostConnectionStopsTheRunClaimingNothing) {
    target.Rule = [](const std::string& sql) {
        if (sql.find("(3, ") != std::string::npos)
            throw db::DatabaseError("server closed the connection unexpectedly.", "08S01");
    };
    std::string message;
    try {
        Execute(5, plain, WritePath::OneByOne);
        ADD_FAILURE() << "the run went on";
    } catch (const ConnectionLostError& error) {
        message = error.what();
    }
    EXPECT_EQ(message,
              "The connection to the target was lost: server closed the connection "
              "unexpectedly. Nothing of table t since its start was committed.");
    EXPECT_EQ(target.Sent.size(), 2u);
    EXPECT_TRUE(target.Committed.empty());
}

// A script of DELETE lines alone (a run whose tables all went elsewhere) keeps each table's
// count of deleted rows in the status log.
TEST_F(ScriptRun, AScriptOfDeletesAloneKeepsTheirCounts) {
    const std::string separator = SeparatorLine();
    std::ofstream script(folder / "d.sql", std::ios::binary);
    script << separator << "\r\n"
           << kDeleteMarkerLine << "\r\n"
           << separator << "\r\n"
           << "DELETE FROM b;\r\nDELETE FROM a;\r\n";
    script.close();
    TStatusDisplay status;
    TErrorLog errorLog(folder, LocaleFormats{});
    int failed = 0;
    TScriptExecutor(connection, status, errorLog, nullptr, nullptr, cancel)
        .ExecuteScript(folder / "d.sql", failed);
    std::vector<std::string> lines;
    for (const StatusLine& line : status.Log().Lines())
        lines.push_back(line.PlainText());
    EXPECT_EQ(lines, (std::vector<std::string>{"Deleting Records", "b: 1", "a: 1", ""}));
    EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace vorlanex
