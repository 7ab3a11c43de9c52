// A server that answers the run's LOAD DATA LOCAL with a request for another file of the user, as
// a hostile or intercepted MariaDB server would, gets nothing of it: the rows are served from
// memory by the program's own handler, which opens no file.
#include <gtest/gtest.h>

#include <string>

#include "ExportTestSupport.h"
#include "support/HostileMySqlProxy.h"
#include "support/ServerStrings.h"

namespace vorlanex::testing {
namespace {

TEST(HostileServer, AskingForAnotherFileDuringALoadGetsNothing) {
    const auto folder = FreshFolder("hostile-load");
    TestDatabase source(Engine::SQLite, folder, "source");
    source.Exec("CREATE TABLE loaded (id INTEGER PRIMARY KEY, v TEXT)");
    std::string rows;
    for (int i = 1; i <= 50; ++i)
        rows += std::string(i > 1 ? ", " : "") + "(" + std::to_string(i) + ", 'row " +
                std::to_string(i) + "')";
    source.Exec("INSERT INTO loaded VALUES " + rows);
    TestDatabase target(Engine::MariaDB, folder, "target");
    target.DropTable("loaded");
    target.Exec("CREATE TABLE loaded (id INTEGER PRIMARY KEY, v VARCHAR(20)) ENGINE=InnoDB");

    // A file every machine has, which the server has no business reading.
    const std::string secret = folder / "secret.txt";
    std::ofstream(secret) << "not for the server\n";
    HostileMySqlProxy proxy(std::stoi(RequiredEnv("VORLANEX_TEST_MARIADB_PORT")), secret);
    TestConnection intercepted(OleDbString(
        "DRIVER={MariaDB Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(proxy.Port()) +
        ";DATABASE=" + RequiredEnv("VORLANEX_TEST_MARIADB_DB") +
        ";UID=" + RequiredEnv("VORLANEX_TEST_MARIADB_USER") +
        ";PWD=" + RequiredEnv("VORLANEX_TEST_MARIADB_PASSWORD")));
    RunFixture run(source.Connection(), intercepted.Connection(), folder);
    AddTable(run.Schema, "loaded");
    run.Info.ODBCDestination = true;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);

    EXPECT_GE(proxy.Requests(), 1);
    EXPECT_EQ(proxy.BytesSent(), 0);
    // The refused load goes as statements: every row arrives, and the summary says why.
    EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
    EXPECT_EQ(target.Scalar("SELECT COUNT(*) FROM loaded"), "50");
    EXPECT_NE(SummaryText(run.Run->Summary()).find(secret), std::string::npos)
        << SummaryText(run.Run->Summary());
    target.DropTable("loaded");
}

// A target named by its data source only gets a session of the program's own too: the data
// source's settings reach the same server and database.
TEST(HostileServer, ADataSourceOpensTheProgramsOwnSession) {
    TestConnection named(OleDbString("DSN=vorlanex_mariadb;UID=" +
                                     RequiredEnv("VORLANEX_TEST_MARIADB_USER") + ";PWD=" +
                                     RequiredEnv("VORLANEX_TEST_MARIADB_PASSWORD")));
    const std::unique_ptr<db::IBulkSession> session = named.Connection().OpenBulkSession();
    ASSERT_NE(session, nullptr);
    session->Execute("CREATE TEMPORARY TABLE reached (db VARCHAR(64))");
    session->Execute("INSERT INTO reached SELECT DATABASE()");
    EXPECT_EQ(session->RowsAffected(), 1);
    EXPECT_THROW(session->Execute("SELECT * FROM no_such_table_here"), db::DatabaseError);
}

// A target whose server ended the session since it was connected is found before the source is
// read: the run stops at once, having read and written nothing.
TEST(HostileServer, ATargetGoneAwayIsFoundBeforeTheSourceIsRead) {
    const auto folder = FreshFolder("target-gone");
    TestDatabase source(Engine::SQLite, folder, "source");
    source.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    source.Exec("INSERT INTO t VALUES (1), (2), (3)");
    TestDatabase target(Engine::PostgreSQL, folder, "target");
    const std::string pid = target.Scalar("SELECT pg_backend_pid()");
    TestConnection(target.ConnectionString()).Scalar("SELECT pg_terminate_backend(" + pid + ")");
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "t");
    run.Info.ODBCDestination = true;
    try {
        run.Export();
        ADD_FAILURE() << "the run went on";
    } catch (const ConnectionLostError& error) {
        EXPECT_NE(std::string(error.what()).find("The target cannot be reached"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(run.Run->Summary().Tables.empty());
    EXPECT_EQ(run.Run->Summary().Outcome, "stopped");
}

}  // namespace
}  // namespace vorlanex::testing
