/*
 * Splits SQL text into tokens, one per call of Next, each a span of the text; callers read a token
 * with Text and can resume from Position. QuotedEnd finds where quoted literals and names end,
 * with doubled quotes and, where enabled, backslash escapes. Text that ends inside a quote or
 * block comment gives one Unclosed token reaching to the end, and Next returns End after it.
 */
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {

// The '.' keeps a qualified name such as a.b one word, and bytes 0x80 and up keep UTF-8 names
// whole.
bool IsWordCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::size_t QuotedEnd(std::string_view text, std::size_t open, bool escapes) noexcept {
    const char quote = text[open];
    // Searched for rather than stepped through: most literals hold neither quote nor backslash.
    const auto nextStop = [&](std::size_t from) {
        if (!escapes)
            return text.find(quote, from);
        for (; from < text.size(); ++from) {
            if (text[from] == quote || text[from] == '\\')
                return from;
        }
        return std::string_view::npos;
    };
    // Example: in 'it''s' the quote after t is doubled and skipped, and the quote after s closes,
    // giving the index just past it.
    for (std::size_t i = nextStop(open + 1); i != std::string_view::npos; i = nextStop(i + 1)) {
        // At a backslash stop, i moves onto the escaped character and the next search starts after
        // it, so \' stays inside.
        if (text[i] != quote) {
            ++i;  // the escaped character
            if (i >= text.size())
                break;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

SqlToken TSqlLexer::Next() noexcept {
    while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                     m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
        ++m_pos;
    SqlToken token;
    token.Begin = m_pos;
    if (m_pos >= m_text.size()) {
        token.End = m_pos;
        return token;
    }
    // npos from a search means the text ended first: the token becomes Unclosed and spans to the
    // end, and the position moves there so the next call returns End.
    const auto finish = [&](SqlTokenKind kind, std::size_t end) {
        token.Kind = end == std::string_view::npos ? SqlTokenKind::Unclosed : kind;
        token.End = end == std::string_view::npos ? m_text.size() : end;
        m_pos = token.End;
        return token;
    };
    const char c = m_text[m_pos];
    const char next = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
    if (c == '-' && next == '-') {
        // A line comment stops before the newline, or at the text's end when no newline follows,
        // and counts as closed either way.
        const std::size_t end = m_text.find('\n', m_pos);
        return finish(SqlTokenKind::Comment, end == std::string_view::npos ? m_text.size() : end);
    }
    if (c == '/' && next == '*') {
        const std::size_t end = m_text.find("*/", m_pos + 2);
        return finish(SqlTokenKind::Comment, end == std::string_view::npos ? end : end + 2);
    }
    if (c == '\'')
        return finish(SqlTokenKind::Literal,
                      QuotedEnd(m_text, m_pos, m_options.BackslashInEveryLiteral));
    if (c == '"' || c == '`')
        return finish(SqlTokenKind::Name, QuotedEnd(m_text, m_pos, false));
    if (c == '[' && m_options.BracketNames) {
        // A bracketed name ends at the first ]; nothing inside is doubled.
        const std::size_t end = m_text.find(']', m_pos + 1);
        return finish(SqlTokenKind::Name, end == std::string_view::npos ? end : end + 1);
    }
    // E'...' and x'...': a one-letter prefix that is not the end of a longer word.
    const bool escapePrefix = (c == 'E' || c == 'e') && m_options.EscapeStrings;
    if (next == '\'' && (escapePrefix || c == 'X' || c == 'x')) {
        token.Escapes = escapePrefix;
        token.Hex = !token.Escapes;
        return finish(
            SqlTokenKind::Literal,
            QuotedEnd(m_text, m_pos + 1, token.Escapes || m_options.BackslashInEveryLiteral));
    }
    // A sign starts a word only before a digit, so -5 is one Word while a-5 gives a and -5.
    if (IsWordCharacter(c) || ((c == '-' || c == '+') && next >= '0' && next <= '9')) {
        std::size_t end = m_pos + 1;
        // A sign joins the word after an e that follows a digit, keeping 1e-5 whole.
        while (end < m_text.size() &&
               (IsWordCharacter(m_text[end]) ||
                // the sign of an exponent: 1e-5
                ((m_text[end] == '-' || m_text[end] == '+') &&
                 (m_text[end - 1] == 'e' || m_text[end - 1] == 'E') && end >= 2 &&
                 m_text[end - 2] >= '0' && m_text[end - 2] <= '9')))
            ++end;
        return finish(SqlTokenKind::Word, end);
    }
    return finish(SqlTokenKind::Symbol, m_pos + 1);
}

}  // namespace vorlanex
