/*
 * Turns a table's settings and its rows into the SQL text of a script for one destination engine:
 * the date-format header block, quoted names, the SELECT that reads a table and the INSERT head
 * that writes it, the clause for rows whose key already exists, each row's VALUES list and DELETE
 * lines. Every engine-specific choice comes from the SqlDialect row that SqlDialect::For returns.
 * BuildColumnLists fills the column lists and hands the WHERE text to ChooseRows, which builds
 * SelectText. TRowValueText keeps one plan per column, built on its first Append or whenever a
 * row's field count differs from the plan, and then writes each row from that plan.
 */
#include "export/SqlText.h"

#include <algorithm>
#include <cstdio>

#include "db/TableDetails.h"
#include "export/ReservedWords.h"
#include "export/ScriptFile.h"
#include "model/DateTime.h"
#include "model/NameCompare.h"
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {

// The text with each quote doubled, as it stands between a literal's quotes: the runs between
// quotes go over at once.
void AppendQuoteDoubled(std::string& out, std::string_view text) {
    size_t start = 0;
    // Each pass copies the text up to and including the next quote and then adds one more quote.
    // For example, it's becomes it''s, and text without any quote is copied in a single append
    // after the loop.
    for (size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'', start)) {
        out.append(text.data() + start, quote + 1 - start);
        out += '\'';
        start = quote + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

constexpr std::string_view kDeleteFrom = "DELETE FROM ";
constexpr std::string_view kTimePattern = "hh:nn:ss";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Builds four lines: separator, comment, statement and separator. The last separator gets no line
// end, so the caller decides what follows it. The reserve is exactly the size of the result.
std::string block(std::string_view comment, std::string_view statement) {
    const std::string separator = SeparatorLine();
    std::string text;
    text.reserve(2 * separator.size() + comment.size() + statement.size() + 3 * kLineEnd.size());
    text.append(separator).append(kLineEnd);
    text.append(comment).append(kLineEnd);
    text.append(statement).append(kLineEnd);
    text.append(separator);
    return text;
}

constexpr bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Returns the position of the first non-digit at or after pos, or the text's size if there is
// none.
size_t skipDigits(std::string_view text, size_t pos) noexcept {
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos;
}

// A number as the database layer writes one: sign, digits, an optional fraction and exponent.
bool isPlainNumber(std::string_view text) noexcept {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        ++pos;
    const size_t intStart = pos;
    pos = skipDigits(text, pos);
    // Digits before and after the point are counted together, so a number needs at least one digit
    // on either side of the point.
    size_t digits = pos - intStart;
    if (pos < text.size() && text[pos] == '.') {
        const size_t fracStart = ++pos;
        pos = skipDigits(text, pos);
        digits += pos - fracStart;
    }
    if (digits == 0)
        return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
            ++pos;
        const size_t expStart = pos;
        pos = skipDigits(text, pos);
        if (pos == expStart)
            return false;
    }
    return pos == text.size();
}

constexpr std::string_view kNull = "NULL";

// An integer of more digits than a signed 64-bit integer holds for sure, or beyond it.
bool isWideInteger(std::string_view text) noexcept {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    constexpr std::string_view kMax = "9223372036854775807";
    constexpr std::string_view kMin = "9223372036854775808";
    const std::string_view bound = negative ? kMin : kMax;
    return text.size() > bound.size() || (text.size() == bound.size() && text > bound);
}

// The text the database layer gives an infinite floating-point value.
bool isInfinity(std::string_view text) noexcept {
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    return SameName(text, "inf") || SameName(text, "infinity");
}

// What a cleared field that may not be NULL writes.
constexpr std::string_view clearedText(FieldType type) noexcept {
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::Memo:
            return "''";
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::LargeInt:
            return "0";
        case FieldType::Boolean:
            return "False";
        // Dates, times and every type without an empty value of its own.
        default:
            return kNull;
    }
}

}  // namespace

std::string SeparatorLine() {
    return std::string(kSeparatorLength, '-');
}

// Gives an empty string for a dialect without a HeaderStatement, such as the ones built from
// kClassic or kOpenSource without withHeader, and for kOther.
std::string DateFormatHeader(std::uint8_t engine) {
    const SqlDialect& dialect = SqlDialect::For(EngineFromValue(engine));
    return dialect.HeaderStatement.empty() ? std::string()
                                           : block(dialect.HeaderComment, dialect.HeaderStatement);
}

std::string DateFormatFor(std::uint8_t engine) {
    return std::string(SqlDialect::For(EngineFromValue(engine)).DatePattern);
}

std::string DateTimeFormatFor(std::uint8_t engine) {
    return std::string(SqlDialect::For(EngineFromValue(engine)).DateTimePattern);
}

// A bracketFlag of 0 selects square brackets, and any other value selects double quotes. Unlike
// ExactName, nothing inside the name is doubled.
void QuoteIdentifier(std::string& name, std::uint8_t bracketFlag) {
    const bool brackets = bracketFlag == 0;
    name.insert(name.begin(), brackets ? '[' : '"');
    name.push_back(brackets ? ']' : '"');
}

// An empty name or one that starts with a digit always needs quotes. Any byte of 0x80 or above
// counts as plain, so the bytes of a UTF-8 letter pass unquoted. A name like "my col" needs quotes
// because of its blank. Only a name made entirely of plain characters is then checked against the
// engine's reserved words.
bool NameNeedsQuotes(std::string_view name, DatabaseEngine engine) noexcept {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return true;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' ||
                           static_cast<unsigned char>(c) >= 0x80;
        if (!plain)
            return true;
    }
    return IsReservedWord(name, engine);
}

std::string QuoteName(std::string_view name, DatabaseEngine engine) {
    return NameNeedsQuotes(name, engine) ? ExactName(name, engine) : std::string(name);
}

// Only the closing character is doubled. With brackets, a]b becomes [a]]b], and an opening [
// inside the name stays single.
std::string ExactName(std::string_view name, DatabaseEngine engine) {
    char open = '"';
    char close = '"';
    switch (SqlDialect::For(engine).Quotes) {
        case SqlDialect::NameQuotes::Backticks:
            open = close = '`';
            break;
        case SqlDialect::NameQuotes::Brackets:
            open = '[';
            close = ']';
            break;
        case SqlDialect::NameQuotes::DoubleQuotes:
            break;
    }
    // The closing quote inside the name is doubled, so that the name can never end early.
    std::string quoted(1, open);
    for (const char c : name) {
        quoted += c;
        if (c == close)
            quoted += close;
    }
    quoted += close;
    return quoted;
}

// Returns a reason phrase for a filter that is refused, or nullopt for one that passes. The filter
// is later wrapped in parentheses inside a WHERE clause. A ";", a comment or an unbalanced
// parenthesis could end that clause or the statement early, or hide the closing parenthesis.
// Parentheses are counted only in Symbol tokens, so those inside literals or quoted names do not
// count. For example, "(a=1))" takes depth from 1 to 0 to -1 and is refused.
std::optional<std::string> RowFilterFault(std::string_view filter) {
    TSqlLexer lexer(filter);
    int depth = 0;
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        switch (token.Kind) {
            case SqlTokenKind::Unclosed:
                return "a quote or bracket is not closed";
            case SqlTokenKind::Comment:
                return "it holds a comment";
            case SqlTokenKind::Symbol: {
                const char c = filter[token.Begin];
                if (c == ';')
                    return "it holds a \";\" outside its literals";
                if (c == '(')
                    ++depth;
                if (c == ')' && --depth < 0)
                    return "a \")\" closes more than was opened";
                break;
            }
            default:
                break;
        }
    }
    if (depth != 0)
        return "a \"(\" is not closed";
    return std::nullopt;
}

ColumnLists BuildColumnLists(const TZTTable& table, const TConnInfo& connInfo,
                             const std::vector<db::DateAsText>& textColumns) {
    // Resolves the field name the way the source engine would, then compares it exactly with each
    // DateAsText name. An empty textColumns list returns before any name is resolved.
    const auto readAsText = [&](const std::string& name) {
        if (textColumns.empty())
            return false;
        const std::string resolved =
            db::ResolveName(QuoteName(name, connInfo.SourceEngine), connInfo.SourceEngine).Name;
        return std::any_of(textColumns.begin(), textColumns.end(),
                           [&](const db::DateAsText& column) { return column.Name == resolved; });
    };
    ColumnLists lists;
    lists.InsertHead = "INSERT INTO " + QuoteName(table.TableName, connInfo.DBEngine);
    bool first = true;
    // A field that is not exported is left out of both lists, so the SELECT's columns and the
    // INSERT's columns keep the same order. For example, exported fields a and b give "INSERT INTO
    // t(a, b" here, and the ")" is added at 542.
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TZTField* field = table.GetField(i);
        if (!field->Export)
            continue;
        lists.SelectColumns += first ? "" : ", ";
        // The SELECT quotes names for the source engine, and the INSERT head quotes them for the
        // destination engine.
        const std::string name = QuoteName(field->FieldName, connInfo.SourceEngine);
        if (readAsText(field->FieldName))
            lists.SelectColumns += "CAST(" + name + " AS text) AS " + name;
        else
            lists.SelectColumns += name;
        lists.InsertHead += first ? "(" : ", ";
        lists.InsertHead += QuoteName(field->FieldName, connInfo.DBEngine);
        first = false;
    }
    lists.SourceTable = QuoteName(table.TableName, connInfo.SourceEngine);
    // A blank filter gives an empty Where and so no WHERE clause. Any other filter is wrapped in
    // parentheses.
    ChooseRows(lists, IsBlank(table.RowFilter) ? std::string() : "(" + table.RowFilter + ")");
    lists.InsertHead += ")";
    return lists;
}

// Can be called again to change which rows are read. SelectText is rebuilt from SelectColumns and
// SourceTable, so those must already be set.
void ChooseRows(ColumnLists& lists, std::string where) {
    lists.Where = std::move(where);
    lists.SelectText = "SELECT " + lists.SelectColumns + " FROM " + lists.SourceTable;
    if (!lists.Where.empty())
        lists.SelectText += " WHERE " + lists.Where;
}

// Fail gives an empty clause with no Refusal. Otherwise, exported primary-key fields become keys
// and the other exported fields become others. A table with no exported key is refused before the
// engine is even looked at.
ConflictClause BuildConflictClause(const TZTTable& table, DatabaseEngine engine,
                                   ExistingRows existing) {
    ConflictClause clause;
    if (existing == ExistingRows::Fail)
        return clause;
    std::vector<std::string> keys;
    std::vector<std::string> others;
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TZTField& field = *table.GetField(i);
        if (field.Export)
            (field.PrimaryKey ? keys : others).push_back(QuoteName(field.FieldName, engine));
    }
    const std::string what = existing == ExistingRows::Keep ? "kept" : "updated";
    if (keys.empty()) {
        clause.Refusal = "the table " + table.TableName +
                         " has no exported key fields: rows whose key the target holds cannot "
                         "be " + what;
        return clause;
    }
    const auto joined = [](const std::vector<std::string>& names, const std::string& before,
                           const std::string& between, const std::string& after) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : between) + before + name + after;
        return text;
    };
    // If Update is asked for but every exported field is a key, there is nothing to update, and
    // the row is kept instead.
    const bool update = existing == ExistingRows::Update && !others.empty();
    switch (engine) {
        case DatabaseEngine::PostgreSQL:
        case DatabaseEngine::SQLite:
            // For example, key id and other field name give " ON CONFLICT (id) DO UPDATE SET name
            // = EXCLUDED.name".
            clause.Text = " ON CONFLICT (" + joined(keys, "", ", ", "") + ") DO ";
            if (!update) {
                clause.Text += "NOTHING";
                break;
            }
            clause.Text += "UPDATE SET ";
            for (size_t i = 0; i < others.size(); ++i)
                clause.Text += (i ? ", " : "") + others[i] + " = EXCLUDED." + others[i];
            break;
        case DatabaseEngine::MySQL:
            clause.Text = " ON DUPLICATE KEY UPDATE ";
            if (!update) {
                // Assigns the first key to itself. The duplicate then takes an update that changes
                // nothing, instead of being refused.
                clause.Text += keys.front() + " = " + keys.front();
                break;
            }
            for (size_t i = 0; i < others.size(); ++i)
                clause.Text += (i ? ", " : "") + others[i] + " = VALUES(" + others[i] + ")";
            break;
        default:
            clause.Refusal = "the target's engine has no statement that keeps or updates a row "
                             "whose key it holds: rows of " +
                             table.TableName + " cannot be " + what;
            break;
    }
    return clause;
}

TRowValueText::TRowValueText(const TZTTable& table, DatabaseEngine destination,
                             LocaleFormats locale, RowTextOptions options)
    : m_table(table),
      m_dialect(SqlDialect::For(destination)),
      m_locale(std::move(locale)),
      m_options(options) {
    // All three patterns get the locale's date separator. For the date-time pattern, only dialects
    // with IsoSeparators take ":" in place of the locale's time separator.
    const char timeSeparator = m_dialect.IsoSeparators ? ':' : m_locale.TimeSeparator;
    m_date = DateTimePattern(m_dialect.DatePattern, m_locale.DateSeparator, timeSeparator);
    m_dateTime = DateTimePattern(m_dialect.DateTimePattern, m_locale.DateSeparator, timeSeparator);
    // A time literal is read by the SQL, so its ":" never follows the locale.
    m_time = DateTimePattern(kTimePattern, m_locale.DateSeparator, ':');
}

// The fraction is only added for dialects with FractionalSeconds and never for m_date. That check
// compares addresses, so pattern must be one of this object's own patterns for a date to be
// recognised.
void TRowValueText::appendDateLiteral(std::string& out, const DateTimePattern& pattern,
                                      const DateTime& value) const {
    out += '\'';
    pattern.AppendTo(out, value);
    // The fraction of a second, up to microseconds, without the zeros at its end.
    if (value.Microsecond != 0 && m_dialect.FractionalSeconds && &pattern != &m_date) {
        char digits[8];
        // For example, a Microsecond of 250000 prints ".250000". Trailing zeros are removed down
        // to ".25", and the loop stops at a nonzero digit because Microsecond is not zero.
        std::snprintf(digits, sizeof digits, ".%06d", value.Microsecond);
        size_t length = 7;
        while (digits[length - 1] == '0')
            --length;
        out.append(digits, length);
    }
    out += '\'';
}

namespace {
// A large value is given its room at once: grown step by step, the line would hold its old and
// its new buffer together, several times the value.
constexpr size_t kReserveFrom = size_t{1} << 20;
// Only values of 1 MiB or more reserve ahead. The extra sixteenth plus 64 bytes leaves room for
// doubled quotes, escapes and the literal's wrapping.
void reserveFor(std::string& out, size_t bytes) {
    if (bytes >= kReserveFrom)
        out.reserve(out.size() + bytes + bytes / 16 + 64);
}
}  // namespace

namespace {
// Whether the text holds CR, LF or NUL; one pass (find_first_of searches its set per character).
bool holdsLineBreakOrNul(std::string_view text) noexcept {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}
}  // namespace

// There are three paths. SQLite goes to appendSqliteLiteral. If the text needs neither backslash
// doubling nor control escapes, it gets a plain quote-doubled literal, which covers PostgreSQL
// text without CR, LF or NUL and every classic engine. Otherwise there is one escaping pass. For
// example, for MySQL, a'b\c followed by LF becomes 'a''b\\c\n'.
void TRowValueText::appendLiteral(std::string& out, std::string_view text) const {
    reserveFor(out, text.size());
    using Controls = SqlDialect::ControlCharacters;
    const Controls controls = m_dialect.Controls;
    if (controls == Controls::SqliteChar) {
        appendSqliteLiteral(out, text);
        return;
    }
    // PostgreSQL reads escapes only in an E'' string, which then needs its backslashes doubled.
    const bool escapeString =
        controls == Controls::PostgresEscape && holdsLineBreakOrNul(text);
    // MySQL reads a backslash inside a literal as an escape, so it is doubled like the quote.
    const bool backslash = m_dialect.BackslashEscapes || escapeString;
    const bool escapeControls = escapeString || controls == Controls::MySqlEscape;
    if (escapeString)
        out += 'E';
    out += '\'';
    if (!backslash && !escapeControls) {
        AppendQuoteDoubled(out, text);
        out += '\'';
        return;
    }
    // One pass over the text: find_first_of would search the set once per character.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || (backslash && c == '\\')) {
            // Copies up to and including the quote or backslash, then adds it once more, so that
            // it is doubled.
            out.append(text.data() + start, i + 1 - start);
            out += c;
            start = i + 1;
        } else if (escapeControls && (c == '\r' || c == '\n' || c == '\0')) {
            // Copies up to, but not including, the control character, which is replaced by its
            // escape.
            out.append(text.data() + start, i - start);
            // PostgreSQL has no NUL in text: \000 makes the server say so instead of a driver
            // or a client cutting the value short.
            out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : escapeString ? "\\000" : "\\0";
            start = i + 1;
        }
    }
    out.append(text.data() + start, text.size() - start);
    out += '\'';
}

// Text without CR, LF or NUL gets an ordinary literal with its quotes doubled. The hex form needs
// no quote doubling at all. For example, A followed by LF becomes CAST(X'410A' AS TEXT).
void TRowValueText::appendSqliteLiteral(std::string& out, std::string_view text) const {
    if (!holdsLineBreakOrNul(text)) {
        out += '\'';
        AppendQuoteDoubled(out, text);
        out += '\'';
        return;
    }
    // CR, LF and NUL would meet the script's own line ends: the text goes as its bytes, read
    // back as text. One literal whatever the number of line breaks (a chain of || pieces grows
    // SQLite's expression tree past its bound at some hundreds of lines).
    out += "CAST(X'";
    const size_t start = out.size();
    // The string is sized once, and then two uppercase digits are written for each byte, high
    // nibble first.
    out.resize(start + 2 * text.size());
    char* digit = out.data() + start;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        *digit++ = kHexDigits[value >> 4];
        *digit++ = kHexDigits[value & 0x0F];
    }
    out += "' AS TEXT)";
}

// The prefix and suffix come from the dialect. For example, the byte 0x1F becomes 0x1F for the
// classic dialects, HEXTORAW('1F') for the Oracle row and '\x1F'::bytea for PostgreSQL. An empty
// value gives the prefix and suffix only.
void TRowValueText::appendHex(std::string& out, std::string_view bytes) const {
    const std::string_view prefix = m_dialect.HexPrefix;
    const std::string_view suffix = m_dialect.HexSuffix;
    reserveFor(out, 2 * bytes.size() + prefix.size() + suffix.size());
    out.append(prefix);
    const size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* digit = out.data() + start;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *digit++ = kHexDigits[value >> 4];
        *digit++ = kHexDigits[value & 0x0F];
    }
    out.append(suffix);
}

// String, FixedChar and WideString replacements are trimmed and quoted. A date replacement of any
// of the four kinds is parsed with the locale and written with the date-time pattern. Every other
// type, Memo included, takes the untrimmed replacement text exactly as typed.
void TRowValueText::prepareReplacement(Column& column, FieldType type,
                                       const std::string& replacement) {
    column.Use = Setting::Fixed;
    const std::string_view trimmed = TrimControl(replacement);
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
            appendLiteral(column.Text, trimmed);
            break;
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
        case FieldType::TimeStamp: {
            const std::optional<DateTime> value = ParseLocaleDateTime(trimmed, m_locale);
            if (!value) {
                // Raised when a row is written, not before: a table without rows exports.
                column.Use = Setting::InvalidDate;
                // kInvalidDateTimeMessage is split at its "%s" at compile time, and the trimmed
                // replacement is put between the two parts.
                constexpr size_t kAt = kInvalidDateTimeMessage.find("%s");
                column.Text.append(kInvalidDateTimeMessage.substr(0, kAt))
                    .append(trimmed)
                    .append(kInvalidDateTimeMessage.substr(kAt + 2));
                break;
            }
            appendDateLiteral(column.Text, m_dateTime, *value);
            break;
        }
        // Typed by the user for numbers, memos and the rest: it may be an SQL expression.
        default:
            column.Text = replacement;
            break;
    }
}

// Builds a fresh plan with one Column per field of the row. The field type chooses the Source.
// IsBinary then overrides that choice, and the listed data type codes under QuotedDecimals
// override both. A field not found in the table keeps its Column{} settings: it gets no mask,
// clearing or replacement.
void TRowValueText::prepare(const db::IRow& row) {
    const int count = row.FieldCount();
    m_columns.assign(static_cast<size_t>(count), Column{});
    for (int i = 0; i < count; ++i) {
        Column& column = m_columns[static_cast<size_t>(i)];
        const FieldType type = row.FieldTypeOf(i);
        switch (type) {
            case FieldType::String:
            case FieldType::Memo:
            case FieldType::FixedChar:
            case FieldType::WideString:
                column.From = Source::Text;
                break;
            case FieldType::Date:
                column.From = Source::Date;
                break;
            case FieldType::DateTime:
            case FieldType::TimeStamp:
                column.From = Source::DateTime;
                break;
            case FieldType::Time:
                column.From = Source::Time;
                break;
            case FieldType::Bytes:
            case FieldType::VarBytes:
            case FieldType::Blob:
                column.From = Source::Binary;
                break;
            case FieldType::Guid:
                column.From = Source::Guid;
                break;
            case FieldType::Boolean:
                column.From = Source::Boolean;
                break;
            default:
                column.From = Source::Plain;
                break;
        }
        if (row.IsBinary(i))
            column.From = Source::Binary;
        const std::int32_t dataType = row.DataTypeOf(i);
        if (m_dialect.QuotedDecimals && (dataType == 131 || dataType == 14 || dataType == 139))
            column.From = Source::Decimal;

        const TZTField* field = m_table.FindField(row.FieldName(i));
        if (!field)
            continue;
        if (m_options.Masker) {
            column.SmallInteger = type == FieldType::SmallInt || type == FieldType::Word;
            // The loop does not stop at a match, so the last FieldMasks entry that names the field
            // decides the mask.
            for (const auto& [name, method] : m_table.FieldMasks) {
                if (SameName(name, field->FieldName))
                    column.Mask = MaskMethodNamed(method);
            }
            const bool date = column.From == Source::Date || column.From == Source::DateTime;
            const bool textOrNumber = column.From == Source::Text ||
                                      column.From == Source::Plain ||
                                      column.From == Source::Decimal;
            // ShiftDate only takes Date and DateTime sources, not Time. Every other mask takes
            // Text, Plain or Decimal. Any other pairing throws during prepare, before any row is
            // written.
            if (column.Mask && (*column.Mask == MaskMethod::ShiftDate ? !date : !textOrNumber))
                throw db::DatabaseError(
                    "The mask " + std::string(MaskMethodName(*column.Mask)) + " of " +
                    m_table.TableName + "." + field->FieldName +
                    (*column.Mask == MaskMethod::ShiftDate
                         ? " takes dates and dates with times; the field holds neither."
                         : " takes text and numbers; the field holds neither."));
        }
        // Clearing is checked before the replacement, so a cleared field ignores its replacement.
        // A nullable field is cleared to NULL.
        if (field->ClearValue) {
            column.Use = Setting::Fixed;
            column.Text = std::string(field->Nullable ? kNull : clearedText(type));
            continue;
        }
        if (!IsBlank(field->ReplacementValue))
            prepareReplacement(column, type, field->ReplacementValue);
    }
    m_prepared = true;
}

// A Plain column holding a number is masked as an integer. The result is written bare only if it
// is still a plain number and is not too wide for a QuotedDecimals dialect; otherwise it is
// quoted. All other text is masked as text and always quoted.
void TRowValueText::appendMasked(std::string& out, const Column& column, std::string_view text) {
    TMasker& masker = *m_options.Masker;
    if (column.From == Source::Plain && isPlainNumber(text)) {
        const std::string masked = masker.MaskInteger(*column.Mask, text, column.SmallInteger);
        if (isPlainNumber(masked) && !(m_dialect.QuotedDecimals && isWideInteger(masked)))
            out.append(masked);
        else
            appendLiteral(out, masked);
        return;
    }
    appendLiteral(out, masker.MaskText(*column.Mask, m_options.TrimTextEnds ? TrimControl(text)
                                                                            : text));
}

// out must already hold the INSERT head; this appends " VALUES (...);" without a line end. For
// each column, the checks run in a fixed order: Fixed text, an invalid replacement date, which
// throws, NULL, the mask, a stored kind other than the column's, and then the Source. So a fixed
// value replaces even a NULL, and a NULL is never masked.
void TRowValueText::Append(const db::IRow& row, std::string& out) {
    if (!m_prepared || static_cast<size_t>(row.FieldCount()) != m_columns.size())
        prepare(row);
    out.append(" VALUES (");
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            out.append(", ");
        const Column& column = m_columns[i];
        if (column.Use == Setting::Fixed) {
            reserveFor(out, column.Text.size());
            out.append(column.Text);
            continue;
        }
        if (column.Use == Setting::InvalidDate)
            throw ConversionError(column.Text);
        const int index = static_cast<int>(i);
        if (row.IsNull(index)) {
            out.append(kNull);
            continue;
        }
        if (column.Mask) {
            if (*column.Mask == MaskMethod::ShiftDate)
                appendDateValue(out, column.From, row, index, /*shift=*/true);
            else
                appendMasked(out, column, row.AsText(index));
            continue;
        }
        // A value that is not of its column's declared type (SQLite keeps a type per value)
        // goes in as it is stored: the target takes it as it is, or refuses it loudly.
        if (const db::StoredKind stored = row.StoredKindOf(index);
            stored != db::StoredKind::AsColumn) {
            appendStored(out, stored, row.AsText(index));
            continue;
        }
        switch (column.From) {
            case Source::Text:
                // Exactly as read: blanks at the ends are data (a key 'A ' is not 'A').
                appendLiteral(out, m_options.TrimTextEnds ? TrimControl(row.AsText(index))
                                                          : row.AsText(index));
                break;
            case Source::Date:
            case Source::DateTime:
            case Source::Time:
                appendDateValue(out, column.From, row, index);
                break;
            case Source::Binary:
                appendHex(out, row.AsText(index));
                break;
            case Source::Guid:
            case Source::Decimal:
                appendLiteral(out, row.AsText(index));
                break;
            case Source::Boolean:
            case Source::Plain: {
                // Numbers and True or False go in as they are; any other text is quoted so that
                // it can never end the statement early or add one of its own.
                const std::string_view text = row.AsText(index);
                // For example, "1" and the Boolean "True" are written bare, while "abc" becomes
                // 'abc'. In SQLite, "-inf" becomes -9e999. In other dialects, infinity is quoted
                // like any other text.
                const bool plain = isPlainNumber(text) || (column.From == Source::Boolean &&
                                                           (text == "True" || text == "False"));
                if (plain && m_dialect.QuotedDecimals && isWideInteger(text))
                    // SQLite would read an integer beyond its 64 bits as a REAL: as text every
                    // digit stays.
                    appendLiteral(out, text);
                else if (plain)
                    out.append(text);
                else if (m_dialect.Controls == SqlDialect::ControlCharacters::SqliteChar &&
                         isInfinity(text))
                    // SQLite reads a number beyond its range as infinity, and keeps it a REAL.
                    out.append(text.starts_with('-') ? "-9e999" : "9e999");
                else
                    appendLiteral(out, text);
                break;
            }
        }
    }
    out.append(");");
}

// The pattern is chosen from the Source, with Time using m_time. shift is only true for a
// ShiftDate mask, and a mask is only set while m_options.Masker is present, so the dereference at
// 958 has a masker.
void TRowValueText::appendDateValue(std::string& out, Source from, const db::IRow& row,
                                    int index, bool shift) const {
    const DateTimePattern& pattern = from == Source::Date       ? m_date
                                     : from == Source::DateTime ? m_dateTime
                                                                : m_time;
    DateTime value;
    try {
        value = row.AsDateTime(index);
    } catch (const db::DatabaseError&) {
        // A value the layer cannot read as a date or time of day (a duration of 100 hours):
        // written as the text the source gave, so that a target that holds it takes it exactly
        // and one that cannot refuses the row with its own message. Never another value.
        appendLiteral(out, row.AsText(index));
        return;
    }
    if (shift)
        value = m_options.Masker->ShiftDate(value);
    appendDateLiteral(out, pattern, value);
}

// Integer and Real values go in bare, Blob values go in as hex, and every other kind is quoted as
// text.
void TRowValueText::appendStored(std::string& out, db::StoredKind kind,
                                 std::string_view text) const {
    switch (kind) {
        case db::StoredKind::Integer:
        case db::StoredKind::Real:
            out.append(text);
            break;
        case db::StoredKind::Blob:
            appendHex(out, text);
            break;
        default:
            appendLiteral(out, text);
            break;
    }
}

// Writes "DELETE FROM name;" followed by a line end. Only a null table returns false, and the
// write's own outcome does not change the result.
bool WriteDeleteStatement(const TZTTable* table, const TConnInfo& connInfo, TTextFileWriter& file) {
    if (!table)
        return false;
    std::string line(kDeleteFrom);
    line += QuoteName(table->TableName, connInfo.DBEngine);
    line += ';';
    line += kLineEnd;
    file.Write(line);
    return true;
}

// Each call opens the script file in append mode, writes the one line and closes the file.
bool WriteDeleteStatement(const TZTTable* table, const TConnInfo& connInfo) {
    if (!table)
        return false;
    // Opened for this one line and closed again; a full disk shows when the line is flushed.
    TTextFileWriter file(connInfo.FileName, TTextFileWriter::Mode::Append);
    WriteDeleteStatement(table, connInfo, file);
    file.Close();
    return true;
}

// A line counts as a comment if its trimmed text starts with two dashes. A lone "-" is not a
// comment.
bool IsCommentLine(std::string_view line) noexcept {
    const std::string_view trimmed = TrimControl(line);
    return trimmed.size() >= 2 && trimmed[0] == '-' && trimmed[1] == '-';
}

}  // namespace vorlanex
