#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "model/DatabaseEngine.h"

namespace vorlanex {

// Hands the tables of a run that copies several at once to its workers: in the run's order,
// each once the earlier tables it waits for are done, none once the schedule has stopped.
class TTableSchedule {
public:
    // waits[i]: the tables before i that i may start only after.
    explicit TTableSchedule(std::vector<std::vector<std::size_t>> waits);

    // The first table not yet taken whose waits are done; while every table left waits for one
    // under way, waits for it. Nothing once every table is taken or the schedule has stopped.
    std::optional<std::size_t> Next();
    void Done(std::size_t table);
    // No table is handed out any more; workers waiting in Next return.
    void Stop();

private:
    enum class State { Waiting, Taken, Done };
    std::vector<std::vector<std::size_t>> m_waits;
    std::vector<State> m_state;
    bool m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// For each of the tables (in the run's order, as the target names them), the earlier ones it
// must wait for: those its foreign keys refer to where the target checks them when rows arrive.
// Where the target's keys of a table cannot be read, it waits for every table before it.
std::vector<std::vector<std::size_t>> ForeignKeyWaits(db::IConnection& target,
                                                      DatabaseEngine engine,
                                                      const std::vector<std::string>& tables);

}  // namespace vorlanex
