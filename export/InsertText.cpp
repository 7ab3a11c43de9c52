#include "export/InsertText.h"

#include <cstdint>
#include <cstring>

#include "model/NameCompare.h"
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {
constexpr std::string_view kInsertStart = "INSERT INTO ";
constexpr std::string_view kValuesStart = " VALUES (";
}  // namespace

namespace {

// Scripts of earlier versions wrote a name with an apostrophe without quotes: o'brien(a). Where
// the lexer finds no row, the row starts at the first " VALUES (", as those versions read it.
std::size_t EarlierRowStart(std::string_view statement) noexcept {
    const size_t values = statement.find(kValuesStart);
    return values == std::string_view::npos ? values : values + kValuesStart.size() - 1;
}

std::size_t LexedRowStart(std::string_view statement) noexcept {
    TSqlLexer lexer(statement, kInsertStart.size());
    const auto symbol = [&](const SqlToken& token, char c) {
        return token.Kind == SqlTokenKind::Symbol && statement[token.Begin] == c;
    };
    const SqlToken table = lexer.Next();
    if (table.Kind != SqlTokenKind::Name && table.Kind != SqlTokenKind::Word)
        return std::string_view::npos;
    if (!symbol(lexer.Next(), '('))
        return std::string_view::npos;
    for (SqlToken token = lexer.Next(); !symbol(token, ')'); token = lexer.Next()) {
        if (token.Kind != SqlTokenKind::Name && token.Kind != SqlTokenKind::Word &&
            !symbol(token, ','))
            return std::string_view::npos;
    }
    const SqlToken values = lexer.Next();
    if (values.Kind != SqlTokenKind::Word || !SameName(lexer.Text(values), "VALUES"))
        return std::string_view::npos;
    const SqlToken open = lexer.Next();
    // Written as " VALUES (": the head ends with the blank before the row.
    if (!symbol(open, '(') ||
        statement.substr(values.Begin - 1, kValuesStart.size()) != kValuesStart)
        return std::string_view::npos;
    return open.Begin;
}

}  // namespace

std::size_t InsertRowStart(std::string_view statement, bool earlierForms) noexcept {
    if (!statement.starts_with(kInsertStart))
        return std::string_view::npos;
    const size_t lexed = LexedRowStart(statement);
    return lexed != std::string_view::npos || !earlierForms ? lexed : EarlierRowStart(statement);
}

namespace {

// " ON CONFLICT ... ;" or " ON DUPLICATE KEY UPDATE ... ;", as the program writes them for rows
// whose key the target holds: names, literals, symbols and words, one ";" at its end, no
// subquery and no comment.
bool isConflictTail(std::string_view rest) noexcept {
    const auto startsWith = [&](std::string_view words) {
        return rest.size() >= words.size() && SameName(rest.substr(0, words.size()), words);
    };
    if (!rest.ends_with(';') ||
        !(startsWith(" ON CONFLICT ") || startsWith(" ON DUPLICATE KEY UPDATE ")))
        return false;
    TSqlLexer lexer(rest);
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        switch (token.Kind) {
            case SqlTokenKind::Unclosed:
            case SqlTokenKind::Comment:
                return false;
            case SqlTokenKind::Symbol:
                if (rest[token.Begin] == ';' && token.End != rest.size())
                    return false;
                break;
            case SqlTokenKind::Word: {
                const std::string_view word = lexer.Text(token);
                if (word.size() >= 6 && SameName(word.substr(0, 6), "SELECT"))
                    return false;
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace

namespace {

std::optional<InsertParts> SplitAt(std::string_view statement, size_t rowStart) noexcept {
    TSqlLexer lexer(statement, rowStart);
    int depth = 0;
    for (SqlToken token = lexer.Next();; token = lexer.Next()) {
        switch (token.Kind) {
            case SqlTokenKind::End:
            case SqlTokenKind::Unclosed:
            case SqlTokenKind::Comment:
                return std::nullopt;
            case SqlTokenKind::Symbol: {
                const char c = statement[token.Begin];
                if (c == ';')
                    return std::nullopt;
                if (c == '(')
                    ++depth;
                if (c == ')' && --depth == 0) {
                    const std::string_view rest = statement.substr(token.End);
                    if (rest != ";" && !isConflictTail(rest))
                        return std::nullopt;
                    return InsertParts{statement.substr(0, rowStart),
                                       statement.substr(rowStart, token.End - rowStart),
                                       rest.substr(0, rest.size() - 1)};
                }
                break;
            }
            case SqlTokenKind::Word: {
                const std::string_view word = lexer.Text(token);
                if (word.size() >= 6 && SameName(word.substr(0, 6), "SELECT"))
                    return std::nullopt;
                break;
            }
            case SqlTokenKind::Literal:
            case SqlTokenKind::Name:
                break;
        }
    }
}

}  // namespace

namespace {

bool IsPlainWordCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

bool IsDigitCharacter(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The end of the word at text[pos]: a run of letters, digits, "_" and ".", with a sign at its
// start before a digit and after the "e" of an exponent, as the lexer reads a word; where the
// lexer's word goes on (a "$", a byte above ASCII), the row is not a plain one. pos when no
// word starts there.
std::size_t PlainWordEnd(std::string_view text, std::size_t pos) noexcept {
    std::size_t end = pos;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) {
        if (end + 1 >= text.size() || !IsDigitCharacter(text[end + 1]))
            return pos;
        ++end;
    }
    while (end < text.size()) {
        const char c = text[end];
        const bool exponentSign = (c == '-' || c == '+') && end >= pos + 2 &&
                                  (text[end - 1] == 'e' || text[end - 1] == 'E') &&
                                  IsDigitCharacter(text[end - 2]);
        if (!IsPlainWordCharacter(c) && !exponentSign)
            break;
        ++end;
    }
    return end;
}

// The end of the E'' literal whose quote stands at text[open], or npos where it has an escaped
// quote: the statement scanner, which reads no escapes, would end it elsewhere.
std::size_t PlainEscapedLiteralEnd(std::string_view text, std::size_t open) noexcept {
    const std::size_t end = QuotedEnd(text, open, true);
    if (end == std::string_view::npos)
        return end;
    for (std::size_t i = text.find('\\', open + 1); i < end - 1; i = text.find('\\', i + 2)) {
        if (text[i + 1] == '\'')
            return std::string_view::npos;
    }
    return end;
}

}  // namespace

std::size_t PlainRowEnd(std::string_view statement, std::size_t rowStart) noexcept {
    constexpr std::size_t npos = std::string_view::npos;
    if (rowStart >= statement.size() || statement[rowStart] != '(')
        return npos;
    int depth = 0;
    std::size_t pos = rowStart;
    while (pos < statement.size()) {
        const char c = statement[pos];
        if (c == ' ' || c == ',') {
            ++pos;
        } else if (c == '(') {
            ++depth;
            ++pos;
        } else if (c == ')') {
            ++pos;
            if (--depth == 0)
                return pos + 1 == statement.size() && statement[pos] == ';' ? pos : npos;
        } else if (c == '\'') {
            pos = QuotedEnd(statement, pos, false);
        } else {
            const std::size_t end = PlainWordEnd(statement, pos);
            if (end == pos)
                return npos;
            const std::string_view word = statement.substr(pos, end - pos);
            if (word.size() >= 6 && SameName(word.substr(0, 6), "SELECT"))
                return npos;
            pos = end;
            if (pos < statement.size() && statement[pos] == '\'') {
                if (word == "E" || word == "e")
                    pos = PlainEscapedLiteralEnd(statement, pos);
                else if (word != "X" && word != "x")
                    return npos;
            }
        }
        if (pos == npos)
            return npos;
    }
    return npos;
}

std::optional<InsertParts> SplitInsert(std::string_view statement) noexcept {
    const size_t rowStart = InsertRowStart(statement);
    if (rowStart == std::string_view::npos)
        return std::nullopt;
    return SplitAt(statement, rowStart);
}

std::size_t TInsertSplitter::RowStart(std::string_view statement) {
    if (!m_head.empty() && statement.starts_with(m_head))
        return m_head.size() - 1;
    const size_t lexed =
        statement.starts_with(kInsertStart) ? LexedRowStart(statement) : std::string_view::npos;
    // Heads of earlier versions' scripts are found otherwise, and never taken as known.
    if (lexed == std::string_view::npos)
        return InsertRowStart(statement);
    m_head.assign(statement.substr(0, lexed + 1));
    return lexed;
}

std::optional<InsertParts> TInsertSplitter::Split(std::string_view statement) {
    const size_t rowStart = RowStart(statement);
    if (rowStart == std::string_view::npos)
        return std::nullopt;
    return SplitAt(statement, rowStart);
}

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time: most text is nothing else.
        std::uint64_t eight = 0;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ULL) == 0)) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // No overlong forms, no UTF-16 surrogates.
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool HoldsNulEscape(std::string_view statement) noexcept {
    // Only a backslash escapes a NUL: most statements hold none and need no reading.
    if (statement.find('\\') == std::string_view::npos)
        return false;
    TSqlLexer lexer(statement);
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        if (token.Kind != SqlTokenKind::Literal && token.Kind != SqlTokenKind::Unclosed)
            continue;
        if (!token.Escapes)
            continue;
        const std::string_view text = lexer.Text(token);
        for (size_t i = 2; i < text.size(); ++i) {
            if (text[i] != '\\')
                continue;
            if (text.substr(i + 1, 3) == "000")
                return true;
            ++i;  // the escaped character
        }
    }
    return false;
}

}  // namespace vorlanex
