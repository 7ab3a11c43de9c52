#include "export/writers/InsertBatch.h"

#include <cmath>

#include "export/ScriptFormat.h"

namespace vorlanex {

int EvenShare(const TInsertBatch& batch, int span) {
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
        if (m_text.size() + 2 + parts.Row.size() + m_tail.size() > m_maxBytes ||
            m_statements.size() + statement.size() > m_maxStatementBytes ||
            std::string_view(m_text).substr(0, m_headSize) != parts.Head || m_tail != parts.Tail)
            return false;
        // Text() ended the statement: the tail and the ";" go after the new last row.
        m_text.resize(m_rowEnds.back());
        m_text += ", ";
    } else {
        m_text.assign(parts.Head);
        m_headSize = parts.Head.size();
        m_tail.assign(parts.Tail);
    }
    m_text += parts.Row;
    m_rowEnds.push_back(m_text.size());
    m_statements += statement;
    m_ends.push_back(m_statements.size());
    return true;
}

std::string_view TInsertBatch::Row(std::size_t index) const noexcept {
    // Rows follow the head, each after the ", " that joins it to the one before.
    const size_t begin = index == 0 ? m_headSize : m_rowEnds[index - 1] + 2;
    return std::string_view(m_text).substr(begin, m_rowEnds[index] - begin);
}

std::string_view TInsertBatch::Statement(std::size_t index) const noexcept {
    const size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_statements).substr(begin, m_ends[index] - begin);
}

const std::string& TInsertBatch::Text() {
    if (!m_rowEnds.empty() && m_text.size() == m_rowEnds.back())
        (m_text += m_tail) += ';';
    return m_text;
}

void TInsertBatch::Clear() noexcept {
    // The bound stays: it is the server's.
    m_statements.clear();
    m_ends.clear();
    m_text.clear();
    m_rowEnds.clear();
    m_headSize = 0;
    m_tail.clear();
}

}  // namespace vorlanex
