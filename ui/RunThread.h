#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "export/RunHost.h"
#include "model/SharedRecords.h"

namespace vorlanex {

// The host of an export that runs on a thread of its own. The run calls it on its thread; it
// only gathers what changed, which the window takes on its own thread a few times a second.
// The settings the window's controls held when the run began are handed over whole.
class TRunRelay final : public IRunHost {
public:
    TRunRelay(TConnInfo connInfo, MiscOptions miscOptions, std::string templateFilePath);

    void CollectSettings(TConnInfo& connInfo, MiscOptions& miscOptions) override;
    std::string TemplateFilePath() const override { return m_templateFilePath; }
    void StatusLogChanged(const TStatusLog& log, size_t firstChanged) override;
    void StatusLogScrolled(const TStatusLog& log) override;
    void StatusLabelChanged(const std::string& caption) override;
    void ProgressChanged(std::int64_t position, std::int64_t maximum) override;
    bool WantsTableTotals() const override { return true; }
    void TableTotalKnown(const std::string& table, std::int64_t rows, bool estimated) override;
    void ErrorCounted(int errorCount) override;
    void CancelEnabledChanged(bool enabled) override;

    struct TableTotal {
        std::string Table;
        std::int64_t Rows = 0;
        bool Estimated = false;
    };
    // What changed since the last Take. The label and the progress are read from the status
    // display itself.
    struct News {
        size_t FirstChanged = std::numeric_limits<size_t>::max();
        bool Scrolled = false;
        bool LabelChanged = false;
        bool ProgressChanged = false;
        std::optional<TableTotal> Total;
        std::optional<int> Errors;
        std::optional<bool> CancelEnabled;
    };
    News Take();

private:
    const TConnInfo m_connInfo;
    const MiscOptions m_miscOptions;
    const std::string m_templateFilePath;
    std::mutex m_mutex;
    News m_news;
};

// Runs work on a thread of its own while the window's events go on, calling poll on the
// window's thread every pollMs and once more at the end. Returns once work has ended; throws
// what work threw.
void RunWhileLive(const std::function<void()>& work, const std::function<void()>& poll, int pollMs);

}  // namespace vorlanex
