// Values a source holds that the database layer cannot read as what their type suggests: each
// arrives exactly where the target can hold it, or its row is refused with the target's own
// message, logged and counted; none takes another row's value.
#include <gtest/gtest.h>

#include <cstdio>

#include "ExportTestSupport.h"
#include "support/ServerStrings.h"

namespace vorlanex::testing {
namespace {

// Copies the table from the source into the target's database as a run does; the run, for its
// counts and its error log.
std::unique_ptr<RunFixture> CopyIntoDatabase(TestDatabase& source, TestDatabase& target,
                                             const std::filesystem::path& folder,
                                             const std::string& table) {
    auto run = std::make_unique<RunFixture>(source.Connection(), target.Connection(), folder);
    AddTable(run->Schema, table);
    run->Info.ODBCDestination = true;
    EXPECT_EQ(run->Export(), ExportOutcome::Complete);
    return run;
}

class MariaDBValues : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        folder = FreshFolder(std::string("maria-values-") + EngineName(GetParam()));
        source = std::make_unique<TestDatabase>(Engine::MariaDB, folder, "source");
        target = std::make_unique<TestDatabase>(GetParam(), folder, "target");
        source->DropTable("odd_values");
        target->DropTable("odd_values");
    }
    void TearDown() override {
        source->DropTable("odd_values");
        target->DropTable("odd_values");
    }

    std::filesystem::path folder;
    std::unique_ptr<TestDatabase> source;
    std::unique_ptr<TestDatabase> target;
};

// MariaDB TIME holds durations beyond a day and below zero; BIT(1) after a NULL is still itself.
TEST_P(MariaDBValues, TimesBeyondADayAndBitsAfterANullArriveAsTheyAre) {
    source->Exec("CREATE TABLE odd_values (id INTEGER PRIMARY KEY, t TIME, b BIT(1))");
    source->Exec(
        "INSERT INTO odd_values VALUES (1, '10:00:00', b'1'), (2, '100:00:00', NULL), "
        "(3, '-05:00:00', b'1'), (4, '838:59:59', b'0'), (5, '12:30:00', NULL), (6, NULL, "
        "b'1')");
    const bool pg = GetParam() == Engine::PostgreSQL;
    // PostgreSQL's interval holds any of these times; SQLite keeps their text.
    target->Exec(std::string("CREATE TABLE odd_values (id INTEGER PRIMARY KEY, t ") +
                 (pg ? "INTERVAL" : "TEXT") + ", b " + (pg ? "BOOLEAN" : "INTEGER") + ")");
    const auto run = CopyIntoDatabase(*source, *target, folder, "odd_values");
    EXPECT_EQ(run->Run->FailedStatementCount(), 0) << ReadFile(run->Run->ErrorLog().Path());
    const std::string times = pg ? "SELECT id, CAST(t AS TEXT), CAST(b AS TEXT) FROM odd_values "
                                   "ORDER BY id"
                                 : "SELECT id, t, b FROM odd_values ORDER BY id";
    const std::string yes = pg ? "true" : "1";
    const std::string no = pg ? "false" : "0";
    EXPECT_EQ(target->Rows(times),
              (std::vector<std::vector<std::string>>{{"1", "10:00:00", yes},
                                                     {"2", "100:00:00", "NULL"},
                                                     {"3", "-05:00:00", yes},
                                                     {"4", "838:59:59", no},
                                                     {"5", "12:30:00", "NULL"},
                                                     {"6", "NULL", yes}}));
}

// Into a column that holds only a time of day, a time beyond it is refused with the target's
// own message, logged and counted; the other rows arrive.
TEST(MariaDBTimes, ATimeTheTargetCannotHoldIsRefusedLoudly) {
    const auto folder = FreshFolder("maria-times-pg");
    TestDatabase source(Engine::MariaDB, folder, "source");
    TestDatabase target(Engine::PostgreSQL, folder, "target");
    source.DropTable("odd_times");
    target.DropTable("odd_times");
    source.Exec("CREATE TABLE odd_times (id INTEGER PRIMARY KEY, t TIME)");
    source.Exec("INSERT INTO odd_times VALUES (1, '10:00:00'), (2, '100:00:00'), (3, '11:00:00')");
    target.Exec("CREATE TABLE odd_times (id INTEGER PRIMARY KEY, t TIME)");
    const auto run = CopyIntoDatabase(source, target, folder, "odd_times");
    EXPECT_EQ(run->Run->FailedStatementCount(), 1);
    EXPECT_NE(ReadFile(run->Run->ErrorLog().Path()).find("100:00:00"), std::string::npos);
    EXPECT_EQ(target.Rows("SELECT id, CAST(t AS TEXT) FROM odd_times ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "10:00:00"}, {"3", "11:00:00"}}));
    source.DropTable("odd_times");
    target.DropTable("odd_times");
}

// MariaDB's zero dates are no calendar dates: SQLite keeps their text, PostgreSQL refuses their
// rows with its own message, counted. Never NULL.
TEST_P(MariaDBValues, ZeroDatesArriveAsTheyAreOrAreRefusedLoudly) {
    source->Exec("SET SESSION sql_mode = ''");
    source->Exec("CREATE TABLE odd_values (id INTEGER PRIMARY KEY, d DATE, ts DATETIME)");
    source->Exec(
        "INSERT INTO odd_values VALUES (1, '2024-02-29', '2024-02-29 10:00:00'), (2, "
        "'0000-00-00', '0000-00-00 00:00:00'), (3, '2024-00-10', NULL), (4, '1999-12-31', "
        "'1999-12-31 23:59:59')");
    const bool pg = GetParam() == Engine::PostgreSQL;
    target->Exec(std::string("CREATE TABLE odd_values (id INTEGER PRIMARY KEY, d ") +
                 (pg ? "DATE, ts TIMESTAMP)" : "TEXT, ts TEXT)"));
    const auto run = CopyIntoDatabase(*source, *target, folder, "odd_values");
    const std::string log = ReadFile(run->Run->ErrorLog().Path());
    if (pg) {
        EXPECT_EQ(run->Run->FailedStatementCount(), 2) << log;
        EXPECT_NE(log.find("0000-00-00"), std::string::npos) << log;
        EXPECT_NE(log.find("2024-00-10"), std::string::npos) << log;
        EXPECT_EQ(target->Rows("SELECT id, CAST(d AS TEXT), CAST(ts AS TEXT) FROM odd_values "
                               "ORDER BY id"),
                  (std::vector<std::vector<std::string>>{
                      {"1", "2024-02-29", "2024-02-29 10:00:00"},
                      {"4", "1999-12-31", "1999-12-31 23:59:59"}}));
    } else {
        EXPECT_EQ(run->Run->FailedStatementCount(), 0) << log;
        EXPECT_EQ(target->Rows("SELECT id, d, ts FROM odd_values WHERE id IN (2, 3) ORDER BY id"),
                  (std::vector<std::vector<std::string>>{{"2", "0000-00-00", "0000-00-00 00:00:00"},
                                                         {"3", "2024-00-10", "NULL"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, MariaDBValues,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// A text of many lines goes into SQLite in one literal: its cost does not grow with the number
// of line breaks, in the database and in a script loaded by sqlite3.
TEST(SqliteLineBreaks, ATextOfThousandsOfLinesArrivesWhole) {
    const auto folder = FreshFolder("sqlite-lines");
    TestDatabase source(Engine::SQLite, folder, "source");
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    text += std::string("\0end", 4);
    source.Exec("CREATE TABLE lines (id INTEGER PRIMARY KEY, v TEXT)");
    {
        auto insert = source.Connection().CreateQuery();
        std::string hex;
        for (const char c : text) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
            hex += digits;
        }
        insert->SetSQL("INSERT INTO lines VALUES (1, CAST(X'" + hex + "' AS TEXT))");
        insert->ExecSQL();
    }
    for (const bool intoDatabase : {true, false}) {
        TestDatabase target(Engine::SQLite, folder, intoDatabase ? "database" : "script");
        target.Exec("CREATE TABLE lines (id INTEGER PRIMARY KEY, v TEXT)");
        RunFixture run(source.Connection(), target.Connection(), folder);
        AddTable(run.Schema, "lines");
        run.Info.ODBCDestination = intoDatabase;
        if (!intoDatabase) {
            run.Info.FileName = (folder / "lines.sql").string();
            run.Info.DBEngine = DatabaseEngine::SQLite;
        }
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
        if (!intoDatabase) {
            ASSERT_EQ(LoadWithNativeClient(target, run.Info.FileName), 0);
        }
        auto query = target.Connection().CreateQuery();
        query->SetSQL("SELECT v FROM lines");
        query->Open();
        ASSERT_FALSE(query->Eof());
        EXPECT_TRUE(query->AsText(0) == text) << query->AsText(0).size();
    }
}

// PostgreSQL's infinities arrive in SQLite as REAL infinities, not as the texts 'inf'.
TEST(PostgreSqlInfinity, ArrivesInSqliteAsARealInfinity) {
    const auto folder = FreshFolder("pg-infinity");
    TestDatabase source(Engine::PostgreSQL, folder, "source");
    TestDatabase target(Engine::SQLite, folder, "target");
    source.DropTable("inf_values");
    source.Exec("CREATE TABLE inf_values (id INTEGER PRIMARY KEY, d DOUBLE PRECISION, r REAL)");
    source.Exec("INSERT INTO inf_values VALUES (1, 'Infinity', '-Infinity'), (2, 1.5, -2.5)");
    target.Exec("CREATE TABLE inf_values (id INTEGER PRIMARY KEY, d REAL, r REAL)");
    const auto run = CopyIntoDatabase(source, target, folder, "inf_values");
    EXPECT_EQ(run->Run->FailedStatementCount(), 0);
    EXPECT_EQ(target.Rows("SELECT typeof(d), d > 1e308, typeof(r), r < -1e308 FROM inf_values "
                          "ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"real", "1", "real", "1"},
                                                     {"real", "0", "real", "0"}}));
    source.DropTable("inf_values");
}

// PostgreSQL's infinities and dates before Christ arrive in PostgreSQL as they are, through both
// destinations; MariaDB refuses their rows with its own message, counted; SQLite keeps their
// text. Never the day of the run, the last day of 9999 or a year after Christ.
class PostgreSqlDates : public ::testing::TestWithParam<Engine> {};

TEST_P(PostgreSqlDates, InfinityAndDatesBeforeChristArriveOrAreRefusedLoudly) {
    const auto folder = FreshFolder(std::string("pg-dates-") + EngineName(GetParam()));
    TestDatabase source(Engine::PostgreSQL, folder, "source");
    TestDatabase target(GetParam(), folder, "target");
    source.DropTable("odd_dates");
    source.Exec("CREATE TABLE odd_dates (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP(6), tz "
                "TIMESTAMPTZ)");
    source.Exec(
        "INSERT INTO odd_dates VALUES (1, '2024-02-29', '2024-02-29 23:59:59.5', '2024-02-29 "
        "10:00:00+00'), (2, 'infinity', '-infinity', 'infinity'), (3, '0044-03-15 BC', "
        "'0044-03-15 10:11:12 BC', NULL), (4, '1999-12-31', NULL, '-infinity')");
    const std::string texts =
        "SELECT id, CAST(d AS TEXT), CAST(ts AS TEXT), CAST(tz AS TEXT) FROM odd_dates ORDER BY id";
    const std::string ddl =
        GetParam() == Engine::PostgreSQL
            ? "CREATE TABLE odd_dates (id INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP(6), tz "
              "TIMESTAMPTZ)"
        : GetParam() == Engine::MariaDB
            ? "CREATE TABLE odd_dates (id INTEGER PRIMARY KEY, d DATE, ts DATETIME(6), tz "
              "DATETIME(6))"
            : "CREATE TABLE odd_dates (id INTEGER PRIMARY KEY, d TEXT, ts TEXT, tz TEXT)";
    for (const bool intoDatabase : {true, false}) {
        target.DropTable("odd_dates");
        target.Exec(ddl);
        RunFixture run(source.Connection(), target.Connection(), folder);
        AddTable(run.Schema, "odd_dates");
        run.Info.ODBCDestination = intoDatabase;
        if (!intoDatabase) {
            if (GetParam() != Engine::PostgreSQL)
                break;
            run.Info.FileName = (folder / "dates.sql").string();
            run.Info.DBEngine = DatabaseEngine::PostgreSQL;
        }
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        if (!intoDatabase) {
            ASSERT_EQ(LoadWithNativeClient(target, run.Info.FileName), 0);
        }
        const std::string log = ReadFile(run.Run->ErrorLog().Path());
        switch (GetParam()) {
            case Engine::PostgreSQL:
                EXPECT_EQ(run.Run->FailedStatementCount(), 0) << log;
                EXPECT_EQ(target.Rows(texts), source.Rows(texts));
                break;
            case Engine::MariaDB:
                EXPECT_EQ(run.Run->FailedStatementCount(), 3) << log;
                EXPECT_NE(log.find("'infinity'"), std::string::npos) << log;
                EXPECT_NE(log.find("BC'"), std::string::npos) << log;
                EXPECT_EQ(target.Rows("SELECT id, d, ts, tz FROM odd_dates"),
                          (std::vector<std::vector<std::string>>{
                              {"1", "2024-02-29", "2024-02-29 23:59:59.5",
                               "2024-02-29 10:00:00"}}));
                break;
            default:
                EXPECT_EQ(run.Run->FailedStatementCount(), 0) << log;
                EXPECT_EQ(target.Rows("SELECT id, d, ts, tz FROM odd_dates WHERE id > 1"),
                          (std::vector<std::vector<std::string>>{
                              {"2", "infinity", "-infinity", "infinity"},
                              {"3", "0044-03-15 BC", "0044-03-15 10:11:12 BC", "NULL"},
                              {"4", "1999-12-31", "NULL", "-infinity"}}));
                break;
        }
    }
    source.DropTable("odd_dates");
    target.DropTable("odd_dates");
}

INSTANTIATE_TEST_SUITE_P(Targets, PostgreSqlDates,
                         ::testing::Values(Engine::PostgreSQL, Engine::MariaDB, Engine::SQLite),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// A uuid arrives as PostgreSQL shows it, in lower case, though its ODBC driver gives upper case.
TEST(PostgreSqlUuid, ArrivesAsPostgreSqlShowsIt) {
    const auto folder = FreshFolder("pg-uuid");
    TestDatabase source(Engine::PostgreSQL, folder, "source");
    source.DropTable("uuids");
    source.Exec("CREATE TABLE uuids (id INTEGER PRIMARY KEY, g UUID)");
    source.Exec("INSERT INTO uuids VALUES (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')");
    for (const Engine engine : {Engine::SQLite, Engine::MariaDB}) {
        TestDatabase target(engine, folder, "target");
        target.DropTable("uuids");
        target.Exec("CREATE TABLE uuids (id INTEGER PRIMARY KEY, g CHAR(36))");
        const auto run = CopyIntoDatabase(source, target, folder, "uuids");
        EXPECT_EQ(target.Scalar("SELECT g FROM uuids"), "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")
            << EngineName(engine);
        target.DropTable("uuids");
    }
    source.DropTable("uuids");
}

// A PostgreSQL script loaded by psql -f loses a refused row, not its whole table: the script
// sets ON_ERROR_ROLLBACK, so that each statement of a block stands in a savepoint of its own.
TEST(PostgreSqlScript, ARefusedRowLosesItselfNotItsTable) {
    const auto folder = FreshFolder("pg-script-row");
    TestDatabase source(Engine::SQLite, folder, "source");
    TestDatabase target(Engine::PostgreSQL, folder, "target");
    source.Exec("CREATE TABLE short_names (id INTEGER PRIMARY KEY, name TEXT)");
    source.Exec("INSERT INTO short_names VALUES (1, 'ab'), (2, 'much too long'), (3, 'cd')");
    target.DropTable("short_names");
    target.Exec("CREATE TABLE short_names (id INTEGER PRIMARY KEY, name VARCHAR(5))");
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "short_names");
    run.Info.ODBCDestination = false;
    run.Info.FileName = (folder / "names.sql").string();
    run.Info.DBEngine = DatabaseEngine::PostgreSQL;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    const std::string command =
        "PGPASSWORD=\"$VORLANEX_TEST_PG_PASSWORD\" psql -q -X -h 127.0.0.1 -p "
        "\"$VORLANEX_TEST_PG_PORT\" -U \"$VORLANEX_TEST_PG_USER\" -d \"$VORLANEX_TEST_PG_DB\" "
        "-f '" +
        run.Info.FileName + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(target.Rows("SELECT id FROM short_names ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
    target.DropTable("short_names");
}

// PostgreSQL's largest real goes into a MariaDB FLOAT: written so that it reads back within the
// float's range (its shortest text would read as a double beyond it, and be refused).
TEST(PostgreSqlReal, TheLargestRealArrivesInAMariaDBFloat) {
    const auto folder = FreshFolder("pg-real-max");
    TestDatabase source(Engine::PostgreSQL, folder, "source");
    TestDatabase target(Engine::MariaDB, folder, "target");
    source.DropTable("reals");
    target.DropTable("reals");
    source.Exec("CREATE TABLE reals (id INTEGER PRIMARY KEY, r REAL)");
    source.Exec("INSERT INTO reals VALUES (1, '3.4028235e38'), (2, '-3.4028235e38'), (3, 0.1)");
    target.Exec("CREATE TABLE reals (id INTEGER PRIMARY KEY, r FLOAT)");
    const auto run = CopyIntoDatabase(source, target, folder, "reals");
    EXPECT_EQ(run->Run->FailedStatementCount(), 0) << ReadFile(run->Run->ErrorLog().Path());
    // MariaDB keeps the float itself: the largest one and its negative.
    EXPECT_EQ(target.Rows("SELECT id, ABS(r) > 3.4028e38 FROM reals ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}, {"3", "0"}}));
    source.DropTable("reals");
    target.DropTable("reals");
}

// The script says how its literals read, so that a session set otherwise reads them as written:
// non-ASCII text and 4-byte characters under a client in the C locale; backslashes where
// PostgreSQL reads them as escapes (standard_conforming_strings off) or MariaDB does not
// (NO_BACKSLASH_ESCAPES). Both destinations.
class SessionSettings : public ::testing::TestWithParam<Engine> {};

TEST_P(SessionSettings, LiteralsReadAsWrittenWhateverTheSessionSays) {
    const auto folder = FreshFolder(std::string("session-") + EngineName(GetParam()));
    TestDatabase source(Engine::SQLite, folder, "source");
    const bool pg = GetParam() == Engine::PostgreSQL;
    const std::string text = "C:\\new\\table Mot\xc3\xb6rhead \xf0\x9f\x8e\xb8";
    source.Exec("CREATE TABLE lit (id INTEGER PRIMARY KEY, v TEXT)");
    source.Exec("INSERT INTO lit VALUES (1, '" + text + "')");
    // The target's own session reads backslashes otherwise from its first statement on.
    const std::string odbc =
        RequiredEnv(pg ? "VORLANEX_TEST_PG_CONN" : "VORLANEX_TEST_MARIADB_CONN");
    const std::string skewed =
        OleDbString(odbc + (pg ? ";ConnSettings=SET standard_conforming_strings=off"
                               : ";InitStmt=SET SESSION sql_mode='NO_BACKSLASH_ESCAPES,"
                                 "STRICT_TRANS_TABLES'"));
    TestDatabase target(GetParam(), folder, "target");
    TestConnection skewedTarget(skewed);
    for (const bool intoDatabase : {true, false}) {
        target.DropTable("lit");
        target.Exec(std::string("CREATE TABLE lit (id INTEGER PRIMARY KEY, v ") +
                    (pg ? "TEXT" : "VARCHAR(100) CHARACTER SET utf8mb4") + ")");
        RunFixture run(source.Connection(), skewedTarget.Connection(), folder);
        AddTable(run.Schema, "lit");
        run.Info.ODBCDestination = intoDatabase;
        if (!intoDatabase) {
            run.Info.FileName = (folder / "lit.sql").string();
            run.Info.DBEngine = pg ? DatabaseEngine::PostgreSQL : DatabaseEngine::MySQL;
        }
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
        if (!intoDatabase) {
            // Loaded by the client under the C locale, into a session that reads backslashes
            // otherwise.
            const std::string setting = pg ? "PGOPTIONS='-c standard_conforming_strings=off' " : "";
            const std::string command =
                "LC_ALL=C LANG=C " + setting +
                (pg ? "PGPASSWORD=\"$VORLANEX_TEST_PG_PASSWORD\" psql -q -X -v ON_ERROR_STOP=1 "
                      "-h 127.0.0.1 -p \"$VORLANEX_TEST_PG_PORT\" -U \"$VORLANEX_TEST_PG_USER\" "
                      "-d \"$VORLANEX_TEST_PG_DB\" -f '" +
                          run.Info.FileName + "' >/dev/null"
                    : "mariadb --no-defaults --init-command=\"SET SESSION "
                      "sql_mode='NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES'\" -h 127.0.0.1 -P "
                      "\"$VORLANEX_TEST_MARIADB_PORT\" -u \"$VORLANEX_TEST_MARIADB_USER\" "
                      "-p\"$VORLANEX_TEST_MARIADB_PASSWORD\" \"$VORLANEX_TEST_MARIADB_DB\" < '" +
                          run.Info.FileName + "'");
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        EXPECT_EQ(target.Scalar("SELECT v FROM lit"), text)
            << (intoDatabase ? "into the database" : "by the script file");
    }
    target.DropTable("lit");
}

INSTANTIATE_TEST_SUITE_P(Targets, SessionSettings,
                         ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
}  // namespace vorlanex::testing
