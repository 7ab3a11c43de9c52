/*
 * Gathers INSERTs that share a head and tail into one multi-row INSERT, keeping every statement
 * whole in one string with offsets to its end and its row, so a failed batch can be rerun
 * statement by statement. Add checks the bounds and records the offsets, and the readers return
 * views at those offsets. Text builds the joined INSERT and caches it until the next Add or Clear.
 */
#include "export/writers/InsertBatch.h"

#include <cmath>

#include "export/ScriptFormat.h"

namespace vorlanex {

int EvenShare(const TInsertBatch& batch, int span) {
    // Estimates batches from the fill each statement adds so far: fill 0.5 over 100 statements
    // gives 0.005 each, so a span of 1000 needs 5 batches. An empty batch divides by 1 and yields
    // 0, returning the whole span.
    const double perStatement =
        batch.Fill() / static_cast<double>(std::max<size_t>(batch.Count(), 1));
    const int batches = static_cast<int>(std::ceil(perStatement * span));
    if (batches <= 1)
        return span;
    const int steps = (span / kRefreshEvery + batches - 1) / batches;
    return std::max(steps, 1) * kRefreshEvery;
}

bool TInsertBatch::Add(std::string_view statement, const InsertParts& parts) {
    if (!m_ends.empty()) {
        // Counts the ", " separator, the row and the tail against the byte bound, and the whole
        // statement against the kept-statement bound.
        if (m_textSize + 2 + parts.Row.size() + m_tail.size() > m_maxBytes ||
            m_statements.size() + statement.size() > m_maxStatementBytes || Head() != parts.Head ||
            m_tail != parts.Tail)
            return false;
        m_textSize += 2;
    } else {
        m_headSize = parts.Head.size();
        m_textSize = m_headSize;
        m_tail.assign(parts.Tail);
    }
    const std::size_t at = m_statements.size();
    m_statements += statement;
    m_ends.push_back(m_statements.size());
    // Row must be a view into statement: its offset there, plus where the statement begins in
    // m_statements, locates it.
    const auto rowAt = static_cast<std::size_t>(parts.Row.data() - statement.data());
    m_rowBegins.push_back(at + rowAt);
    m_rowEnds.push_back(at + rowAt + parts.Row.size());
    m_textSize += parts.Row.size();
    // Drops the cached INSERT so Text rebuilds it with this row.
    m_text.clear();
    return true;
}

bool TInsertBatch::AddFrom(const TInsertBatch& other, std::size_t index) {
    const std::string_view statement = other.Statement(index);
    // The other batch's row offsets are absolute in its m_statements, so the statement's start is
    // subtracted to make them relative to the view.
    const std::size_t begin = index == 0 ? 0 : other.m_ends[index - 1];
    return Add(statement, {statement.substr(0, other.m_headSize),
                           statement.substr(other.m_rowBegins[index] - begin,
                                            other.m_rowEnds[index] - other.m_rowBegins[index]),
                           other.m_tail});
}

std::string_view TInsertBatch::Row(std::size_t index) const noexcept {
    return std::string_view(m_statements)
        .substr(m_rowBegins[index], m_rowEnds[index] - m_rowBegins[index]);
}

std::string_view TInsertBatch::Statement(std::size_t index) const noexcept {
    const size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_statements).substr(begin, m_ends[index] - begin);
}

const std::string& TInsertBatch::Text() {
    if (m_text.empty() && !m_ends.empty()) {
        // m_textSize already counts the head, rows and separators, so the tail and ';' complete
        // the size.
        m_text.reserve(m_textSize + m_tail.size() + 1);
        m_text.assign(Head());
        for (std::size_t i = 0; i < m_ends.size(); ++i) {
            if (i > 0)
                m_text += ", ";
            m_text += Row(i);
        }
        (m_text += m_tail) += ';';
    }
    return m_text;
}

void TInsertBatch::Clear() noexcept {
    // The bound stays: it is the server's.
    m_statements.clear();
    m_ends.clear();
    m_rowBegins.clear();
    m_rowEnds.clear();
    m_textSize = 0;
    m_text.clear();
    m_headSize = 0;
    m_tail.clear();
}

}  // namespace vorlanex
