// vorlanex-cli where runs meet each other, broken servers, locked tables, odd files and closed
// pipes: nothing is lost, and nothing is reported that did not happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "CliDatabases.h"
#include "CliTestSupport.h"
#include "db/Database.h"
#include "export/RunLock.h"
#include "support/ScriptBuilder.h"
#include "support/TestServers.h"

namespace vorlanex::testing {
namespace {

using namespace std::chrono_literals;

// Waits for a condition, at most the given time.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A server of this test's own, started by the project's script, that the test may kill.
class PrivateServer {
public:
    explicit PrivateServer(Engine kind) : m_kind(kind) {
        const std::string output =
            script("start-one " + std::string(kind == Engine::PostgreSQL ? "pg" : "mariadb"));
        std::istringstream words(output);
        words >> m_dir >> m_port;
    }
    ~PrivateServer() {
        if (!m_dir.empty())
            script("stop-one " + m_dir);
    }
    bool Started() const { return !m_dir.empty() && !m_port.empty(); }
    void Kill() { script("kill-one " + m_dir); }
    // MariaDB: a statement as the server's root, through its socket (global settings).
    void RootExec(const std::string& sql) {
        const std::string command = "mariadb --no-defaults --socket=" + m_dir +
                                    "/mariadb/mysqld.sock -uroot -e \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void Restart() { script("restart-one " + m_dir); }
    std::string ConnectionString() const {
        const bool pg = m_kind == Engine::PostgreSQL;
        return OleDbString(
            std::string(pg ? "DRIVER={PostgreSQL Unicode}" : "DRIVER={MariaDB Unicode}") +
            ";SERVER=127.0.0.1;PORT=" + m_port + ";DATABASE=vorlanex;UID=vorlanex;PWD=" +
            (pg ? "vorlanex-pg-secret" : "vorlanex-maria-secret"));
    }

private:
    static std::string script(const std::string& arguments) {
        const std::string command =
            std::string(VORLANEX_SOURCE_DIR) + "/scripts/test-servers " + arguments + " 2>&1";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            EXPECT_EQ(pclose(pipe), 0) << command << ": " << output;
        }
        return output;
    }

    Engine m_kind;
    std::string m_dir;
    std::string m_port;
};

class CliFaults : public Cli {
protected:
    // Waits for the started runner to end; one that is still running then is killed, so that
    // no test leaves it behind. True when it ended by itself.
    static bool waitForExit(pid_t pid, int& status, std::chrono::seconds timeout) {
        const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return ended;
    }
    // A template of one command line of `new`.
    std::string newTemplate(const std::string& name, std::vector<std::string> args) {
        const std::string path = (folder / name).string();
        args.insert(args.begin(), "new");
        args.insert(args.end(), {"--output", path});
        const Result made = cli(args);
        EXPECT_EQ(made.Exit, 0) << made.Err;
        return path;
    }
    std::string numbers(const std::string& file, int rows) {
        return sqlite(file,
                      "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20));"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                      "i < " +
                          std::to_string(rows) +
                          ") INSERT INTO numbers SELECT i, 'n' || i FROM n;");
    }
};

TEST_F(CliFaults, ASecondRunInTheSameFolderIsRefusedAndTheFirstCompletes) {
    const std::string source = numbers("source.db", 400000);
    const std::string target =
        sqlite("target.db", "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20));");
    const std::string intoDatabase =
        newTemplate("db.etf", {"--source", source, "--target", target, "--table", "numbers"});
    const std::string intoFile = newTemplate(
        "file.etf",
        {"--source", source, "--file", (folder / "out.sql").string(), "--table", "numbers"});

    // A database run under way; a file run starts meanwhile.
    const fs::path firstOut = folder / "first.out";
    const pid_t first = start({"run", intoDatabase}, {}, firstOut);
    ASSERT_TRUE(waitFor(
        [&] { return readFile(firstOut).find("Reading Records") != std::string::npos; }, 20s));
    const Result second = cli({"run", intoFile});
    EXPECT_EQ(second.Exit, 2);
    EXPECT_NE(second.Err.find("Another export is using the program folder"), std::string::npos)
        << second.Err;
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(firstOut);
    EXPECT_EQ(sqliteScalar("target.db", "SELECT COUNT(*) FROM numbers"), "400000");
    EXPECT_NE(readFile(firstOut).find("Extract Complete!"), std::string::npos);

    // The other order: a file run holds the folder (with its error log); a database run starts.
    std::ofstream(folder / "DidiDovezidErrors.txt") << "the first run's record\r\n";
    std::ofstream(folder / "zttemp.sql") << "-- the first run's script\r\n";
    {
        const RunFolderLock held(folder);
        const Result refused = cli({"run", intoDatabase});
        EXPECT_EQ(refused.Exit, 2);
        EXPECT_NE(refused.Err.find("Another export is using the program folder"),
                  std::string::npos);
    }
    EXPECT_EQ(readFile(folder / "DidiDovezidErrors.txt"), "the first run's record\r\n");
    EXPECT_EQ(readFile(folder / "zttemp.sql"), "-- the first run's script\r\n");
    // Once it has ended, the next run goes.
    EXPECT_EQ(cli({"run", intoFile}).Exit, 0);
}

TEST_F(CliFaults, AReadOnlyProgramFolderDoesNotStopAFileExport) {
    const std::string source = numbers("source.db", 10);
    const std::string path = newTemplate(
        "t.etf",
        {"--source", source, "--file", (folder / "out.sql").string(), "--table", "numbers"});
    const fs::path readOnly = folder / "read-only";
    fs::create_directories(readOnly);
    ASSERT_EQ(mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0)
        << "mounting a read-only folder needs root: " << std::strerror(errno);
    const Result run = cli({"run", path}, {"VORLANEX_HOME=" + readOnly.string()});
    umount(readOnly.c_str());
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(readFile(folder / "out.sql").find("INSERT INTO numbers"), std::string::npos);
}

TEST_F(CliFaults, OnlyARegularFileIsATemplate) {
    const fs::path fifo = folder / "pipe.etf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = start({"run", fifo.string()});
    int status = 0;
    const bool ended = waitForExit(pid, status, 5s);
    ASSERT_TRUE(ended) << "the run waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 64);
    EXPECT_NE(readFile(folder / "stderr").find("is not a regular file"), std::string::npos);
}

TEST_F(CliFaults, ANameATemplateCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const std::string source = sqlite(
        "source.db", "CREATE TABLE fine (id INTEGER); CREATE TABLE \"two\nlines\" (id INTEGER);");
    const Result made = cli(
        {"new", "--source", source, "--file", "out.sql", "--output", (folder / "t.etf").string()});
    EXPECT_EQ(made.Exit, 2);
    EXPECT_NE(made.Err.find("The table \"two lines\" holds a line break"), std::string::npos)
        << made.Err;
    EXPECT_FALSE(fs::exists(folder / "t.etf"));
}

TEST_F(CliFaults, PasswordsNeverReachATemplateNorTheCommandLine) {
    const std::string user = RequiredEnv("VORLANEX_TEST_PG_USER");
    const std::string password = RequiredEnv("VORLANEX_TEST_PG_PASSWORD");
    const std::string port = RequiredEnv("VORLANEX_TEST_PG_PORT");
    const std::string withoutPassword =
        OleDbString("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + port +
                    ";DATABASE=vorlanex;UID=" + user);
    const std::string withPassword =
        OleDbString("DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + port +
                    ";DATABASE=vorlanex;UID=" + user + ";pwd=" + password);
    Db(withPassword).Exec("CREATE TABLE IF NOT EXISTS cli_secret (id INTEGER)");

    // tables and new take the password from the environment, as run does.
    const std::string env = "VORLANEX_SOURCE_PASSWORD=" + password;
    const Result listed = cli({"tables", withoutPassword}, {env});
    EXPECT_EQ(listed.Exit, 0) << listed.Err;
    EXPECT_NE(listed.Out.find("cli_secret\tTABLE"), std::string::npos);
    EXPECT_EQ(cli({"tables", withoutPassword}).Exit, 2);  // and without it, the server refuses
    const fs::path path = folder / "t.etf";
    const Result made = cli({"new", "--source", withoutPassword, "--target", withPassword,
                             "--table", "cli_secret", "--output", path.string()},
                            {env});
    EXPECT_EQ(made.Exit, 0) << made.Err;
    // A password in any letter case inside the quoted ODBC string stays out of the template.
    const std::string stored = readFile(path);
    EXPECT_EQ(stored.find(password), std::string::npos) << stored;
    EXPECT_NE(stored.find("UID=" + user), std::string::npos) << stored;
    Db(withPassword).Exec("DROP TABLE cli_secret");
}

TEST_F(CliFaults, OptionsMayStandAnywhere) {
    const std::string source =
        sqlite("source.db", "CREATE TABLE t (id INTEGER); CREATE VIEW v AS SELECT * FROM t;");
    const Result views = cli({"tables", "--views", source});
    EXPECT_EQ(views.Exit, 0) << views.Err;
    EXPECT_EQ(views.Out, "t\tTABLE\nv\tVIEW\n");
    EXPECT_EQ(cli({"tables", "--", source, "--views"}).Exit, 64);  // after "--", an operand
    const std::string path = newTemplate(
        "t.etf", {"--table", "t", "--file", (folder / "o.sql").string(), "--source", source});
    const Result run = cli({"run", "--quiet", "--", path});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
}

TEST_F(CliFaults, AClosedPipeOnStandardOutputNeitherKillsNorPassesTheRun) {
    const std::string source = numbers("source.db", 5000);
    const std::string target =
        sqlite("target.db", "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20));");
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--target", target, "--table", "numbers"});
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);  // as "| head -1" does once it has its line
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        const int err = open((folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        setenv("VORLANEX_HOME", folder.c_str(), 1);
        execl(VORLANEX_CLI_PATH, VORLANEX_CLI_PATH, "run", path.c_str(), nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(readFile(folder / "stderr").find("cannot write to standard output"),
              std::string::npos);
    EXPECT_EQ(sqliteScalar("target.db", "SELECT COUNT(*) FROM numbers"), "5000");
}

TEST_F(CliFaults, OnATerminalTheOpenLineIsShownLiveAndTheLogStaysTheLog) {
    const std::string source = numbers("source.db", 1500000);
    const std::string path = newTemplate(
        "t.etf", {"--source", source, "--file", (folder / "o.sql").string(), "--table", "numbers"});
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("VORLANEX_HOME", folder.c_str(), 1);
        execl(VORLANEX_CLI_PATH, VORLANEX_CLI_PATH, "run", path.c_str(), nullptr);
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
        screen.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
    // The live line: the table, its rows so far of its total counted at its start, the
    // percentage and the time left.
    EXPECT_NE(screen.find("\r\033[Knumbers: "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" of 1500000 rows ("), std::string::npos) << screen;
    EXPECT_NE(screen.find("%), "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" rows/s, about "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left"), std::string::npos) << screen;
    // Without the live lines, what is left is the status log, line by line.
    std::string log;
    for (size_t at = 0; at < screen.size();) {
        const size_t live = screen.find("\r\033[K", at);
        const size_t end = live == std::string::npos ? screen.size() : live;
        log += screen.substr(at, end - at);
        if (live == std::string::npos)
            break;
        // A live line runs up to the next clear; a printed line follows a clear directly.
        const size_t next = screen.find("\r\033[K", live + 4);
        const size_t newline = screen.find('\n', live + 4);
        at = next != std::string::npos && (newline == std::string::npos || next < newline)
                 ? next
                 : live + 4;
    }
    std::string plain;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == '\033') {
            i = log.find('m', i);
            continue;
        }
        if (log[i] != '\r')
            plain += log[i];
    }
    EXPECT_NE(plain.find("\nExporting Records\nnumbers: 1500000\n\nExtract Complete!\n"),
              std::string::npos)
        << plain;
}

// For logs: a line per table with its total and per tenth of it, terminal or not; without it,
// standard error away from a terminal holds nothing of the progress.
TEST_F(CliFaults, PlainProgressTellsEachTableAndEachTenthOfIt) {
    const std::string source = numbers("source.db", 50000);
    const std::string path = newTemplate(
        "t.etf", {"--source", source, "--file", (folder / "o.sql").string(), "--table", "numbers"});
    const Result plain = cli({"run", path, "--progress=plain"});
    EXPECT_EQ(plain.Exit, 0) << plain.Err;
    EXPECT_NE(plain.Err.find("numbers: 50000 rows\n"), std::string::npos) << plain.Err;
    EXPECT_NE(plain.Err.find("numbers: 100% (50000 of 50000 rows)\n"), std::string::npos)
        << plain.Err;
    EXPECT_EQ(occurrences(plain.Err, "% ("), 10u) << plain.Err;
    const Result quiet = cli({"run", path});
    EXPECT_EQ(quiet.Exit, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err.find("rows ("), std::string::npos) << quiet.Err;
    EXPECT_EQ(quiet.Err.find("% ("), std::string::npos) << quiet.Err;
    EXPECT_EQ(cli({"run", path, "--progress", "loud"}).Exit, 64);
}

// --existing: written into a new template, overridden for one run, refused when unknown.
TEST_F(CliFaults, ExistingRowsAreKeptOrUpdatedAsTold) {
    const std::string source =
        sqlite("source.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                            "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');");
    const std::string target = sqlite("target.db",
                                      "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                                      "INSERT INTO t VALUES (1, 'old');");
    const std::string path = newTemplate(
        "t.etf", {"--source", source, "--target", target, "--table", "t", "--existing", "keep"});
    EXPECT_NE(readFile(path).find("ExistingRows=keep"), std::string::npos);
    const std::string summary = (folder / "summary.json").string();
    const Result kept = cli({"run", path, "--summary", summary});
    EXPECT_EQ(kept.Exit, 0) << kept.Err;
    EXPECT_EQ(sqliteScalar("target.db", "SELECT v FROM t WHERE id = 1"), "old");
    EXPECT_NE(readFile(summary).find("\"inserted\": 2, \"updated\": null, \"kept\": 1"),
              std::string::npos)
        << readFile(summary);
    const Result updated = cli({"run", path, "--existing=update"});
    EXPECT_EQ(updated.Exit, 0) << updated.Err;
    EXPECT_EQ(sqliteScalar("target.db", "SELECT v FROM t WHERE id = 1"), "a");
    EXPECT_NE(updated.Err.find("inserted"), std::string::npos) << updated.Err;
    const Result unknown = cli({"run", path, "--existing", "overwrite"});
    EXPECT_EQ(unknown.Exit, 64);
    EXPECT_NE(unknown.Err.find("--existing takes fail, keep or update"), std::string::npos);
}

// A row filter chooses the rows a table copies; one the source cannot read stops the run with
// the source's message before anything is written, and one that is not one condition is refused.
TEST_F(CliFaults, RowFiltersChooseTheRowsAndABadOneStopsBeforeAnythingIsWritten) {
    const fs::path chinook = folder / "chinook.sqlite";
    fs::copy_file(fs::path(VORLANEX_SOURCE_DIR) / "tests/fixtures/chinook/Chinook_Sqlite.sqlite",
                  chinook);
    const std::string source = "Provider=SQLite;Data Source=" + chinook.string();
    const fs::path script = folder / "germany.sql";
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--file", script.string(), "--engine", "8",
                              "--table", "Customer", "--where", "Customer=Country = 'Germany'"});
    EXPECT_NE(readFile(path).find("RowFilter=Country = 'Germany'"), std::string::npos);
    const Result run = cli({"run", path, "--progress=plain"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    const std::string written = readFile(script);
    EXPECT_EQ(occurrences(written, "INSERT INTO"), 4u) << written;
    // The progress counts the chosen rows, not the table's.
    EXPECT_NE(run.Err.find("Customer: 4 rows"), std::string::npos) << run.Err;

    fs::remove(script);
    const std::string bad =
        newTemplate("bad.etf", {"--source", source, "--file", script.string(), "--engine", "8",
                                "--table", "Customer", "--where", "Customer=Countree = 'x'"});
    const Result stopped = cli({"run", bad});
    EXPECT_EQ(stopped.Exit, 2);
    EXPECT_NE(stopped.Err.find("The row filter of table Customer cannot be read by the source"),
              std::string::npos)
        << stopped.Err;
    EXPECT_NE(stopped.Err.find("Countree"), std::string::npos) << stopped.Err;
    EXPECT_FALSE(fs::exists(script));
    for (const char* notOne : {"Customer=1 = 1; DELETE FROM Customer", "Customer=1 = 1 -- x",
                               "Customer=(1 = 1", "Nowhere=1 = 1"}) {
        const Result refused = cli({"new", "--source", source, "--file", script.string(),
                                    "--table", "Customer", "--where", notOne, "--output",
                                    (folder / "no.etf").string()});
        EXPECT_EQ(refused.Exit, 64) << notOne;
    }
}

// A subset that cannot be chosen is refused with what stands in its way, before a template or a
// script is written: a dependent table none of whose foreign keys reaches a chosen table,
// dependents that refer to each other, a ring of tables whose keys are followed. A run of a
// template holding such a subset stops the same way.
TEST_F(CliFaults, ASubsetThatCannotBeChosenIsRefusedBeforeAnythingIsWritten) {
    const std::string ring = sqlite(
        "ring.db",
        "CREATE TABLE lone (id INTEGER PRIMARY KEY);"
        "CREATE TABLE a (id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES b(id), n INTEGER);"
        "CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));");
    const fs::path script = folder / "s.sql";
    const auto refused = [&](std::vector<std::string> args, const std::string& message) {
        args.insert(args.begin(), {"new", "--source", ring, "--file", script.string()});
        args.insert(args.end(), {"--output", (folder / "no.etf").string()});
        const Result result = cli(args);
        EXPECT_EQ(result.Exit, 2) << result.Out;
        EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
        EXPECT_FALSE(fs::exists(folder / "no.etf"));
    };
    refused({"--table", "a", "--table", "lone", "--where", "a=n = 1", "--dependents", "lone"},
            "Table lone takes the rows that refer to chosen rows, but none of its foreign keys "
            "refers to a ticked table whose rows are chosen");
    refused({"--table", "a", "--table", "b", "--dependents", "a", "--dependents", "b"},
            "The dependent tables a, b refer to each other in a ring");
    refused({"--table", "a", "--where", "a=n = 1", "--follow-keys"},
            "The foreign keys of tables a, b form a ring");

    // The same subset written into a template by hand stops its run.
    const std::string path = newTemplate(
        "t.etf", {"--source", ring, "--file", script.string(), "--table", "a", "--table", "lone"});
    std::string text = readFile(path);
    const size_t at = text.find("[TableName2]\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + 14, "Dependents=1\r\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const Result run = cli({"run", path});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Err.find("Table lone takes the rows that refer"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(script));
}

// --order-by-keys puts each ticked table after those its foreign keys refer to (Chinook's
// InvoiceLine after Invoice after Customer after Employee, whatever order they were named in);
// tables whose keys form a cycle keep their order and are named.
TEST_F(CliFaults, TablesAreOrderedByTheirForeignKeys) {
    const fs::path chinook = folder / "chinook.sqlite";
    fs::copy_file(fs::path(VORLANEX_SOURCE_DIR) / "tests/fixtures/chinook/Chinook_Sqlite.sqlite",
                  chinook);
    const std::string source = "Provider=SQLite;Data Source=" + chinook.string();
    const std::string path = newTemplate(
        "t.etf", {"--source", source, "--file", (folder / "o.sql").string(), "--table",
                  "InvoiceLine", "--table", "Invoice", "--table", "Customer", "--table",
                  "Employee", "--order-by-keys"});
    const std::string text = readFile(path);
    std::vector<size_t> at;
    for (const char* table : {"=Employee\r", "=Customer\r", "=Invoice\r", "=InvoiceLine\r"})
        at.push_back(text.find(table));
    for (size_t i = 0; i < at.size(); ++i)
        ASSERT_NE(at[i], std::string::npos) << i << text;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;

    const std::string ring = sqlite(
        "ring.db",
        "CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));"
        "CREATE TABLE a (id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES b(id));"
        "CREATE TABLE c (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));");
    const Result cycle =
        cli({"new", "--source", ring, "--file", (folder / "r.sql").string(), "--table", "c",
             "--table", "b", "--table", "a", "--order-by-keys", "--output",
             (folder / "r.etf").string()});
    EXPECT_EQ(cycle.Exit, 0) << cycle.Err;
    // c only waits for the ring of b and a: it goes after them, and is not named.
    EXPECT_NE(cycle.Out.find("The tables b, a could not be put in key order"), std::string::npos)
        << cycle.Out;
    const std::string ringTemplate = readFile(folder / "r.etf");
    EXPECT_LT(ringTemplate.find("=a\r"), ringTemplate.find("=c\r")) << ringTemplate;
}

// Ten rows, the sixth of them one the target refuses.
class CliRowFailure : public CliFaults, public ::testing::WithParamInterface<Engine> {
protected:
    std::string target() {
        if (GetParam() == Engine::SQLite)
            return sqlite("target.db", "CREATE TABLE placeholder (id INTEGER);");
        return ServerConnectionString(GetParam());
    }
};

TEST_P(CliRowFailure, AFailedStatementNeverTakesTheRowsBeforeIt) {
    const std::string targetString = target();
    Db targetDb(targetString);
    // Invalid UTF-8 (41 C3 28 FF 42) where the target keeps UTF-8; a duplicate key everywhere.
    for (const bool invalidText : {true, false}) {
        if (invalidText && GetParam() == Engine::SQLite)
            continue;  // SQLite keeps any bytes
        SCOPED_TRACE(invalidText ? "invalid UTF-8" : "duplicate key");
        targetDb.Exec("DROP TABLE IF EXISTS ten");
        targetDb.Exec("CREATE TABLE ten (id INTEGER PRIMARY KEY, note VARCHAR(20))");
        if (!invalidText)
            targetDb.Exec("INSERT INTO ten VALUES (6, 'already here')");
        fs::remove(folder / "source.db");
        const std::string source = sqlite(
            "source.db",
            std::string(
                "CREATE TABLE ten (id INTEGER PRIMARY KEY, note VARCHAR(20));"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                "INSERT INTO ten SELECT i, 'row ' || i FROM n;") +
                (invalidText ? "UPDATE ten SET note = CAST(X'41C328FF42' AS TEXT) WHERE id = 6;"
                             : ""));
        const std::string path =
            newTemplate("t.etf", {"--source", source, "--target", targetString, "--table", "ten"});
        const Result run = cli({"run", path}, targetPassword(GetParam()));
        EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
        EXPECT_EQ(targetDb.Scalar("SELECT COUNT(*) FROM ten WHERE id <> 6"), "9");
        EXPECT_EQ(targetDb.Scalar("SELECT COUNT(*) FROM ten WHERE id = 6"),
                  invalidText ? "0" : "1");
        EXPECT_NE(run.Out.find("-- 1 error(s) occurred"), std::string::npos) << run.Out;
    }
    targetDb.Exec("DROP TABLE IF EXISTS ten");
}

INSTANTIATE_TEST_SUITE_P(Targets, CliRowFailure,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// A target table locked by another session, on each server.
// The statements a run could not execute come back as a script; fixed, `exec` runs it, and a
// script file written for a client runs with `exec` as well.
TEST_P(CliRowFailure, RejectedStatementsRunAgainOnceFixed) {
    const std::string targetString = target();
    Db targetDb(targetString);
    targetDb.Exec("DROP TABLE IF EXISTS goods");
    // SQLite does not hold a VARCHAR to its length; the check does.
    targetDb.Exec(std::string("CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(5) NOT "
                              "NULL") +
                  (GetParam() == Engine::SQLite ? " CHECK (length(name) <= 5))" : ")"));
    targetDb.Exec("INSERT INTO goods VALUES (20, 'old')");
    const std::string source =
        sqlite("source.db",
               "CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(20));"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO goods SELECT i, 'g' || (i % 1000) FROM n;"
               "UPDATE goods SET name = 'much too long' WHERE id IN (10, 1500, 2999);");
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--target", targetString, "--table", "goods"});
    const fs::path summary = folder / "summary.json";
    const Result run =
        cli({"run", path, "--summary", summary.string()}, targetPassword(GetParam()));
    EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
    // The summary's counts are the databases' own.
    const std::string targetRows = targetDb.Scalar("SELECT COUNT(*) FROM goods");
    EXPECT_EQ(targetRows, "2997");  // 3000 read, 4 failed, 1 there before
    EXPECT_NE(readFile(summary).find("{\"table\": \"goods\", \"rows_read\": 3000, "
                                     "\"statements\": 3000, \"failed\": 4, \"target_rows\": " +
                                     targetRows + ", "),
              std::string::npos)
        << readFile(summary);
    EXPECT_EQ(run.Err, "");  // the summary went into its file
    const fs::path rejects = folder / "DidiDovezidRejects.sql";
    const std::string rejected = readFile(rejects);
    EXPECT_EQ(occurrences(rejected, "INSERT INTO"), 4u) << rejected;
    for (const char* row : {"VALUES (10, 'much too long');", "VALUES (20, 'g20');",
                            "VALUES (1500, 'much too long');", "VALUES (2999, 'much too long');"})
        EXPECT_NE(rejected.find(row), std::string::npos) << row;
    EXPECT_NE(rejected.find("-- Table: goods\r\n"), std::string::npos) << rejected;

    // The fix: room for the long names, and the old row gone.
    targetDb.Exec("DELETE FROM goods WHERE id = 20");
    switch (GetParam()) {
        case Engine::SQLite:
            targetDb.Exec("ALTER TABLE goods RENAME TO old_goods");
            targetDb.Exec("CREATE TABLE goods (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL)");
            targetDb.Exec("INSERT INTO goods SELECT * FROM old_goods");
            targetDb.Exec("DROP TABLE old_goods");
            break;
        case Engine::PostgreSQL:
            targetDb.Exec("ALTER TABLE goods ALTER COLUMN name TYPE VARCHAR(20)");
            break;
        case Engine::MariaDB:
            targetDb.Exec("ALTER TABLE goods MODIFY name VARCHAR(20) NOT NULL");
            break;
    }
    const Result again =
        cli({"exec", rejects.string(), "--target", targetString}, targetPassword(GetParam()));
    EXPECT_EQ(again.Exit, 0) << again.Out << again.Err;
    EXPECT_NE(again.Out.find("goods: 4"), std::string::npos) << again.Out;
    EXPECT_NE(again.Out.find("-- 0 error(s) found!"), std::string::npos) << again.Out;
    EXPECT_FALSE(fs::exists(rejects));
    EXPECT_EQ(targetDb.Scalar("SELECT COUNT(*) FROM goods"), "3000");
    EXPECT_EQ(targetDb.Scalar("SELECT COUNT(*) FROM goods WHERE name = 'much too long'"), "3");

    // A script file written for the target's own client, its transaction lines included.
    const std::string engine = GetParam() == Engine::SQLite       ? "8"
                               : GetParam() == Engine::PostgreSQL ? "6"
                                                                  : "7";
    const Result file =
        cli({"run", path, "--file", (folder / "goods.sql").string(), "--engine", engine});
    ASSERT_EQ(file.Exit, 0) << file.Out << file.Err;
    targetDb.Exec("DELETE FROM goods");
    const Result loaded = cli({"exec", (folder / "goods.sql").string(), "--target", targetString},
                              targetPassword(GetParam()));
    EXPECT_EQ(loaded.Exit, 0) << loaded.Out << loaded.Err;
    EXPECT_NE(loaded.Out.find("goods: 3000"), std::string::npos) << loaded.Out;
    EXPECT_EQ(targetDb.Scalar("SELECT COUNT(*) FROM goods"), "3000");
    targetDb.Exec("DROP TABLE IF EXISTS goods");
}

// Locks the table against every other session until the locker's transaction or lock ends.
void lockTable(Db& locker, Engine engine, const std::string& table) {
    if (engine == Engine::PostgreSQL) {
        locker.Connection().BeginTrans();
        locker.Exec("LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
    } else {
        locker.Exec("LOCK TABLES " + table + " WRITE");
    }
}

class CliBlocked : public CliFaults, public ::testing::WithParamInterface<Engine> {};

TEST_P(CliBlocked, CancelReachesAStatementBlockedInTheDriver) {
    const std::string targetString = ServerConnectionString(GetParam());
    Db setup(targetString);
    setup.Exec("DROP TABLE IF EXISTS blocked");
    setup.Exec("CREATE TABLE blocked (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    const std::string blockedSource = sqlite("source.db",
                                             "CREATE TABLE blocked (id INTEGER PRIMARY KEY, name "
                                             "VARCHAR(20)); INSERT INTO blocked VALUES (1, 'a');");
    const std::string path = newTemplate(
        "t.etf", {"--source", blockedSource, "--target", targetString, "--table", "blocked"});

    // As the script is executed, and as the rows stream.
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streaming" : "by the script");
        Db locker(targetString);
        lockTable(locker, GetParam(), "blocked");
        std::vector<std::string> args{"run", path};
        if (stream)
            args.emplace_back("--stream");
        const pid_t pid = start(args, targetPassword(GetParam()));
        std::this_thread::sleep_for(1500ms);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run did not block";
        const auto signalled = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        const bool ended = waitForExit(pid, status, 10s);
        ASSERT_TRUE(ended) << "the cancel did not reach the blocked statement";
        // About a second; the margin is for a loaded machine, the lock would hold for good.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
        EXPECT_EQ(WEXITSTATUS(status), 3)
            << readFile(folder / "stdout") << readFile(folder / "stderr");
        EXPECT_NE(readFile(folder / "stdout").find("Extract Cancelled"), std::string::npos);
        if (GetParam() == Engine::PostgreSQL)
            locker.Connection().CommitTrans();
        else
            locker.Exec("UNLOCK TABLES");
        EXPECT_EQ(setup.Scalar("SELECT COUNT(*) FROM blocked"), "0");
    }
    setup.Exec("DROP TABLE blocked");
}

// exec is a run too: a signal cancels it as it cancels run, through a statement the driver
// blocks in.
TEST_P(CliBlocked, ExecIsCancelledBySigterm) {
    const std::string targetString = ServerConnectionString(GetParam());
    Db setup(targetString);
    setup.Exec("DROP TABLE IF EXISTS blocked");
    setup.Exec("CREATE TABLE blocked (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    const auto script = ScriptBuilder()
                            .Table("blocked")
                            .Line("INSERT INTO blocked(id, name) VALUES (1, 'a');")
                            .WriteTo(folder / "s.sql");
    Db locker(targetString);
    lockTable(locker, GetParam(), "blocked");
    const pid_t pid =
        start({"exec", script.string(), "--target", targetString}, targetPassword(GetParam()));
    Db watch(targetString);
    const std::string waiting =
        GetParam() == Engine::PostgreSQL
            ? "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
            : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
              "'Waiting for%lock%'";
    ASSERT_TRUE(waitFor([&] { return watch.Scalar(waiting) != "0"; }, 30s));
    kill(pid, SIGTERM);
    int status = 0;
    const bool ended = waitForExit(pid, status, 10s);
    ASSERT_TRUE(ended) << "the cancel did not reach the blocked statement";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3) << readFile(folder / "stdout") << readFile(folder / "stderr");
    if (GetParam() == Engine::PostgreSQL)
        locker.Connection().CommitTrans();
    else
        locker.Exec("UNLOCK TABLES");
    setup.Exec("DROP TABLE blocked");
}

INSTANTIATE_TEST_SUITE_P(Servers, CliBlocked,
                         ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// A target server killed while the script runs, on a server of the test's own.
// A server killed under a run, which writes its script first or streams the rows, one table
// after another or both at once.
struct LostTarget {
    Engine Kind;
    bool Stream;
    int Jobs = 1;
};

class CliLostTarget : public CliFaults, public ::testing::WithParamInterface<LostTarget> {};

TEST_P(CliLostTarget, ALostConnectionStopsTheRunAndClaimsNothingUncommitted) {
    const Engine kind = GetParam().Kind;
    PrivateServer server(kind);
    ASSERT_TRUE(server.Started());
    const bool pg = kind == Engine::PostgreSQL;
    const std::string targetString = server.ConnectionString();
    {
        Db setup(targetString);
        setup.Exec("CREATE TABLE first_table (id INTEGER PRIMARY KEY, name VARCHAR(20))");
        setup.Exec("CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20))");
    }
    const std::string source =
        sqlite("source.db",
               "CREATE TABLE first_table (id INTEGER PRIMARY KEY, name VARCHAR(20));"
               "INSERT INTO first_table VALUES (1, 'a'), (2, 'b'), (3, 'c');"
               "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20));"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
               "INSERT INTO numbers SELECT i, 'n' || i FROM n;");
    const std::string path = newTemplate("t.etf", {"--source", source, "--target", targetString,
                                                   "--table", "first_table", "--table", "numbers"});
    // The second table is locked: the run stops in its block, after the first one committed,
    // and stays there until the server dies under it.
    Db locker(targetString);
    lockTable(locker, kind, "numbers");
    // A summary of an earlier run must not pass for this one's.
    std::ofstream(folder / "summary.json") << "earlier";
    std::vector<std::string> args{"run", path, "--summary", (folder / "summary.json").string()};
    if (GetParam().Stream)
        args.emplace_back("--stream");
    if (GetParam().Jobs > 1)
        args.insert(args.end(), {"--jobs", std::to_string(GetParam().Jobs)});
    const pid_t pid = start(args, targetPassword(kind));
    {
        Db watch(targetString);
        ASSERT_TRUE(
            waitFor([&] { return watch.Scalar("SELECT COUNT(*) FROM first_table") == "3"; }, 60s));
        const std::string waiting =
            pg ? "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
               : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                 "'Waiting for%lock%'";
        ASSERT_TRUE(waitFor([&] { return watch.Scalar(waiting) != "0"; }, 60s));
    }
    server.Kill();
    int status = 0;
    const bool ended = waitForExit(pid, status, 20s);
    ASSERT_TRUE(ended) << "the run went on after the server died";
    const std::string out = readFile(folder / "stdout");
    const std::string err = readFile(folder / "stderr");
    EXPECT_EQ(WEXITSTATUS(status), 2) << out << err;
    EXPECT_NE(err.find("The connection to the target was lost"), std::string::npos) << err;
    EXPECT_EQ(out.find("Extract Complete!"), std::string::npos) << out;
    // One record for the statement that met the dead server, not one for every later one.
    const std::string log = readFile(folder / "DidiDovezidErrors.txt");
    EXPECT_LT(log.size(), 20000u);
    // The summary of the stopped run says so, and why, with the table it committed.
    const std::string summary = readFile(folder / "summary.json");
    EXPECT_NE(summary.find("\"outcome\": \"stopped\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("The connection to the target was lost"), std::string::npos) << summary;
    EXPECT_NE(summary.find("{\"table\": \"first_table\", \"rows_read\": 3, \"statements\": 3"),
              std::string::npos)
        << summary;
    server.Restart();
    Db check(targetString);
    EXPECT_EQ(check.Scalar("SELECT COUNT(*) FROM first_table"), "3");
    EXPECT_EQ(check.Scalar("SELECT COUNT(*) FROM numbers"), "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, CliLostTarget,
                         ::testing::Values(LostTarget{Engine::PostgreSQL, false},
                                           LostTarget{Engine::MariaDB, false},
                                           LostTarget{Engine::PostgreSQL, true},
                                           LostTarget{Engine::MariaDB, true},
                                           LostTarget{Engine::PostgreSQL, true, 2},
                                           LostTarget{Engine::MariaDB, true, 2}),
                         [](const auto& info) {
                             return std::string(EngineName(info.param.Kind)) +
                                    (info.param.Stream ? "Streaming" : "") +
                                    (info.param.Jobs > 1 ? "AtOnce" : "");
                         });

TEST_F(CliFaults, AMariaDBSourceListsTheTablesOfItsOwnDatabaseOnly) {
    const std::string server = ServerConnectionString(Engine::MariaDB);
    Db db(server);
    db.Exec("CREATE TABLE IF NOT EXISTS own_table (id INTEGER)");
    const Result listed = cli({"tables", "--system-tables", "--system-views", "--views", server});
    EXPECT_EQ(listed.Exit, 0) << listed.Err;
    EXPECT_NE(listed.Out.find("own_table\tTABLE\n"), std::string::npos) << listed.Out;
    // information_schema's tables belong to another database.
    EXPECT_EQ(listed.Out.find("global_status"), std::string::npos) << listed.Out;
    EXPECT_EQ(listed.Out.find("SYSTEM VIEW"), std::string::npos) << listed.Out;
    db.Exec("DROP TABLE own_table");
}

// Names from a hostile source: a quote and a statement in a table name, reserved words, a
// semicolon in a column name. Each is quoted by the target's rules, the quote doubled, so that
// none runs as a statement of its own, and the rows arrive in tables of those very names.
class CliHostileNames : public CliFaults, public ::testing::WithParamInterface<Engine> {};

TEST_P(CliHostileNames, NamesAreQuotedSoThatNoneRunsAsAStatement) {
    const std::string hostile = "t\" (id) VALUES (1);DELETE FROM victim;-- \"x";
    const std::string maria = ServerConnectionString(Engine::MariaDB);
    Db source(maria);
    source.ExecQuietly("DROP TABLE `" + hostile + "`");
    source.ExecQuietly("DROP TABLE `select`");
    source.Exec("CREATE TABLE `" + hostile +
                "` (id INTEGER PRIMARY KEY, `order` INTEGER, `semi;colon` VARCHAR(10))");
    source.Exec("INSERT INTO `" + hostile + "` VALUES (7, 1, 'a'), (8, 2, 'b')");
    source.Exec("CREATE TABLE `select` (`from` INTEGER PRIMARY KEY)");
    source.Exec("INSERT INTO `select` VALUES (3)");

    const std::string targetString = GetParam() == Engine::SQLite
                                         ? sqlite("target.db", "CREATE TABLE victim (id INTEGER);")
                                         : ServerConnectionString(GetParam());
    Db target(targetString);
    // The target quotes in double quotes, doubling the one inside the name.
    std::string quoted = "\"";
    for (const char c : hostile)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    if (GetParam() != Engine::SQLite) {
        target.ExecQuietly("DROP TABLE " + quoted);
        target.ExecQuietly("DROP TABLE \"select\"");
        target.ExecQuietly("DROP TABLE victim");
        target.Exec("CREATE TABLE victim (id INTEGER)");
    }
    target.Exec("INSERT INTO victim VALUES (1), (2)");

    const std::string path = newTemplate("t.etf", {"--source", maria, "--target", targetString,
                                                   "--table", hostile, "--table", "select"});
    std::vector<std::string> env = targetPassword(GetParam());
    env.push_back("VORLANEX_SOURCE_PASSWORD=" + RequiredEnv("VORLANEX_TEST_MARIADB_PASSWORD"));
    const Result created = cli({"check", "--create", path}, env);
    EXPECT_EQ(created.Exit, 0) << created.Out << created.Err;
    const Result run = cli({"run", path}, env);
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err << readFile(folder / "DidiDovezidErrors.txt");

    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM victim"), "2");
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM " + quoted), "2");
    EXPECT_EQ(target.Scalar("SELECT \"semi;colon\" FROM " + quoted + " WHERE \"order\" = 2"), "b");
    EXPECT_EQ(target.Scalar("SELECT \"from\" FROM \"select\""), "3");
    source.Exec("DROP TABLE `" + hostile + "`");
    source.Exec("DROP TABLE `select`");
    if (GetParam() != Engine::SQLite) {
        target.Exec("DROP TABLE " + quoted);
        target.Exec("DROP TABLE \"select\"");
        target.Exec("DROP TABLE victim");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CliHostileNames,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// The script file is written where the path points, never removed and replaced: a FIFO's
// reader gets the whole script, a link stays a link. What a run into a database leaves (every
// row, its errors, its rejects, its summary) is readable by its owner alone.
TEST_F(CliFaults, TheScriptPathIsWrittenInPlaceAndTheRunsOwnFilesArePrivate) {
    const std::string source = numbers("source.db", 100);
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--file", (folder / "unused.sql").string(),
                              "--engine", "8", "--table", "numbers"});

    const fs::path fifo = folder / "pipe.sql";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), {});
    });
    const Result toFifo = cli({"run", path, "--file", fifo.string()});
    reader.join();
    EXPECT_EQ(toFifo.Exit, 0) << toFifo.Err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_NE(piped.find("-- Table: numbers\r\n"), std::string::npos);
    EXPECT_TRUE(piped.ends_with("COMMIT;\r\n")) << piped.substr(piped.size() - 40);

    const fs::path real = folder / "real.sql";
    std::ofstream(real) << "old";
    fs::create_symlink(real, folder / "link.sql");
    const Result toLink = cli({"run", path, "--file", (folder / "link.sql").string()});
    EXPECT_EQ(toLink.Exit, 0) << toLink.Err;
    EXPECT_TRUE(fs::is_symlink(folder / "link.sql"));
    EXPECT_NE(readFile(real).find("-- Table: numbers\r\n"), std::string::npos);

    // Into a database, with one row refused: the script, error log, rejects and summary.
    const std::string target =
        sqlite("target.db",
               "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20) "
               "CHECK (name <> 'n7'));");
    const std::string intoDb =
        newTemplate("db.etf", {"--source", source, "--target", target, "--table", "numbers"});
    const Result run = cli({"run", intoDb, "--summary", (folder / "summary.json").string()});
    EXPECT_EQ(run.Exit, 1) << run.Err;
    for (const char* name :
         {"zttemp.sql", "DidiDovezidErrors.txt", "DidiDovezidRejects.sql", "summary.json"}) {
        const auto permissions = fs::status(folder / name).permissions();
        EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << name;
    }
}

// A target that refuses every row costs --max-errors failures, not one per row: the run stops
// there (exit 2), having committed what its status counted.
TEST_F(CliFaults, ARunStopsAtItsBoundOfFailedStatements) {
    const std::string source = numbers("source.db", 5000);
    const std::string target =
        sqlite("target.db",
               "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20) CHECK (id < 101));");
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--target", target, "--table", "numbers"});
    const Result run = cli({"run", path, "--max-errors", "3"});
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("The run stopped after 3 failed statements"), std::string::npos)
        << run.Err;
    const std::string log = readFile(folder / "DidiDovezidErrors.txt");
    size_t records = 0;
    for (size_t at = log.find("SQL Query:"); at != std::string::npos;
         at = log.find("SQL Query:", at + 1))
        ++records;
    EXPECT_EQ(records, 3u);
    // Rows 1 to 100 arrived; the bound was reached at 103.
    EXPECT_EQ(Db(target).Scalar("SELECT COUNT(*) FROM numbers"), "100");
    EXPECT_EQ(cli({"run", path, "--max-errors", "-1"}).Exit, 64);
    for (const char* jobs : {"0", "17", "x"})
        EXPECT_EQ(cli({"run", path, "--jobs", jobs}).Exit, 64) << jobs;
    EXPECT_EQ(cli({"run", path, "--jobs", "2", "--file", (folder / "out.sql").string()}).Exit, 64);
}

// A template from elsewhere is code: what its connections would load or run on connecting runs
// only when the user says so.
TEST_F(CliFaults, ATemplateThatWouldRunCodeIsRefusedUntilTrusted) {
    const std::string source = numbers("source.db", 3);
    const std::string path = newTemplate(
        "t.etf",
        {"--source", source, "--file", (folder / "out.sql").string(), "--table", "numbers"});
    std::string text = readFile(path);
    const std::string hostile =
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQLite3};Database=" +
        (folder / "source.db").string() + ";LoadExt=/tmp/vorlanex-no-such.so\"";
    const size_t from = text.find("DSNFrom=") + 8;
    text.replace(from, text.find("\r\n", from) - from, hostile);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    for (const char* command : {"run", "check"}) {
        const Result refused = cli({command, path});
        EXPECT_EQ(refused.Exit, 2) << refused.Err;
        EXPECT_NE(refused.Err.find("would load code or run statements when it connects "
                                   "(LoadExt=/tmp/vorlanex-no-such.so); give --trust-template"),
                  std::string::npos)
            << refused.Err;
    }
    EXPECT_FALSE(fs::exists(folder / "out.sql"));
    // Trusted, it connects as the template says (and here fails on the missing library).
    const Result trusted = cli({"run", path, "--trust-template"});
    EXPECT_EQ(trusted.Err.find("--trust-template"), std::string::npos) << trusted.Err;
}

// A script cut short inside a table block (a copy stopped, a disk filled): the block opened its
// transaction and never committed it, so exec commits nothing of it, as the client would not,
// and says so. The blocks before it stand.
TEST_F(CliFaults, AScriptCutShortInsideABlockCommitsNothingOfThatBlock) {
    const std::string source =
        sqlite("source.db",
               "CREATE TABLE first (id INTEGER PRIMARY KEY); INSERT INTO first VALUES (1), (2);"
               "CREATE TABLE second (id INTEGER PRIMARY KEY);"
               "INSERT INTO second VALUES (1), (2), (3), (4);");
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--file", (folder / "full.sql").string(),
                              "--engine", "8", "--table", "first", "--table", "second"});
    ASSERT_EQ(cli({"run", path}).Exit, 0);
    std::string script = readFile(folder / "full.sql");
    script.resize(script.find("VALUES (3)"));  // inside the second block, mid-statement
    std::ofstream(folder / "cut.sql", std::ios::binary) << script;
    const std::string target = sqlite("target.db",
                                      "CREATE TABLE first (id INTEGER PRIMARY KEY); "
                                      "CREATE TABLE second (id INTEGER PRIMARY KEY);");
    const Result cut = cli({"exec", (folder / "cut.sql").string(), "--target", target});
    EXPECT_EQ(cut.Exit, 1) << cut.Out << cut.Err;
    EXPECT_NE(readFile(folder / "DidiDovezidErrors.txt")
                  .find("The script ends inside the block of table second, before its COMMIT"),
              std::string::npos);
    EXPECT_EQ(cut.Out.find("0 error(s) found!"), std::string::npos) << cut.Out;
    Db check(target);
    EXPECT_EQ(check.Scalar("SELECT COUNT(*) FROM first"), "2");
    EXPECT_EQ(check.Scalar("SELECT COUNT(*) FROM second"), "0");
}

// A server that takes no local loads and statements of 64 KiB at most: the batches stay below
// its bound, rather than breaking the connection with 1 MiB INSERTs.
TEST_F(CliFaults, BatchesStayBelowTheServersPacketBound) {
    PrivateServer server(Engine::MariaDB);
    ASSERT_TRUE(server.Started());
    server.RootExec("SET GLOBAL local_infile = 0; SET GLOBAL max_allowed_packet = 65536");
    const std::string targetString = server.ConnectionString();
    Db(targetString).Exec("CREATE TABLE wide (id INTEGER PRIMARY KEY, v VARCHAR(1000))");
    const std::string source =
        sqlite("source.db",
               "CREATE TABLE wide (id INTEGER PRIMARY KEY, v VARCHAR(1000));"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO wide SELECT i, printf('%0999d', i) FROM n;");
    const std::string path =
        newTemplate("t.etf", {"--source", source, "--target", targetString, "--table", "wide"});
    const Result run = cli({"run", path}, targetPassword(Engine::MariaDB));
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err << readFile(folder / "DidiDovezidErrors.txt");
    EXPECT_EQ(Db(targetString).Scalar("SELECT COUNT(*) FROM wide"), "2000");
    // The refused load is said once, in the summary, with the way the rows went instead.
    EXPECT_NE(run.Err.find("wide: LOAD DATA refused by the server ("), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("); multi-row INSERTs\n"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace vorlanex::testing
