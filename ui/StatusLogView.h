#pragma once

#include <cstddef>

class QTextEdit;

namespace vorlanex {

class TStatusLog;

// Shows the status log in a rich text box, one paragraph per line. Only the lines from the
// first changed one on are drawn again, so refreshing the open line costs the same on a log of
// ten lines and of ten thousand.
class StatusLogView {
public:
    explicit StatusLogView(QTextEdit& box) : m_box(box) {}

    void Render(const TStatusLog& log, size_t firstChanged);
    // One step down; the box follows the end of the log.
    void Scroll();

private:
    QTextEdit& m_box;
};

}  // namespace vorlanex
