#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/InsertText.h"

namespace vorlanex {

// Consecutive INSERTs with the same head and tail gathered into one multi-row INSERT (the tail,
// an ON CONFLICT clause, after the last row), bounded in bytes
// (the INSERT sent, as the server's packet bound reads it); the statements themselves are kept
// for the run one by one after a failure, within a bound of their own.
class TInsertBatch {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxStatementBytes = std::size_t{4} << 20;
    // The bound of a batch whose rows go by COPY, which has no bound on a statement: fewer and
    // larger COPY commands cost the server less.
    static constexpr std::size_t kMaxBulkBytes = std::size_t{8} << 20;

    // Another bound in bytes: below kMaxBytes for a server that takes smaller statements, up to
    // kMaxBulkBytes for rows that go by COPY. The statements kept may then take as much.
    void SetMaxBytes(std::size_t bytes) noexcept {
        m_maxBytes = std::min(bytes, kMaxBulkBytes);
        m_maxStatementBytes = std::max(kMaxStatementBytes, m_maxBytes);
    }
    std::size_t MaxBytes() const noexcept { return m_maxBytes; }
    // False when the statement cannot join: another head, or the batch would grow past its
    // bound. An empty batch takes any statement. The parts are views into the statement.
    bool Add(std::string_view statement, const InsertParts& parts);
    // Adds the other batch's statement at index, as Add would; the bounds are this batch's.
    bool AddFrom(const TInsertBatch& other, std::size_t index);
    std::size_t Count() const noexcept { return m_ends.size(); }
    bool Empty() const noexcept { return m_ends.empty(); }
    // How much of its bounds the batch takes, 1 being full.
    double Fill() const noexcept {
        return std::max(
            static_cast<double>(m_textSize) / static_cast<double>(m_maxBytes),
            static_cast<double>(m_statements.size()) / static_cast<double>(m_maxStatementBytes));
    }
    // The head the batch's statements share.
    std::string_view Head() const noexcept {
        return std::string_view(m_statements).substr(0, m_headSize);
    }
    std::string_view Statement(std::size_t index) const noexcept;
    // What follows the rows: the statements' ON CONFLICT or ON DUPLICATE KEY UPDATE clause, or
    // nothing. A batch with a tail cannot go by COPY or LOAD DATA.
    std::string_view Tail() const noexcept { return m_tail; }
    // The statement's row "(v1, v2, ...)".
    std::string_view Row(std::size_t index) const noexcept;
    // The multi-row INSERT, ";" included; written when first asked for, since rows that go by
    // COPY, LOAD DATA or bound values need none.
    const std::string& Text();
    void Clear() noexcept;

private:
    // The statements one after another; each row is read from its statement.
    std::string m_statements;
    std::vector<std::size_t> m_ends;
    // Where each row starts and ends in m_statements.
    std::vector<std::size_t> m_rowBegins;
    std::vector<std::size_t> m_rowEnds;
    // The size of the multi-row INSERT up to its last row, and the INSERT once written.
    std::size_t m_textSize = 0;
    std::string m_text;
    std::size_t m_headSize = 0;
    std::string m_tail;
    std::size_t m_maxBytes = kMaxBytes;
    std::size_t m_maxStatementBytes = kMaxStatementBytes;
};

// How many of the `span` statements up to the next batch end a batch takes when its bound in
// bytes would not hold them all: an even share, whole steps of the count. A short batch behind
// a long one would leave the server waiting while the next is gathered.
int EvenShare(const TInsertBatch& batch, int span);

}  // namespace vorlanex
