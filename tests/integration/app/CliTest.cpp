// vorlanex-cli as a user runs it: a separate process, its output, its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliTestSupport.h"
#include "db/Database.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"
#include "storage/TemplateFile.h"
#include "support/LoopbackSockets.h"
#include "support/ServerStrings.h"

namespace {

using namespace vorlanex::testing;
namespace fs = std::filesystem;

// Two tables and a view over the second; the space in "order lines" makes every engine quote that
// name, and its key spans two columns, so the copy must keep both.
const char* kShop =
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40));"
    "CREATE TABLE \"order lines\" (id INTEGER, line INTEGER, qty INTEGER,"
    "  PRIMARY KEY (id, line));"
    "CREATE VIEW big_orders AS SELECT * FROM \"order lines\" WHERE qty > 1;";
// Two customers and three order lines; the "ë" in the second name checks that non-ASCII text
// reaches the script unchanged.
const char* kShopRows =
    "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Zoë');"
    "INSERT INTO \"order lines\" VALUES (1, 1, 2), (1, 2, 1), (2, 1, 5);";

// --version prints one exact line. Help is asked for alone, after a command and after a command's
// own options, and each time it exits 0 with the usage text on standard output.
TEST_F(Cli, VersionHelpAndUsage) {
    Result version = cli({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out, "vorlanex-cli 1.0.0\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"run", "--help"}, {"tables", "-h"}, {"new", "--source", "x", "--help"}}) {
        Result help = cli(args);
        EXPECT_EQ(help.Exit, 0) << args.back() << help.Err;
        EXPECT_NE(help.Out.find("vorlanex-cli run TEMPLATE.etf"), std::string::npos);
    }
    // Each bad command line, from no arguments at all to an engine number out of range, must exit
    // 64 with its message on standard error only.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"frobnicate"},
                                               {"run"},
                                               {"run", (folder / "missing.etf").string()},
                                               {"run", folder.string()},
                                               {"run", "x.etf", "--engine", "300"},
                                               {"new", "--source", "x"}}) {
        Result bad = cli(args);
        EXPECT_EQ(bad.Exit, 64) << (args.empty() ? "" : args[0]);
        // rfind with position 0 can only match at the start, so this asserts that the message
        // begins with the program's name.
        EXPECT_EQ(bad.Err.rfind("vorlanex-cli: ", 0), 0u) << bad.Err;
        EXPECT_EQ(bad.Out, "");
    }
}

// One line per object, name and kind separated by a tab; views join the list only with --views,
// and then after the tables.
TEST_F(Cli, TablesListsTheCatalogAsTheTableListShowsIt) {
    const std::string source = sqlite("shop.db", kShop);
    Result tables = cli({"tables", source});
    EXPECT_EQ(tables.Exit, 0) << tables.Err;
    EXPECT_EQ(tables.Out, "customers\tTABLE\norder lines\tTABLE\n");
    Result withViews = cli({"tables", source, "--views"});
    EXPECT_EQ(withViews.Out, "customers\tTABLE\norder lines\tTABLE\nbig_orders\tVIEW\n");
}

// The template keeps the tables in the order of the --table options and under the catalog's
// spelling, so "ORDER LINES" is stored as "order lines"; engine 8 is SQLite.
TEST_F(Cli, NewThenRunCopiesTheNamedTablesIntoAFile) {
    const std::string source = sqlite("shop.db", std::string(kShop) + kShopRows);
    const std::string script = (folder / "shop.sql").string();
    const std::string templatePath = (folder / "shop.etf").string();
    Result made = cli({"new", "--source", source, "--file", script, "--engine", "8", "--table",
                       "ORDER LINES", "--table", "customers", "--output", templatePath});
    ASSERT_EQ(made.Exit, 0) << made.Err;

    // Reads the written template back with the storage class itself; every read call sits between
    // OpenFile and CloseFile.
    vorlanex::TZTTemplate stored;
    stored.FilePath = templatePath;
    vorlanex::TConnInfo info;
    vorlanex::MiscOptions misc;
    vorlanex::TZTDBSchema schema;
    stored.OpenFile();
    stored.ReadDatabaseOptions(info);
    stored.ReadMiscOptions(misc);
    stored.ReadTables(schema);
    stored.CloseFile();
    EXPECT_EQ(info.DSNFrom, source);
    EXPECT_FALSE(info.ODBCDestination);
    EXPECT_EQ(info.DBEngine, vorlanex::DatabaseEngine::SQLite);
    ASSERT_EQ(schema.CountTables(vorlanex::kCountAll), 2);
    EXPECT_EQ(schema.GetTable(0)->TableName, "order lines");  // the catalog's spelling
    EXPECT_TRUE(schema.GetTable(0)->Export);
    EXPECT_EQ(schema.GetTable(1)->TableName, "customers");
    // A field count of 0: new stores no field list for the table.
    EXPECT_EQ(schema.GetTable(0)->FieldCount(), 0);

    Result run = cli({"run", templatePath});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // Standard error holds the summary alone: into a file, no statements nor target rows.
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')),
              "table        rows read  statements  failed  target rows  seconds");
    // The row must start at the index just past the header's newline, so no other line comes
    // between them; the dashes stand in the statement, failed and target columns.
    EXPECT_EQ(run.Err.find("order lines          3           -       -            -"),
              run.Err.find('\n') + 1)
        << run.Err;
    // The minutes read "0" for so small a copy, but the seconds vary, so only the text up to "0min
    // " is compared exactly and the ending is looked up on its own.
    const std::string expectedStart =
        "\nExporting Records\norder lines: 3\ncustomers: 2\n\n"
        "Extract Complete!\n-- Total Time: 0min ";
    EXPECT_EQ(run.Out.substr(0, expectedStart.size()), expectedStart) << run.Out;
    EXPECT_NE(run.Out.find("sec\n-- 0 error(s) found!\n"), std::string::npos) << run.Out;
    // Each statement ends in CR LF, with the quoted table name followed by its column list.
    const std::string text = readFile(script);
    EXPECT_NE(text.find("INSERT INTO \"order lines\"(id, line, qty) VALUES (1, 2, 1);\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("VALUES (2, 'Zoë');\r\n"), std::string::npos);

    // --file and --engine on the command line override the template's own. Engine 0 is Access,
    // which quotes names in brackets, so the same row now starts "INSERT INTO [order lines]".
    Result quiet = cli({"run", templatePath, "--quiet", "--file", (folder / "other.sql").string(),
                        "--engine", "0"});
    EXPECT_EQ(quiet.Exit, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out, "");
    EXPECT_NE(readFile(folder / "other.sql").find("INSERT INTO [order lines](id, line, qty)"),
              std::string::npos);
}

// The target already holds customer 2, so inserting the source's customer 2 fails on its primary
// key: one failed statement and exit 1. The existing row keeps "taken" while all three order lines
// arrive.
TEST_F(Cli, RunIntoADatabaseReportsFailedStatementsWithExitOne) {
    const std::string source = sqlite("shop.db", std::string(kShop) + kShopRows);
    const std::string target =
        sqlite("copy.db", std::string(kShop) + "INSERT INTO customers VALUES (2, 'taken');");
    const std::string templatePath = (folder / "copy.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--target", target, "--table", "customers", "--table",
                   "order lines", "--output", templatePath})
                  .Exit,
              0);
    Result run = cli({"run", templatePath});
    EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("-- 1 error(s) occurred during extract process, please view error "
                           "log file!\n"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(sqliteScalar("copy.db", "SELECT count(*) FROM \\\"order lines\\\""), "3");
    EXPECT_EQ(sqliteScalar("copy.db", "SELECT name FROM customers WHERE id = 2"), "taken");
    // The error log lands in the folder given as VORLANEX_HOME and names the template by its file
    // name alone.
    const std::string log = readFile(folder / "DidiDovezidErrors.txt");
    EXPECT_NE(log.find("Template: \tcopy.etf\r\n"), std::string::npos) << log;

    // A quiet run counts the target's rows for its summary file all the same.
    const std::string summary = (folder / "summary.json").string();
    // On this second run every order line is already in the target from the first, so all 3 fail
    // on their two-column key while that table holds 3 rows.
    EXPECT_EQ(cli({"run", templatePath, "--quiet", "--summary", summary}).Exit, 1);
    EXPECT_NE(readFile(summary).find("\"failed\": 3, \"target_rows\": 3,"), std::string::npos)
        << readFile(summary);
}

// /dev/full fails every write with "no space left on device", which the program must report as
// exit 2 in a single line.
TEST_F(Cli, OutputThatCannotBeWrittenIsAnError) {
    const std::string source = sqlite("shop.db", std::string(kShop) + kShopRows);
    const std::string templatePath = (folder / "shop.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--file", (folder / "shop.sql").string(), "--table",
                   "customers", "--output", templatePath})
                  .Exit,
              0);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"run", templatePath}, {"tables", source}}) {
        // Only standard output goes to /dev/full; standard error still goes to the folder's file,
        // which finish reads.
        Result full = finish(start(args, {}, "/dev/full"));
        EXPECT_EQ(full.Exit, 2) << args[0];
        EXPECT_EQ(full.Err.rfind("vorlanex-cli: ", 0), 0u) << full.Err;
        EXPECT_EQ(std::count(full.Err.begin(), full.Err.end(), '\n'), 1) << full.Err;
    }
    // Quiet prints nothing, so there is nothing to fail.
    EXPECT_EQ(finish(start({"run", templatePath, "--quiet"}, {}, "/dev/full")).Exit, 0);
}

// A hand-written template, in sections with CR LF lines, whose source database does not exist, so
// opening the source fails before any copy starts.
TEST_F(Cli, AnErrorStopsTheRunWithOneLineOnStandardError) {
    const std::string templatePath = (folder / "broken.etf").string();
    std::ofstream(templatePath) << "[Database Options]\r\nDSNFrom=Provider=SQLite;Data Source="
                                << (folder / "missing.db").string()
                                << "\r\nODBCDestination=0\r\nFileName="
                                << (folder / "x.sql").string() << "\r\n";
    Result run = cli({"run", templatePath});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Err.rfind("vorlanex-cli: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("missing.db"), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

// A std::string built with a length keeps all 13 bytes, including the two NULs that a C string
// would cut off. Both commands must report that the file names no source connection, rather than
// failing to connect.
TEST_F(Cli, AFileThatIsNoTemplateIsToldApartFromABrokenConnection) {
    const fs::path garbage = folder / "garbage.etf";
    std::ofstream(garbage, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0[x", 13);
    for (const char* command : {"run", "check"}) {
        const Result run = cli({command, garbage.string()});
        EXPECT_EQ(run.Exit, 2) << command;
        EXPECT_NE(run.Err.find("names no source connection"), std::string::npos) << run.Err;
    }
    // A missing template gets the system's error text after its path.
    const Result missing = cli({"run", (folder / "missing.etf").string()});
    EXPECT_NE(missing.Err.find("missing.etf: No such file or directory"), std::string::npos)
        << missing.Err;
}

// Needs PostgreSQL servers started beforehand. The user comes from the command line and the
// password only through VORLANEX_TARGET_PASSWORD.
TEST_F(Cli, TheLoginComesFromTheCommandLineAndTheEnvironment) {
    const char* odbc = std::getenv("VORLANEX_TEST_PG_CONN");
    ASSERT_TRUE(odbc) << "start the servers with scripts/test-servers";
    const std::string user = std::getenv("VORLANEX_TEST_PG_USER");
    // The target's string without any login, as a template stores it.
    std::string withoutLogin = odbc;
    // Removes each key and its value up to, but not including, the next semicolon, or to the end:
    // "A=1;UID=u;PWD=p;B=2" becomes "A=1;PWD=p;B=2", then "A=1;B=2". The variable is expected to
    // carry both keys.
    for (const std::string key : {";UID=", ";PWD="}) {
        const size_t at = withoutLogin.find(key);
        const size_t end = withoutLogin.find(';', at + 1);
        withoutLogin.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    const std::string target = vorlanex::testing::OleDbString(withoutLogin);
    const std::string source = sqlite("shop.db", std::string(kShop) + kShopRows);
    {
        auto pg = vorlanex::db::CreateConnection();
        pg->SetConnectionString(vorlanex::testing::OleDbString(odbc));
        pg->Open();
        auto query = pg->CreateQuery();
        query->SetSQL("DROP TABLE IF EXISTS customers");
        query->ExecSQL();
        query->SetSQL("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))");
        query->ExecSQL();
    }
    const std::string templatePath = (folder / "pg.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--target", target, "--table", "customers",
                   "--output", templatePath})
                  .Exit,
              0);
    // A wrong password from the environment must fail with the server's own message and exit 2;
    // the right one copies both customers.
    Result denied =
        cli({"run", templatePath, "--target-user", user}, {"VORLANEX_TARGET_PASSWORD=wrong"});
    EXPECT_EQ(denied.Exit, 2) << denied.Out;
    EXPECT_NE(denied.Err.find("password authentication failed"), std::string::npos) << denied.Err;
    Result run =
        cli({"run", templatePath, "--target-user", user},
            {"VORLANEX_TARGET_PASSWORD=" + std::string(std::getenv("VORLANEX_TEST_PG_PASSWORD"))});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("customers: 2\n"), std::string::npos) << run.Out;
}

TEST_F(Cli, OutsideARunASignalEndsTheProgramAsUsual) {
    // A server that takes the connection and never answers keeps "tables" waiting.
    const LoopbackListener listener;
    ASSERT_GT(listener.Port(), 0);
    const std::string silent = SilentServerString(listener.Port());

    const pid_t pid = start({"tables", silent});
    // 300 ms gives the program time to connect and block on the silent server before the signal
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    int status = 0;
    // Waits up to 300 × 10 ms = 3 s; waitpid with WNOHANG returns 0 while the child still runs.
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // kill with signal 0 only tests whether the process exists; once waitpid has reaped it, the
    // call fails. A survivor is killed and reaped so that no process outlives the test.
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "SIGTERM did not end vorlanex-cli tables";
    } else {
        // The program must die of SIGTERM itself, through the signal's default action, and not
        // exit on its own.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
}

// 400000 rows built by a recursive query make the copy long enough to interrupt while it is still
// reading.
TEST_F(Cli, SigintCancelsTheRunAndExitsThree) {
    const std::string source =
        sqlite("big.db",
               "CREATE TABLE numbers (id INTEGER PRIMARY KEY, name VARCHAR(20));"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
               "INSERT INTO numbers SELECT i, 'n' || i FROM n;");
    const std::string templatePath = (folder / "big.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--file", (folder / "big.sql").string(), "--table",
                   "numbers", "--output", templatePath})
                  .Exit,
              0);
    const pid_t pid = start({"run", templatePath});
    // Wait until the run is reading the table, then interrupt it.
    for (int i = 0;
         i < 200 && readFile(folder / "stdout").find("Exporting Records") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The poll above gives up after 200 × 10 ms = 2 s and signals anyway; reading a stdout file
    // that does not exist yet yields an empty string.
    kill(pid, SIGINT);
    Result run = finish(pid);
    // SIGINT during a run is handled: the program exits 3 and its standard output ends with the
    // cancel line.
    EXPECT_EQ(run.Exit, 3) << run.Out << run.Err;
    const std::string tail = "\nExtract Cancelled\n";
    // Guards the substr below, which would throw if the output were shorter than the tail.
    ASSERT_GE(run.Out.size(), tail.size());
    EXPECT_EQ(run.Out.substr(run.Out.size() - tail.size()), tail) << run.Out;
}

}  // namespace
