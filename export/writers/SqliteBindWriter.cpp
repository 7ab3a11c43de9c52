#include "export/writers/SqliteBindWriter.h"

#include <charconv>

#include "model/SqlLexer.h"
#include "model/TextHelpers.h"

namespace vorlanex {

namespace {

constexpr std::string_view kCastOpen = "CAST(X'";
constexpr std::string_view kCastClose = "' AS TEXT)";

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A number as SQLite reads one: an integer where it has neither point nor exponent and fits
// 64 bits, else a real, read exactly (correctly rounded, as SQLite's own reading aims to be).
bool ReadNumber(std::string_view text, db::BoundValue& value) {
    size_t pos = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    bool real = false;
    size_t digits = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.' || c == 'e' || c == 'E' ||
                   ((c == '-' || c == '+') && (text[pos - 1] == 'e' || text[pos - 1] == 'E'))) {
            real = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    // from_chars reads no "+".
    const std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    const char* end = number.data() + number.size();
    if (!real) {
        value.Type = db::BoundValue::Kind::Integer;
        const auto [at, error] = std::from_chars(number.data(), end, value.Integer);
        return error == std::errc() && at == end;
    }
    value.Type = db::BoundValue::Kind::Real;
    const auto [at, error] = std::from_chars(number.data(), end, value.Real);
    return error == std::errc() && at == end;
}

// The quoted text at values[pos], its doubled quotes made single; pos then stands after it.
bool ReadText(std::string_view values, size_t& pos, std::string& bytes, std::string_view& text) {
    const size_t end = QuotedEnd(values, pos, false);
    if (end == std::string_view::npos)
        return false;
    const std::string_view inside = values.substr(pos + 1, end - pos - 2);
    pos = end;
    if (inside.find('\'') == std::string_view::npos) {
        text = inside;
        return true;
    }
    const size_t start = bytes.size();
    for (size_t i = 0; i < inside.size(); ++i) {
        bytes += inside[i];
        if (inside[i] == '\'')
            ++i;
    }
    text = std::string_view(bytes).substr(start);
    return true;
}

// The hex digits at values[pos] up to their closing quote, decoded; pos then stands after it.
bool ReadHex(std::string_view values, size_t& pos, std::string& bytes, std::string_view& out) {
    const size_t close = values.find('\'', pos);
    if (close == std::string_view::npos)
        return false;
    const size_t start = bytes.size();
    if (!AppendHexBytes(values.substr(pos, close - pos), bytes))
        return false;
    out = std::string_view(bytes).substr(start);
    pos = close + 1;
    return true;
}

bool ReadValue(std::string_view values, size_t& pos, std::string& bytes, db::BoundValue& value) {
    const std::string_view rest = values.substr(pos);
    if (rest.starts_with('\'')) {
        value.Type = db::BoundValue::Kind::Text;
        return ReadText(values, pos, bytes, value.Bytes);
    }
    if (rest.starts_with("X'") || rest.starts_with("x'")) {
        value.Type = db::BoundValue::Kind::Blob;
        pos += 2;
        return ReadHex(values, pos, bytes, value.Bytes);
    }
    if (rest.starts_with(kCastOpen)) {
        // Text with line breaks or NUL bytes, written as its bytes and read back as text.
        value.Type = db::BoundValue::Kind::Text;
        pos += kCastOpen.size();
        if (!ReadHex(values, pos, bytes, value.Bytes))
            return false;
        // ReadHex stood after the quote, which the close begins with.
        --pos;
        if (!values.substr(pos).starts_with(kCastClose))
            return false;
        pos += kCastClose.size();
        return true;
    }
    size_t end = pos;
    while (end < values.size() && values[end] != ',' && values[end] != ' ')
        ++end;
    const std::string_view word = values.substr(pos, end - pos);
    pos = end;
    if (word == "NULL" || word == "null") {
        value.Type = db::BoundValue::Kind::Null;
        return true;
    }
    return ReadNumber(word, value);
}

}  // namespace

bool ReadSqliteRow(std::string_view row, std::vector<db::BoundValue>& values, std::string& bytes) {
    values.clear();
    bytes.clear();
    // Whatever is changed is never longer than the row: the text read stays where it is.
    bytes.reserve(row.size());
    if (row.size() < 2 || row.front() != '(' || row.back() != ')')
        return false;
    const std::string_view inside = row.substr(1, row.size() - 2);
    size_t pos = 0;
    while (true) {
        while (pos < inside.size() && inside[pos] == ' ')
            ++pos;
        db::BoundValue& value = values.emplace_back();
        if (pos >= inside.size() || !ReadValue(inside, pos, bytes, value))
            return false;
        while (pos < inside.size() && inside[pos] == ' ')
            ++pos;
        if (pos == inside.size())
            return true;
        if (inside[pos] != ',')
            return false;
        ++pos;
    }
}

void TSqliteBindWriter::SendTogether(TInsertBatch& batch) {
    if (batch.Tail().empty() && bindRows(batch))
        return;
    TMultiRowWriter::SendTogether(batch);
}

// Undoes the rows of the batch bound so far. A cancel interrupts whatever statement runs when it
// comes, and it comes again until the run has unwound: an undo it meets is tried again, so that
// no part of a batch the count never showed is left to be committed with the table.
void TSqliteBindWriter::undoRows() noexcept {
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            savepoint("ROLLBACK TO vorlanex_rows");
            savepoint("RELEASE vorlanex_rows");
            return;
        } catch (const db::DatabaseError&) {
            // Interrupted, or the savepoint went with the transaction the failure ended.
        }
    }
}

void TSqliteBindWriter::savepoint(const char* sql) {
    m_query->SetSQL(sql);
    m_query->ExecSQL();
}

bool TSqliteBindWriter::bindRows(TInsertBatch& batch) {
    if (batch.Count() == 0 || !ReadSqliteRow(batch.Row(0), m_values, m_bytes))
        return false;
    if (!m_statement || batch.Head() != m_head || m_values.size() != m_columns) {
        m_statement.reset();
        m_head = batch.Head();
        m_columns = m_values.size();
        std::string sql = m_head + "(?";
        for (size_t i = 1; i < m_columns; ++i)
            sql += ", ?";
        sql += ");";
        // Not prepared (a table the target lacks, a count of values its columns do not
        // take): the batch goes as its text, and the target tells what is wrong.
        try {
            m_statement = m_context.Target.PrepareBound(sql);
        } catch (const db::DatabaseError&) {
        }
        if (!m_statement) {
            m_head.clear();
            return false;
        }
    }
    savepoint("SAVEPOINT vorlanex_rows");
    try {
        for (size_t i = 0; i < batch.Count(); ++i) {
            if (i > 0 && !ReadSqliteRow(batch.Row(i), m_values, m_bytes))
                break;
            if (m_values.size() != m_columns)
                break;
            m_statement->Run(m_values);
            if (i + 1 == batch.Count()) {
                savepoint("RELEASE vorlanex_rows");
                return true;
            }
        }
    } catch (const db::DatabaseError&) {
        undoRows();
        throw;
    }
    // A row that cannot be bound: the rows before it are undone and the batch goes as text.
    undoRows();
    return false;
}

}  // namespace vorlanex
