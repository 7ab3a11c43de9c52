#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/SharedRecords.h"

namespace vorlanex {

class TStatusLog;

// Set by the Cancel command and read by a run at its test points. Setting it is safe from a
// signal handler or another thread.
class CancelFlag {
public:
    void Request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    void Reset() noexcept { m_requested.store(false, std::memory_order_relaxed); }
    bool Requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_requested{false};
};

// Everything an export run tells or asks the program that hosts it: the main window or the
// command-line runner. Every hook but the first two has a default that does nothing.
class IRunHost {
public:
    virtual ~IRunHost() = default;

    // Copies the host's controls into the export settings at the start of a run.
    virtual void CollectSettings(TConnInfo& connInfo, MiscOptions& miscOptions) = 0;
    // The template file in use, for the error log; empty when there is none.
    virtual std::string TemplateFilePath() const = 0;

    // The status log changed from line firstChanged on; the lines before it are as they were.
    virtual void StatusLogChanged(const TStatusLog& /*log*/, size_t /*firstChanged*/) {}
    virtual void StatusLogScrolled(const TStatusLog& /*log*/) {}
    virtual void StatusLabelChanged(const std::string& /*caption*/) {}
    virtual void ProgressChanged(std::int64_t /*position*/, std::int64_t /*maximum*/) {}
    // Whether the host shows a table's rows against its total: the run then finds the total at
    // the start of each table and tells it by TableTotalKnown.
    virtual bool WantsTableTotals() const { return false; }
    // The rows of the table the run starts on: counted on the source, or the catalog's estimate
    // (estimated) where counting would take long.
    virtual void TableTotalKnown(const std::string& /*table*/, std::int64_t /*rows*/,
                                 bool /*estimated*/) {}
    // One more error was counted; the status bar shows the new count.
    virtual void ErrorCounted(int /*errorCount*/) {}
    virtual void CancelEnabledChanged(bool /*enabled*/) {}
    // While a run is under way the host must not start another export, change connections,
    // templates or the table list: the run works on them between its event-processing points.
    virtual void RunningChanged(bool /*running*/) {}
    // Lets the host handle what the user did meanwhile, the Cancel command included.
    virtual void ProcessPendingEvents() {}
};

}  // namespace vorlanex
