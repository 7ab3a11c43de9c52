// Values a source holds that the database layer cannot read as what their type suggests: each
// arrives exactly where the target can hold it, or its row is refused with the target's own
// message, logged and counted; none takes another row's value.
#include <gtest/gtest.h>

#include "ExportTestSupport.h"

namespace vorlanex::testing {
namespace {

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
    RunFixture run(source->Connection(), target->Connection(), folder);
    AddTable(run.Schema, "odd_values");
    run.Info.ODBCDestination = true;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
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
    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, "odd_times");
    run.Info.ODBCDestination = true;
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(run.Run->FailedStatementCount(), 1);
    EXPECT_NE(ReadFile(run.Run->ErrorLog().Path()).find("100:00:00"), std::string::npos);
    EXPECT_EQ(target.Rows("SELECT id, CAST(t AS TEXT) FROM odd_times ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "10:00:00"}, {"3", "11:00:00"}}));
    source.DropTable("odd_times");
    target.DropTable("odd_times");
}

INSTANTIATE_TEST_SUITE_P(Targets, MariaDBValues,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
}  // namespace vorlanex::testing
