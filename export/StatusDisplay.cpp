/*
 * Keeps a coloured, line-based status log and a progress counter that a run thread writes while a
 * host window reads them. TStatusLog holds finished lines plus one open line at the end, and
 * records the lowest line index touched since the last TakeFirstChanged. Each TStatusDisplay
 * method changes the log under m_mutex and takes that index while still locked. Only after the
 * lock is released does it tell the host, so host callbacks run unlocked.
 */
#include "export/StatusDisplay.h"

#include <algorithm>

namespace vorlanex {

namespace {
// Returns true only if some byte is above 32, so text made only of blanks, CR or other control
// characters counts as empty.
bool hasVisibleCharacter(std::string_view text) noexcept {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 32)
            return true;
    }
    return false;
}
}  // namespace

std::string StatusLine::PlainText() const {
    std::string text;
    for (const auto& run : Runs)
        text += run.Text;
    return text;
}

// Text goes into the open line. It joins the last run when that run has the current colour and
// bold-underline setting; otherwise it starts a new run.
void TStatusLog::AppendRun(std::string_view text) {
    m_firstChanged = std::min(m_firstChanged, m_lines.size() - 1);
    auto& runs = m_lines.back().Runs;
    if (!runs.empty() && runs.back().Colour == m_colour &&
        runs.back().BoldUnderline == m_boldUnderline) {
        runs.back().Text += text;
        return;
    }
    runs.push_back({std::string(text), m_colour, m_boldUnderline});
}

// Marks the old open line as changed before a new empty open line is added after it.
void TStatusLog::EndOpenLine() {
    m_firstChanged = std::min(m_firstChanged, m_lines.size() - 1);
    m_lines.emplace_back();
}

// With an empty open line, the text becomes a finished line and a fresh empty line stays open.
// Otherwise the open line is finished first and the text is left open: open "abc" plus
// AddLine("x") gives finished "abc" and open "x".
void TStatusLog::AddLine(std::string_view text) {
    if (!m_lines.back().HasText()) {
        AppendRun(text);
        EndOpenLine();
        return;
    }
    EndOpenLine();
    AppendRun(text);
}

void TStatusLog::SetOpenLine(const StatusLine& line) {
    m_firstChanged = std::min(m_firstChanged, m_lines.size() - 1);
    m_lines.back() = line;
}

// If the open line holds runs, only they are cleared. If it is empty, the finished line before it
// is erased instead, and with one line nothing is removed. The changed mark starts one line
// earlier to cover either case.
void TStatusLog::RemoveLastLine() {
    m_firstChanged = std::min(m_firstChanged, m_lines.size() > 1 ? m_lines.size() - 2 : 0);
    if (m_lines.back().HasText()) {
        m_lines.back().Runs.clear();
        return;
    }
    if (m_lines.size() > 1)
        m_lines.erase(m_lines.end() - 2);
}

// Leaves one empty open line, so back() and size() - 1 stay valid.
void TStatusLog::Clear() {
    m_firstChanged = 0;
    m_lines.clear();
    m_lines.emplace_back();
}

void TStatusDisplay::logChanged(size_t firstChanged) {
    if (m_host)
        m_host->StatusLogChanged(m_log, firstChanged);
}

// Blank text or highlight is skipped, so EndStatusLine's "\r" only ends the line.
void TStatusDisplay::appendTextAndHighlight(std::string_view text, std::string_view highlight) {
    m_log.SetBoldUnderline(false);
    if (hasVisibleCharacter(text)) {
        m_log.SetColour(StatusColour::Black);
        m_log.AppendRun(text);
    }
    if (hasVisibleCharacter(highlight)) {
        m_log.SetColour(StatusColour::Red);
        m_log.AppendRun(highlight);
    }
}

void TStatusDisplay::LogStatus(std::string_view text, std::string_view highlight, bool endLine) {
    size_t firstChanged = 0;
    {
        const std::lock_guard lock(m_mutex);
        appendTextAndHighlight(text, highlight);
        if (endLine)
            m_log.EndOpenLine();
        firstChanged = m_log.TakeFirstChanged();
    }
    logChanged(firstChanged);
    if (m_host)
        m_host->ProcessPendingEvents();
}

// Runs the host updates and a scroll, as LogStatus does not.
void TStatusDisplay::ReplaceLastStatusLine(std::string_view text, std::string_view highlight) {
    size_t firstChanged = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_log.RemoveLastLine();
        appendTextAndHighlight(text, highlight);
        firstChanged = m_log.TakeFirstChanged();
    }
    logChanged(firstChanged);
    ScrollLog();
    if (m_host)
        m_host->ProcessPendingEvents();
}

void TStatusDisplay::ShowOpenLine(const StatusLine& line) {
    size_t firstChanged = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_log.SetOpenLine(line);
        firstChanged = m_log.TakeFirstChanged();
    }
    logChanged(firstChanged);
    ScrollLog();
    if (m_host)
        m_host->ProcessPendingEvents();
}

// The label is copied while locked so the host gets a value no other thread is changing.
void TStatusDisplay::SetStatus(std::string_view message) {
    size_t firstChanged = 0;
    std::string label;
    {
        const std::lock_guard lock(m_mutex);
        m_log.SetColour(StatusColour::Black);
        m_log.SetBoldUnderline(true);
        m_log.AddLine(message);
        firstChanged = m_log.TakeFirstChanged();
        m_label = std::string(kStatusLabelPrefix) + std::string(message);
        label = m_label;
    }
    logChanged(firstChanged);
    ScrollLog();
    if (m_host)
        m_host->StatusLabelChanged(label);
}

// Bold-underline stays as the last call set it. After SetStatus that setting is on.
void TStatusDisplay::LogColored(std::string_view text, StatusColour colour) {
    size_t firstChanged = 0;
    std::string label;
    {
        const std::lock_guard lock(m_mutex);
        m_log.SetColour(colour);
        m_log.AddLine(text);
        firstChanged = m_log.TakeFirstChanged();
        label = m_label;
    }
    logChanged(firstChanged);
    ScrollLog();
    if (m_host)
        m_host->StatusLabelChanged(label);
}

void TStatusDisplay::ClearLog() {
    size_t firstChanged = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_log.Clear();
        firstChanged = m_log.TakeFirstChanged();
    }
    logChanged(firstChanged);
}

void TStatusDisplay::ScrollLog() {
    {
        const std::lock_guard lock(m_mutex);
        m_log.Scroll();
    }
    if (m_host)
        m_host->StatusLogScrolled(m_log);
}

void TStatusDisplay::ResetProgress(std::int64_t maximum) {
    std::int64_t position = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_position = 0;
        m_maximum = maximum;
    }
    if (m_host)
        m_host->ProgressChanged(position, maximum);
}

// Stops at the maximum: position 9, maximum 10 and amount 5 give 10.
void TStatusDisplay::AdvanceProgress(std::int64_t amount) {
    std::int64_t position = 0;
    std::int64_t maximum = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_position = std::min(m_position + amount, m_maximum);
        position = m_position;
        maximum = m_maximum;
    }
    if (m_host)
        m_host->ProgressChanged(position, maximum);
}

}  // namespace vorlanex
