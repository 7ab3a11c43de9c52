// Statements of megabytes into SQLite: the one large literal is bound, not parsed.
#include "db/SqliteQuery.h"

#include "model/SqlLexer.h"
#include "model/TextHelpers.h"

namespace vorlanex::db::sqlite {

namespace {

// A statement of megabytes holds a large value. SQLite would keep a copy of the statement's text
// and another of the literal in the prepared program: the literal is bound instead, straight
// from the statement, so that the value is held once besides the row SQLite builds of it.
constexpr size_t kLargeStatement = size_t{1} << 20;

// Where the statement's one literal of a large value stands: a text literal (bound as it stands
// when it holds no quote) or a hex literal (bound as its bytes).
struct LargeLiteral {
    size_t Begin = 0;  // at the quote, or at the X of a hex literal
    size_t End = 0;    // after the closing quote
    bool Hex = false;
    bool DoubledQuotes = false;  // the text holds '' for each quote of the value
};

std::optional<LargeLiteral> FindLargeLiteral(std::string_view sql) {
    std::optional<LargeLiteral> found;
    TSqlLexer lexer(sql, 0, SqlLexerOptions{.BracketNames = true, .EscapeStrings = false});
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        if (token.Kind == SqlTokenKind::Unclosed)
            return std::nullopt;  // an open literal: SQLite tells what is wrong
        if (token.Kind != SqlTokenKind::Literal)
            continue;
        const size_t open = token.Begin + (token.Hex ? 1 : 0);
        if (token.End - open - 1 <= kLargeStatement / 2)
            continue;
        if (found)
            return std::nullopt;  // more than one: left as they are
        const std::string_view inside = sql.substr(open + 1, token.End - open - 2);
        found = LargeLiteral{token.Begin, token.End, token.Hex,
                             inside.find('\'') != std::string_view::npos};
    }
    return found;
}

}  // namespace

// Prepares and runs a statement whose one large literal is bound rather than parsed. False,
// with nothing run, where the statement is not of that shape; the caller then runs it as text.
bool SqliteQuery::execLargeStatement(std::int64_t& changes) {
    const std::optional<LargeLiteral> literal = FindLargeLiteral(m_sql);
    if (!literal)
        return false;
    std::string bytes;
    std::string_view value;
    if (literal->Hex) {
        const std::string_view digits(m_sql.data() + literal->Begin + 2,
                                      literal->End - literal->Begin - 3);
        if (!AppendHexBytes(digits, bytes))
            return false;
        value = bytes;
    } else {
        value =
            std::string_view(m_sql.data() + literal->Begin + 1, literal->End - literal->Begin - 2);
        if (literal->DoubledQuotes) {
            bytes.reserve(value.size());
            for (size_t i = 0; i < value.size(); ++i) {
                bytes += value[i];
                if (value[i] == '\'')
                    ++i;
            }
            value = bytes;
        }
    }
    const std::string text = m_sql.substr(0, literal->Begin) + "?" + m_sql.substr(literal->End);
    sqlite3* handle = db();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v2(handle, text.data(), static_cast<int>(text.size()), &statement, &tail);
    if (rc != SQLITE_OK) {
        // The literal stands where a parameter may not (a column's DEFAULT, say): the text
        // runs as it was written, and SQLite tells anything that is wrong with it.
        sqlite3_finalize(statement);
        return false;
    }
    // One statement with this one parameter, or the text runs as it was written.
    const bool single = statement && sqlite3_bind_parameter_count(statement) == 1 &&
                        TrimControl(std::string_view(tail, text.data() + text.size() - tail))
                                .find_first_not_of(';') == std::string_view::npos;
    if (!single) {
        sqlite3_finalize(statement);
        return false;
    }
    rc = literal->Hex ? sqlite3_bind_blob64(statement, 1, value.data(), value.size(), SQLITE_STATIC)
                      : sqlite3_bind_text64(statement, 1, value.data(), value.size(), SQLITE_STATIC,
                                            SQLITE_UTF8);
    changes = runToEnd(handle, statement, rc);
    return true;
}

void SqliteQuery::ExecSQL() {
    Close();
    m_rowsAffected = -1;
    if (m_sql.size() > kLargeStatement) {
        std::int64_t changes = 0;
        if (execLargeStatement(changes)) {
            m_rowsAffected = changes;
            return;
        }
    }
    sqlite3* handle = db();
    // A text may hold several statements; each runs in turn.
    const char* next = m_sql.data();
    const char* end = m_sql.data() + m_sql.size();
    std::int64_t changes = 0;
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(handle, next, static_cast<int>(end - next), &statement, &tail);
        if (rc != SQLITE_OK)
            fail(handle, rc);
        if (!statement)
            break;  // only blanks or comments were left
        changes = runToEnd(handle, statement, rc);
        next = tail;
    }
    m_rowsAffected = changes;
}

}  // namespace vorlanex::db::sqlite
