#include "export/PgCopyText.h"

#include "export/InsertText.h"
#include "model/NameCompare.h"
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {

constexpr std::string_view kInsertInto = "INSERT INTO ";
constexpr std::string_view kValues = " VALUES ";
constexpr std::string_view kByteaCast = "::bytea";

// Type OIDs of PostgreSQL's built-in types.
constexpr std::uint32_t kBool = 16;
constexpr std::uint32_t kBytea = 17;
constexpr std::uint32_t kInt8 = 20;
constexpr std::uint32_t kInt2 = 21;
constexpr std::uint32_t kInt4 = 23;
constexpr std::uint32_t kFloat4 = 700;
constexpr std::uint32_t kFloat8 = 701;
constexpr std::uint32_t kNumeric = 1700;

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The length of the number at the start of text, as the program writes numbers; 0 for none.
size_t NumberLength(std::string_view text) noexcept {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        ++pos;
    size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos]))
            ++pos, ++digits;
    }
    if (digits == 0)
        return 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '-' || text[exp] == '+'))
            ++exp;
        const size_t expStart = exp;
        while (exp < text.size() && IsDigit(text[exp]))
            ++exp;
        if (exp == expStart)
            return 0;
        pos = exp;
    }
    return pos;
}

// "-0", "-0.0e5": the INSERT reads an exact number, which has no sign at zero, and a floating
// point column then holds 0; COPY would keep the sign.
bool IsNegativeZero(std::string_view number) noexcept {
    if (!number.starts_with('-'))
        return false;
    for (const char c : number.substr(1)) {
        if (c == 'e' || c == 'E')
            break;
        if (IsDigit(c) && c != '0')
            return false;
    }
    return true;
}

// Writes one byte of a value in COPY's text form.
void PutCopyByte(std::string& out, char c) {
    switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
            break;
    }
}

// Reads the literal at text[pos] (at its opening quote) into out in COPY's text form; pos then
// stands after the closing quote. escapes: an E'' literal, whose backslash escapes the program
// writes are \\, \r and \n, or a MySQL literal, which also has \0. False for anything else.
bool ReadLiteral(std::string_view text, size_t& pos, bool escapes, std::string& out,
                 bool mysql = false) {
    const auto plain = [](char c) {
        return c != '\'' && c != '\\' && c != '\n' && c != '\r' && c != '\t';
    };
    for (size_t i = pos + 1; i < text.size(); ++i) {
        // A run of bytes that COPY takes as they are goes over at once.
        size_t run = i;
        while (run < text.size() && plain(text[run]))
            ++run;
        out.append(text.substr(i, run - i));
        if (run >= text.size())
            break;
        i = run;
        const char c = text[i];
        if (c == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            pos = i + 1;
            return true;
        }
        if (escapes && c == '\\') {
            if (i + 1 >= text.size())
                return false;
            const char next = text[++i];
            if (next == '\\' || next == '\'')
                PutCopyByte(out, next);
            else if (next == 'r')
                out += "\\r";
            else if (next == 'n')
                out += "\\n";
            else if (next == '0' && mysql)
                out += "\\0";
            else
                return false;
            continue;
        }
        PutCopyByte(out, c);
    }
    return false;
}

bool StartsWithWord(std::string_view text, std::string_view word) noexcept {
    // Most values are numbers and literals: their first letter tells them apart at once.
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    return text.size() >= word.size() && lower(text[0]) == lower(word[0]) &&
           SameName(text.substr(0, word.size()), word) &&
           (text.size() == word.size() || text[word.size()] == ',' || text[word.size()] == ')' ||
            text[word.size()] == ' ');
}

}  // namespace

CopyColumn CopyColumnOf(std::uint32_t typeOid) noexcept {
    switch (typeOid) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kNumeric:
        case kFloat4:
        case kFloat8:
            return CopyColumn::Number;
        case kBool:
            return CopyColumn::Boolean;
        case kBytea:
            return CopyColumn::Bytea;
        default:
            return CopyColumn::Other;
    }
}

std::optional<CopyTarget> CopyTargetOf(std::string_view head) {
    const size_t row = InsertRowStart(std::string(head) + "(", false);
    if (row != head.size())
        return std::nullopt;
    // "INSERT INTO " name "(" columns ")" " VALUES "
    TSqlLexer lexer(head, kInsertInto.size());
    const SqlToken table = lexer.Next();
    const SqlToken open = lexer.Next();
    const size_t close = head.size() - kValues.size() - 1;
    return CopyTarget{std::string(lexer.Text(table)),
                      std::string(head.substr(open.End, close - open.End))};
}

CopyColumn LoadColumnOf(std::string_view dataType) noexcept {
    for (const std::string_view integer : {"tinyint", "smallint", "mediumint", "int", "bigint"}) {
        if (SameName(dataType, integer))
            return CopyColumn::Integer;
    }
    if (SameName(dataType, "decimal"))
        return CopyColumn::Decimal;
    if (SameName(dataType, "float") || SameName(dataType, "double"))
        return CopyColumn::Number;
    // YEAR, BIT, ENUM and SET read a number otherwise than its text: quoted values only.
    return CopyColumn::Other;
}

bool AppendCopyRow(std::string_view row, const std::vector<CopyColumn>& columns, std::string& out,
                   CopyLiterals literals) {
    const bool mysql = literals == CopyLiterals::MySql;
    const size_t start = out.size();
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    if (row.size() < 2 || row.front() != '(' || row.back() != ')')
        return fail();
    const std::string_view values = row.substr(1, row.size() - 2);
    size_t pos = 0;
    for (size_t column = 0; column < columns.size(); ++column) {
        if (column > 0) {
            if (pos >= values.size() || values[pos] != ',')
                return fail();
            ++pos;
            out += '\t';
        }
        while (pos < values.size() && values[pos] == ' ')
            ++pos;
        const std::string_view rest = values.substr(pos);
        const bool escaped = !mysql && (rest.starts_with("E'") || rest.starts_with("e'"));
        if (rest.starts_with('\'') || escaped) {
            if (escaped)
                ++pos;
            // MySQL reads backslash escapes in every literal.
            if (!ReadLiteral(values, pos, escaped || mysql, out, mysql))
                return fail();
            if (values.substr(pos).starts_with(kByteaCast)) {
                if (mysql || columns[column] != CopyColumn::Bytea)
                    return fail();
                pos += kByteaCast.size();
            }
        } else if (StartsWithWord(rest, "NULL")) {
            out += "\\N";
            pos += 4;
        } else if (StartsWithWord(rest, "True") || StartsWithWord(rest, "False")) {
            const bool truth = rest[0] == 'T' || rest[0] == 't';
            const size_t length = truth ? 4 : 5;
            if (columns[column] == CopyColumn::Boolean)
                out.append(rest.substr(0, length));
            else if (mysql && columns[column] == CopyColumn::Integer)
                out += truth ? '1' : '0';
            else
                return fail();
            pos += length;
        } else if (const size_t length = NumberLength(rest); length > 0) {
            const std::string_view number = rest.substr(0, length);
            const bool fraction = number.find('.') != std::string_view::npos;
            const bool exponent = number.find_first_of("eE") != std::string_view::npos;
            const CopyColumn kind = columns[column];
            const bool takes = kind == CopyColumn::Number ||
                               (kind == CopyColumn::Integer && !fraction && !exponent) ||
                               (kind == CopyColumn::Decimal && !exponent);
            if (!takes || IsNegativeZero(number))
                return fail();
            out.append(number);
            pos += length;
        } else {
            return fail();
        }
        while (pos < values.size() && values[pos] == ' ')
            ++pos;
    }
    if (pos != values.size())
        return fail();
    out += '\n';
    return true;
}

}  // namespace vorlanex
