/*
 * Orders the tables of a run that copies several at once. ForeignKeyWaits reads the target's
 * foreign keys and gives each table the indexes of the earlier tables it refers to. TTableSchedule
 * takes that list and, under one mutex, hands tables to workers through Next; each worker calls
 * Done so that waiting workers scan again, and Stop ends the handing out.
 */
#include "export/TableJobs.h"

#include <algorithm>
#include <numeric>

#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

TTableSchedule::TTableSchedule(std::vector<std::vector<std::size_t>> waits)
    : m_waits(std::move(waits)), m_state(m_waits.size(), State::Waiting) {}

std::optional<std::size_t> TTableSchedule::Next() {
    std::unique_lock lock(m_mutex);
    while (!m_stopped) {
        bool anyWaiting = false;
        for (std::size_t i = 0; i < m_state.size(); ++i) {
            if (m_state[i] != State::Waiting)
                continue;
            anyWaiting = true;
            // A table with no waits passes at once, since all_of over an empty list is true.
            if (std::all_of(m_waits[i].begin(), m_waits[i].end(),
                            [&](std::size_t j) { return m_state[j] == State::Done; })) {
                m_state[i] = State::Taken;
                return i;
            }
        }
        // Every table is taken or done, so no later Done can free another one.
        if (!anyWaiting)
            break;
        // Woken by Done or Stop, the scan starts again from the first table, which keeps the run's
        // order.
        m_changed.wait(lock);
    }
    return std::nullopt;
}

void TTableSchedule::Done(std::size_t table) {
    {
        const std::lock_guard lock(m_mutex);
        m_state.at(table) = State::Done;
    }
    m_changed.notify_all();
}

void TTableSchedule::Stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

std::vector<std::vector<std::size_t>> ForeignKeyWaits(db::IConnection& target,
                                                      DatabaseEngine engine,
                                                      const std::vector<std::string>& tables) {
    std::vector<std::vector<std::size_t>> waits(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::optional<db::TableDetails> details;
        try {
            details = db::ReadTableKeys(target, engine, tables[i], QuoteName(tables[i], engine));
        } catch (const std::exception&) {
            // The keys could not be read, so the table waits for tables 0 to i-1: table 3 gets {0,
            // 1, 2}.
            waits[i].resize(i);
            std::iota(waits[i].begin(), waits[i].end(), std::size_t{0});
            continue;
        }
        if (!details || !details->ForeignKeysEnforced)
            continue;
        for (const db::ForeignKeyDetails& key : details->ForeignKeys) {
            // Only earlier tables are looked at, so waits never form a cycle. A key to a later
            // table adds no wait, and several keys to one table add it once.
            for (std::size_t j = 0; j < i; ++j) {
                if (SameName(tables[j], key.ReferencedTable) &&
                    std::find(waits[i].begin(), waits[i].end(), j) == waits[i].end())
                    waits[i].push_back(j);
            }
        }
    }
    return waits;
}

}  // namespace vorlanex
