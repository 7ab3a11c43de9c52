#include "export/PgCopyText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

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
constexpr std::uint32_t kText = 25;
constexpr std::uint32_t kBpchar = 1042;
constexpr std::uint32_t kVarchar = 1043;
constexpr std::uint32_t kDate = 1082;
constexpr std::uint32_t kTimestamp = 1114;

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

// How a literal's bytes are written: in COPY's text form, or as they are (its binary form).
enum class LiteralForm : bool { CopyText, Raw };

// Reads the literal at text[pos] (at its opening quote) into out in the form; pos then stands
// after the closing quote. escapes: an E'' literal, whose backslash escapes the program writes
// are \\, \r and \n, or a MySQL literal, which also has \0. False for anything else.
template <LiteralForm Form>
bool ReadLiteral(std::string_view text, size_t& pos, bool escapes, std::string& out,
                 bool mysql = false) {
    constexpr bool raw = Form == LiteralForm::Raw;
    const auto plain = [](char c) {
        return c != '\'' && c != '\\' && (raw || (c != '\n' && c != '\r' && c != '\t'));
    };
    const auto put = [&out](char c) {
        if constexpr (raw)
            out += c;
        else
            PutCopyByte(out, c);
    };
    for (size_t i = pos + 1; i < text.size(); ++i) {
        // A run of bytes that go over as they are goes over at once.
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
                put(next);
            else if (next == 'r')
                put('\r');
            else if (next == 'n')
                put('\n');
            else if (next == '0' && mysql)
                out += raw ? std::string_view("\0", 1) : std::string_view("\\0");
            else
                return false;
            continue;
        }
        put(c);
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

// One value of an INSERT row, as the program writes values.
struct RowValue {
    enum class Kind : std::uint8_t { Literal, Null, Truth, Number };
    Kind Type = Kind::Null;
    // Literal: the bytes, read in the form asked for; followed by a cast to bytea.
    bool ByteaCast = false;
    // Truth: True or False.
    bool True = false;
    // Truth and Number: as written.
    std::string_view Text;
};

// Reads the INSERT row "(v1, v2, ...)" value by value and hands each to put(column, value),
// the literals read into literal in the form; between() comes before each value after the
// first. False, with nothing more handed on, for a row of another count of values, anything
// but a value the program writes, or a value put refuses. mysql: MySQL's literals, which all
// take backslash escapes; PostgreSQL's do in E'' only.
template <LiteralForm Form, typename Put, typename Between>
bool ReadRow(std::string_view row, size_t count, bool mysql, std::string& literal, Put put,
             Between between) {
    if (row.size() < 2 || row.front() != '(' || row.back() != ')')
        return false;
    const std::string_view values = row.substr(1, row.size() - 2);
    size_t pos = 0;
    const auto skipSpaces = [&] {
        while (pos < values.size() && values[pos] == ' ')
            ++pos;
    };
    for (size_t column = 0; column < count; ++column) {
        if (column > 0) {
            if (pos >= values.size() || values[pos] != ',')
                return false;
            ++pos;
            between();
        }
        skipSpaces();
        const std::string_view rest = values.substr(pos);
        RowValue value;
        const bool escaped = !mysql && (rest.starts_with("E'") || rest.starts_with("e'"));
        if (rest.starts_with('\'') || escaped) {
            pos += escaped ? 1 : 0;
            value.Type = RowValue::Kind::Literal;
            if (!ReadLiteral<Form>(values, pos, escaped || mysql, literal, mysql))
                return false;
            value.ByteaCast = values.substr(pos).starts_with(kByteaCast);
            pos += value.ByteaCast ? kByteaCast.size() : 0;
        } else if (StartsWithWord(rest, "NULL")) {
            pos += 4;
        } else if (StartsWithWord(rest, "True") || StartsWithWord(rest, "False")) {
            value.Type = RowValue::Kind::Truth;
            value.True = rest[0] == 'T' || rest[0] == 't';
            value.Text = rest.substr(0, value.True ? 4 : 5);
            pos += value.Text.size();
        } else if (const size_t length = NumberLength(rest); length > 0) {
            value.Type = RowValue::Kind::Number;
            value.Text = rest.substr(0, length);
            pos += length;
        } else {
            return false;
        }
        if (!put(column, value))
            return false;
        skipSpaces();
    }
    return pos == values.size();
}

// Writes the value's lowest bytes, the most significant first (the order of COPY's binary form).
void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFFU);
}

// A field of the binary form: its length, then its bytes.
void PutField(std::string& out, std::string_view bytes) {
    PutBigEndian(out, bytes.size(), 4);
    out.append(bytes);
}

int DigitsValue(std::string_view digits) noexcept {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

bool AllDigits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// "-" and digits, in [low, high]: what an integer column reads alike from the number and from
// its literal. A fraction, which the INSERT would round, or an exponent are not taken.
bool PutWholeNumber(std::string& out, std::string_view text, int bytes) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end)
        return false;
    const std::int64_t high = bytes == 8 ? std::numeric_limits<std::int64_t>::max()
                                         : (std::int64_t{1} << (bytes * 8 - 1)) - 1;
    if (value > high || value < -high - 1)
        return false;
    PutBigEndian(out, static_cast<std::uint64_t>(bytes), 4);
    PutBigEndian(out, static_cast<std::uint64_t>(value), bytes);
    return true;
}

// A plain decimal ("-12.50", ".5", "7."; no exponent) as numeric's binary form: groups of four
// digits from the decimal point, the weight of the first, the sign, and as many digits after
// the point as written, which the column's scale then rounds as it rounds the literal.
bool PutNumeric(std::string& out, std::string_view text) {
    constexpr std::size_t kMostDigits = 1000;
    constexpr std::uint64_t kNegative = 0x4000;
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (!AllDigits(whole) || !AllDigits(fraction) || whole.size() + fraction.size() == 0 ||
        whole.size() + fraction.size() > kMostDigits)
        return false;
    while (whole.starts_with('0'))
        whole.remove_prefix(1);
    const std::size_t lead = (4 - whole.size() % 4) % 4;
    std::string digits(lead, '0');
    digits.append(whole).append(fraction).append((4 - fraction.size() % 4) % 4, '0');
    // Only the groups written are read.
    std::array<std::uint16_t, kMostDigits / 4 + 2> groups;
    for (std::size_t at = 0; at < digits.size(); at += 4)
        groups[at / 4] =
            static_cast<std::uint16_t>(DigitsValue(std::string_view(digits).substr(at, 4)));
    auto weight = static_cast<std::int64_t>((lead + whole.size()) / 4) - 1;
    std::size_t first = 0;
    while (first < digits.size() / 4 && groups[first] == 0)
        ++first, --weight;
    std::size_t last = digits.size() / 4;
    while (last > first && groups[last - 1] == 0)
        --last;
    const bool zero = first == last;
    PutBigEndian(out, 8 + 2 * (last - first), 4);
    PutBigEndian(out, last - first, 2);
    PutBigEndian(out, static_cast<std::uint64_t>(zero ? 0 : weight), 2);
    PutBigEndian(out, negative && !zero ? kNegative : 0, 2);
    PutBigEndian(out, fraction.size(), 2);
    for (std::size_t i = first; i < last; ++i)
        PutBigEndian(out, groups[i], 2);
    return true;
}

// A number into double precision: the INSERT reads the exact number and rounds it to the nearest
// double, as from_chars does. Only a finite, normal value (or zero) is taken: the server's own
// reading decides what becomes of one out of range, and a negative zero, which the INSERT's
// exact number does not have.
bool PutFloat8(std::string& out, std::string_view text) {
    if (text.starts_with('+') || IsNegativeZero(text))
        return false;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || !std::isfinite(value) ||
        (value != 0 && std::fabs(value) < std::numeric_limits<double>::min()))
        return false;
    PutBigEndian(out, 8, 4);
    PutBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
    return true;
}

// A number, quoted or not, as the column's binary form.
bool PutNumber(std::string& out, BinaryColumn column, std::string_view number) {
    if (number.empty() || NumberLength(number) != number.size() || number.starts_with('+'))
        return false;
    const bool exponent = number.find_first_of("eE") != std::string_view::npos;
    switch (column) {
        case BinaryColumn::Int2:
            return PutWholeNumber(out, number, 2);
        case BinaryColumn::Int4:
            return PutWholeNumber(out, number, 4);
        case BinaryColumn::Int8:
            return PutWholeNumber(out, number, 8);
        case BinaryColumn::Numeric:
            return !exponent && PutNumeric(out, number);
        case BinaryColumn::Float8:
            return PutFloat8(out, number);
        default:
            return false;
    }
}

// "YYYY-MM-DD", a date of the years 1 to 9999, as the days from 2000-01-01 (the epoch of
// PostgreSQL's dates). A year of four digits first is read as the year under any DateStyle.
std::optional<std::int64_t> IsoDays(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !AllDigits(text.substr(0, 4)) ||
        !AllDigits(text.substr(5, 2)) || !AllDigits(text.substr(8, 2)))
        return std::nullopt;
    const year_month_day date{year(DigitsValue(text.substr(0, 4))),
                              month(static_cast<unsigned>(DigitsValue(text.substr(5, 2)))),
                              day(static_cast<unsigned>(DigitsValue(text.substr(8, 2))))};
    if (date.year() < year(1) || !date.ok())
        return std::nullopt;
    return (sys_days(date) - sys_days(year(2000) / January / 1)).count();
}

constexpr std::int64_t kMicroseconds = 1000000;

// " HH:MM:SS" with up to six digits of a second, or nothing: the microseconds since midnight.
std::optional<std::int64_t> MicrosecondsOfDay(std::string_view time) {
    if (time.empty())
        return 0;
    if (time.size() < 9 || time[0] != ' ' || time[3] != ':' || time[6] != ':' ||
        !AllDigits(time.substr(1, 2)) || !AllDigits(time.substr(4, 2)) ||
        !AllDigits(time.substr(7, 2)))
        return std::nullopt;
    const int hours = DigitsValue(time.substr(1, 2));
    const int minutes = DigitsValue(time.substr(4, 2));
    const int seconds = DigitsValue(time.substr(7, 2));
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    const std::int64_t whole = ((hours * 60LL + minutes) * 60 + seconds) * kMicroseconds;
    if (time.size() == 9)
        return whole;
    const std::string_view fraction = time.substr(10);
    if (time[9] != '.' || fraction.empty() || fraction.size() > 6 || !AllDigits(fraction))
        return std::nullopt;
    std::int64_t part = DigitsValue(fraction);
    for (std::size_t i = fraction.size(); i < 6; ++i)
        part *= 10;
    return whole + part;
}

// "YYYY-MM-DD" with " HH:MM:SS" and up to six digits of a second, or without: the microseconds
// from 2000-01-01 00:00:00.
std::optional<std::int64_t> IsoMicroseconds(std::string_view text) {
    constexpr std::int64_t kDay = 24 * 60 * 60 * kMicroseconds;
    const std::optional<std::int64_t> days = IsoDays(text.substr(0, 10));
    const std::optional<std::int64_t> time =
        text.size() < 10 ? std::nullopt : MicrosecondsOfDay(text.substr(10));
    if (!days || !time)
        return std::nullopt;
    return *days * kDay + *time;
}

// "\x" and pairs of hex digits: bytea's hex form, as bytes.
bool PutHexBytes(std::string& out, std::string_view text) {
    const auto nibble = [](char c) {
        if (IsDigit(c))
            return c - '0';
        const int lower = c | 0x20;
        return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    if (!text.starts_with("\\x") || text.size() % 2 != 0)
        return false;
    const std::size_t at = out.size();
    PutBigEndian(out, (text.size() - 2) / 2, 4);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            out.resize(at);
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

// A quoted literal's text as the column's binary form.
bool PutQuoted(std::string& out, BinaryColumn column, std::string_view text) {
    switch (column) {
        case BinaryColumn::Text:
            PutField(out, text);
            return true;
        case BinaryColumn::Bytea:
            return PutHexBytes(out, text);
        case BinaryColumn::Date:
            if (const std::optional<std::int64_t> days = IsoDays(text)) {
                PutBigEndian(out, 4, 4);
                PutBigEndian(out, static_cast<std::uint64_t>(*days), 4);
                return true;
            }
            return false;
        case BinaryColumn::Timestamp:
            if (const std::optional<std::int64_t> micro = IsoMicroseconds(text)) {
                PutBigEndian(out, 8, 4);
                PutBigEndian(out, static_cast<std::uint64_t>(*micro), 8);
                return true;
            }
            return false;
        default:
            return PutNumber(out, column, text);
    }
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

BinaryColumn BinaryColumnOf(std::uint32_t typeOid) noexcept {
    switch (typeOid) {
        case kInt2:
            return BinaryColumn::Int2;
        case kInt4:
            return BinaryColumn::Int4;
        case kInt8:
            return BinaryColumn::Int8;
        case kNumeric:
            return BinaryColumn::Numeric;
        case kFloat8:
            return BinaryColumn::Float8;
        case kBool:
            return BinaryColumn::Boolean;
        case kText:
        case kBpchar:
        case kVarchar:
            return BinaryColumn::Text;
        case kBytea:
            return BinaryColumn::Bytea;
        case kDate:
            return BinaryColumn::Date;
        case kTimestamp:
            return BinaryColumn::Timestamp;
        default:
            return BinaryColumn::None;
    }
}

void AppendBinaryHeader(std::string& out) {
    constexpr std::string_view kSignature("PGCOPY\n\377\r\n\0", 11);
    out.append(kSignature);
    // No flags, no header extension.
    PutBigEndian(out, 0, 4);
    PutBigEndian(out, 0, 4);
}

void AppendBinaryTrailer(std::string& out) {
    PutBigEndian(out, 0xFFFF, 2);
}

bool AppendBinaryRow(std::string_view row, const std::vector<BinaryColumn>& columns,
                     std::string& out) {
    const size_t start = out.size();
    PutBigEndian(out, columns.size(), 2);
    // A literal's bytes, read before they are written in the column's form.
    thread_local std::string literal;
    literal.clear();
    const bool taken = ReadRow<LiteralForm::Raw>(
        row, columns.size(), false, literal,
        [&](size_t column, const RowValue& value) {
            const BinaryColumn kind = columns[column];
            switch (value.Type) {
                case RowValue::Kind::Literal: {
                    const bool put = (!value.ByteaCast || kind == BinaryColumn::Bytea) &&
                                     PutQuoted(out, kind, literal);
                    literal.clear();
                    return put;
                }
                case RowValue::Kind::Null:
                    PutBigEndian(out, 0xFFFFFFFF, 4);
                    return true;
                case RowValue::Kind::Truth:
                    if (kind != BinaryColumn::Boolean)
                        return false;
                    PutBigEndian(out, 1, 4);
                    out += value.True ? '\1' : '\0';
                    return true;
                case RowValue::Kind::Number:
                    return PutNumber(out, kind, value.Text);
            }
            return false;
        },
        [] {});
    if (!taken)
        out.resize(start);
    // A large value's bytes are not kept for the life of the thread.
    constexpr std::size_t kKept = std::size_t{64} << 10;
    if (literal.capacity() > kKept)
        std::string().swap(literal);
    return taken;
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
    // The literals are read straight into out, in COPY's text form.
    const bool taken = ReadRow<LiteralForm::CopyText>(
        row, columns.size(), mysql, out,
        [&](size_t column, const RowValue& value) {
            const CopyColumn kind = columns[column];
            switch (value.Type) {
                case RowValue::Kind::Literal:
                    return !value.ByteaCast || (!mysql && kind == CopyColumn::Bytea);
                case RowValue::Kind::Null:
                    out += "\\N";
                    return true;
                case RowValue::Kind::Truth:
                    if (kind == CopyColumn::Boolean)
                        out.append(value.Text);
                    else if (mysql && kind == CopyColumn::Integer)
                        out += value.True ? '1' : '0';
                    else
                        return false;
                    return true;
                case RowValue::Kind::Number: {
                    const std::string_view number = value.Text;
                    const bool fraction = number.find('.') != std::string_view::npos;
                    const bool exponent = number.find_first_of("eE") != std::string_view::npos;
                    const bool takes = kind == CopyColumn::Number ||
                                       (kind == CopyColumn::Integer && !fraction && !exponent) ||
                                       (kind == CopyColumn::Decimal && !exponent);
                    if (!takes || IsNegativeZero(number))
                        return false;
                    out.append(number);
                    return true;
                }
            }
            return false;
        },
        [&] { out += '\t'; });
    if (!taken) {
        out.resize(start);
        return false;
    }
    out += '\n';
    return true;
}

}  // namespace vorlanex
