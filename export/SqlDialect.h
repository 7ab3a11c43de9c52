#pragma once

#include <string_view>

#include "model/DatabaseEngine.h"

namespace vorlanex {

// What a destination engine decides in the script: its date-format block, the patterns of
// date and date-time literals, how names with a blank are quoted and how text and binary
// literals are written. Engines 9 to 255 share one dialect of their own.
struct SqlDialect {
    enum class NameQuotes { Brackets, DoubleQuotes, Backticks };
    // How a text literal holds CR, LF and NUL so that the engine's own client reads them back
    // exactly, whatever the line ends of the script file: as they are (the six classic engines),
    // as the text's bytes cast back to text (SQLite), in an E'' string (PostgreSQL) or as
    // backslash escapes (MySQL).
    enum class ControlCharacters { AsTheyAre, SqliteChar, PostgresEscape, MySqlEscape };

    // The date-format block's comment and statement; both empty for an engine without one.
    std::string_view HeaderComment = {};
    std::string_view HeaderStatement = {};
    std::string_view DatePattern = {};
    std::string_view DateTimePattern = {};
    // The literals' "-" and ":" are what the engine's SQL reads, never the locale's separators.
    bool IsoSeparators = false;
    NameQuotes Quotes = NameQuotes::DoubleQuotes;
    // A backslash inside a text literal is an escape and so is doubled.
    bool BackslashEscapes = false;
    std::string_view HexPrefix = {};
    std::string_view HexSuffix = {};
    ControlCharacters Controls = ControlCharacters::AsTheyAre;
    // Date-times and times keep their fraction of a second when it is not zero.
    bool FractionalSeconds = false;
    // A script file wraps each table block in BEGIN and COMMIT, which the engine's client
    // understands: it then loads at full speed, and a table arrives whole or not at all.
    bool TransactionPerTable = false;
    // Exact decimals go in as quoted text: a bare literal of more than fifteen digits would be
    // read as a double.
    bool QuotedDecimals = false;

    static const SqlDialect& For(DatabaseEngine engine) noexcept;
};

}  // namespace vorlanex
