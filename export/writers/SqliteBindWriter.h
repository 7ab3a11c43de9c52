#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/writers/StatementWriter.h"

namespace vorlanex {

// Reads the INSERT row "(v1, v2, ...)" of an SQLite script into the values SQLite would make of
// its literals: NULL, an integer, a real, 'text' (quotes doubled), X'...' bytes and
// CAST(X'...' AS TEXT) text. False for anything else (an expression, an integer beyond 64 bits,
// which SQLite reads as a real): such a row goes as its text. Text and bytes point into the
// row, or into bytes where they had to be changed; both must outlive the values.
bool ReadSqliteRow(std::string_view row, std::vector<db::BoundValue>& values, std::string& bytes);

// SQLite: a batch's rows are bound, one after the other, to one INSERT prepared once for their
// head, inside a savepoint, so that the batch arrives whole or leaves nothing behind, as its
// multi-row INSERT would; SQLite then neither parses the rows' text nor builds a program for
// each batch. A batch with a row ReadSqliteRow does not take, or with a clause for rows whose
// key the target holds, goes as one multi-row INSERT.
class TSqliteBindWriter : public TMultiRowWriter {
public:
    using TMultiRowWriter::TMultiRowWriter;

protected:
    void SendTogether(TInsertBatch& batch) override;

private:
    // Binds and runs every row of the batch; false, with nothing of it left, where a row
    // cannot be bound.
    bool bindRows(TInsertBatch& batch);
    void savepoint(const char* sql);
    void undoRows() noexcept;

    std::string m_head;
    std::size_t m_columns = 0;
    std::unique_ptr<db::IBoundStatement> m_statement;
    std::vector<db::BoundValue> m_values;
    std::string m_bytes;
};

}  // namespace vorlanex
