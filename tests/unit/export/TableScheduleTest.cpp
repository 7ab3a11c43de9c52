// The order in which tables copied at once are handed to the workers: the run's order, a table
// only once those it waits for are done, and nothing after a stop, also to a worker that waits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "export/TableJobs.h"

namespace vorlanex {
namespace {

TEST(TableSchedule, HandsTablesInOrderOnceTheirWaitsAreDone) {
    // 0 and 1 are free, 2 waits for 0, 3 waits for 1 and 2.
    TTableSchedule schedule({{}, {}, {0}, {1, 2}});
    EXPECT_EQ(schedule.Next(), 0u);
    EXPECT_EQ(schedule.Next(), 1u);
    // Table 2 waits for 0: a third worker waits too, until 0 is done.
    auto third = std::async(std::launch::async, [&] { return schedule.Next(); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    schedule.Done(1);
    // Table 3 still waits for 2, which waits for 0.
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    schedule.Done(0);
    EXPECT_EQ(third.get(), 2u);
    schedule.Done(2);
    EXPECT_EQ(schedule.Next(), 3u);
    schedule.Done(3);
    EXPECT_EQ(schedule.Next(), std::nullopt);
}

TEST(TableSchedule, LaterFreeTablesGoWhileAnEarlierOneWaits) {
    TTableSchedule schedule({{}, {0}, {}});
    EXPECT_EQ(schedule.Next(), 0u);
    EXPECT_EQ(schedule.Next(), 2u);
}

TEST(TableSchedule, AStopReleasesAWaitingWorkerAndHandsOutNothing) {
    TTableSchedule schedule({{}, {0}, {}});
    EXPECT_EQ(schedule.Next(), 0u);
    EXPECT_EQ(schedule.Next(), 2u);
    auto waiting = std::async(std::launch::async, [&] { return schedule.Next(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    schedule.Stop();
    EXPECT_EQ(waiting.get(), std::nullopt);
    schedule.Done(0);
    EXPECT_EQ(schedule.Next(), std::nullopt);
}

}  // namespace
}  // namespace vorlanex
