#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/RunHost.h"

namespace vorlanex {

enum class StatusColour : std::uint8_t { Black, Red, Green };

struct StatusRun {
    std::string Text;
    StatusColour Colour = StatusColour::Black;
    bool BoldUnderline = false;
    bool operator==(const StatusRun&) const = default;
};

struct StatusLine {
    std::vector<StatusRun> Runs;
    bool operator==(const StatusLine&) const = default;
    bool HasText() const noexcept { return !Runs.empty(); }
    std::string PlainText() const;
};

// The append-only, coloured status log: finished lines followed by the open line, where all
// writing happens.
class TStatusLog {
public:
    TStatusLog() { Clear(); }

    void SetColour(StatusColour colour) noexcept { m_colour = colour; }
    void SetBoldUnderline(bool on) noexcept { m_boldUnderline = on; }

    void AppendRun(std::string_view text);
    void EndOpenLine();
    void AddLine(std::string_view text);
    // The open line becomes line, runs and colours as they are.
    void SetOpenLine(const StatusLine& line);
    void RemoveLastLine();
    // Every line from this index on may have changed since the last call.
    size_t TakeFirstChanged() noexcept { return std::exchange(m_firstChanged, m_lines.size()); }
    void Scroll() noexcept { ++m_scrolls; }
    void Clear();

    // Every line; the last one is the open line.
    const std::vector<StatusLine>& Lines() const noexcept { return m_lines; }
    const StatusLine& OpenLine() const noexcept { return m_lines.back(); }
    size_t FinishedCount() const noexcept { return m_lines.size() - 1; }
    long Scrolls() const noexcept { return m_scrolls; }

private:
    std::vector<StatusLine> m_lines;
    StatusColour m_colour = StatusColour::Black;
    bool m_boldUnderline = false;
    long m_scrolls = 0;
    size_t m_firstChanged = 0;
};

inline constexpr std::string_view kStatusLabelIdle = "Idle:";
inline constexpr std::string_view kStatusLabelPrefix = "Status: ";

// The status log, the status label and the overall progress counter.
// A run on a thread of its own writes it while the window draws it: every change and every
// Read hold the same lock, and the host hears of a change after the lock is let go.
class TStatusDisplay {
public:
    explicit TStatusDisplay(IRunHost* host = nullptr) : m_host(host) {}

    // The host that hears of the changes; swapped only while no run writes.
    void SetHost(IRunHost* host) noexcept { m_host = host; }
    IRunHost* Host() const noexcept { return m_host; }
    // Calls reader(log, label, position, maximum) with the display as it stands, while no
    // change can happen.
    template <typename Reader>
    void Read(Reader&& reader) const {
        const std::lock_guard lock(m_mutex);
        reader(m_log, m_label, m_position, m_maximum);
    }

    void LogStatus(std::string_view text, std::string_view highlight, bool endLine);
    void ReplaceLastStatusLine(std::string_view text, std::string_view highlight);
    void SetStatus(std::string_view message);
    void LogColored(std::string_view text, StatusColour colour);
    void ClearLog();
    void ScrollLog();
    // Ends the open line: LogStatus with a lone carriage return.
    void EndStatusLine() { LogStatus("\r", "", true); }
    // Shows a line of another display (a worker's) as the open line, in place of what it held.
    void ShowOpenLine(const StatusLine& line);

    void ResetProgress(std::int64_t maximum);
    void StepProgress() { AdvanceProgress(1); }
    void AdvanceProgress(std::int64_t amount);

    const TStatusLog& Log() const noexcept { return m_log; }
    const std::string& Label() const noexcept { return m_label; }
    std::int64_t ProgressPosition() const noexcept { return m_position; }
    std::int64_t ProgressMaximum() const noexcept { return m_maximum; }

private:
    void appendTextAndHighlight(std::string_view text, std::string_view highlight);
    void logChanged(size_t firstChanged);

    IRunHost* m_host;
    mutable std::mutex m_mutex;
    TStatusLog m_log;
    std::string m_label{kStatusLabelIdle};
    std::int64_t m_position = 0;
    std::int64_t m_maximum = 0;
};

}  // namespace vorlanex
