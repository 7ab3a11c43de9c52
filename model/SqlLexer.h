#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlanex {

// What a piece of SQL text is, as far as the program needs to know to find where statements,
// rows and literals begin and end in text it wrote itself (or in a script a user edited).
enum class SqlTokenKind : std::uint8_t {
    Literal,   // '...', E'...', x'...'
    Name,      // "...", `...`, [...]
    Word,      // a keyword, a bare name or a number: letters, digits, _, $, ., +, -
    Symbol,    // any other single character: ( ) , ; * ...
    Comment,   // -- to the line end, /* ... */
    Unclosed,  // a literal, name or comment that the text ends inside
    End,
};

struct SqlToken {
    SqlTokenKind Kind = SqlTokenKind::End;
    std::size_t Begin = 0;
    std::size_t End = 0;
    // Literals: E'...' (backslash escapes) and x'...' (hex digits); the prefix is in the token.
    bool Escapes = false;
    bool Hex = false;
};

struct SqlLexerOptions {
    // MySQL and MariaDB read backslash escapes in every literal, not only in E'...'.
    bool BackslashInEveryLiteral = false;
    // SQLite and SQL Server quote names in brackets.
    bool BracketNames = false;
    // PostgreSQL's E'...' holds backslash escapes; SQLite has no such literal.
    bool EscapeStrings = true;
};

// The one scanner of SQL text: batching, the COPY and LOAD DATA rows, the check for escaped NUL
// bytes and SQLite's bound literal all walk statements through it, so that they agree on where a
// literal ends.
class TSqlLexer {
public:
    explicit TSqlLexer(std::string_view text, std::size_t start = 0,
                       SqlLexerOptions options = {}) noexcept
        : m_text(text), m_pos(start), m_options(options) {}

    SqlToken Next() noexcept;
    std::string_view Text(const SqlToken& token) const noexcept {
        return m_text.substr(token.Begin, token.End - token.Begin);
    }
    std::size_t Position() const noexcept { return m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos;
    SqlLexerOptions m_options;
};

// Where the quoted text that opens at text[open] ends: just after its closing quote. A doubled
// quote stays inside; with escapes, a backslash takes the character after it. npos when the text
// ends first.
std::size_t QuotedEnd(std::string_view text, std::size_t open, bool escapes) noexcept;

}  // namespace vorlanex
