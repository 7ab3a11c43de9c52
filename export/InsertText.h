#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlanex {

// The parts of a single-row INSERT as the program writes it: the head up to and including
// " VALUES ", the row "(...)", and what follows the row up to the ";" that ends it, for rows
// whose key the target holds already (" ON CONFLICT (id) DO NOTHING"; empty for a plain INSERT).
struct InsertParts {
    std::string_view Head;
    std::string_view Row;
    std::string_view Tail = {};
};

// Where the row of a single-row INSERT "INSERT INTO name(a, b) VALUES (...)" starts: at the "("
// after VALUES, found by the lexer, so that a quoted name holding " VALUES (" or a quote is
// only a name. With earlierForms, a script of earlier versions, which wrote a name with an
// apostrophe without quotes, is read as those versions read it. npos for any other statement.
std::size_t InsertRowStart(std::string_view statement, bool earlierForms = true) noexcept;

// The parts of the statement, or nothing when it is not a single-row INSERT, holds text after
// its ";", holds after its row anything but an ON CONFLICT or ON DUPLICATE KEY UPDATE clause,
// or holds a subquery outside its literals (the rows of one statement could see each
// other's effects there, one by one they could not).
std::optional<InsertParts> SplitInsert(std::string_view statement) noexcept;

// Where the row "(v1, v2, ...)" that opens at statement[rowStart] ends, for a statement that is
// that row and its ";" and nothing more, and a row of the values the program writes: quoted
// literals (E'' ones without an escaped quote), words (NULL, True, False, numbers) and
// parentheses. npos for anything else, which SplitInsert reads with the lexer. Where this finds
// the row, SplitInsert finds the same one, and the statement scanner ends the statement at the
// same ";": one pass over the row instead of two.
std::size_t PlainRowEnd(std::string_view statement, std::size_t rowStart) noexcept;

// SplitInsert for the INSERTs of a script, one after another. A statement that begins with the
// head of the one before, up to and including its row's "(", has its row where that one had
// (the lexer reads the head alone to find it), so only its row is read again.
class TInsertSplitter {
public:
    std::optional<InsertParts> Split(std::string_view statement);
    // InsertRowStart of the statement (of its first line, say), in the same way.
    std::size_t RowStart(std::string_view statement);

private:
    // The head the lexer last found, with the "(" of its row.
    std::string m_head;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// True when an E'' string literal of the statement holds the escape of a NUL byte.
bool HoldsNulEscape(std::string_view statement) noexcept;

}  // namespace vorlanex
