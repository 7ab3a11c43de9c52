/*
 * Checks, table by table, that the target holds what a run would have written from the source, and
 * reports rows missing from the target, rows only in the target and rows whose values differ.
 * VerifyCopy plans the row subset, then one TableVerifier checks each exported table in turn: two
 * RowStreams read both sides ordered on the same key columns, and merge walks them together with
 * compareKeys deciding each step. Each source value is first turned into what the run writes
 * (cleared, replaced, masked or trimmed), and each column pair is compared under a common Kind, so
 * that, for instance, 1.50 and 1.5 agree across engines. Where a key column is masked, mergeHeld
 * holds the source rows in memory in masked-key order instead. VerdictLines, VerdictWords and
 * VerdictJson render the resulting TableVerdicts.
 */
#include "export/Verify.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "db/CatalogReader.h"
#include "db/EngineDetection.h"
#include "db/TableDetails.h"
#include "export/KeyPages.h"
#include "export/RowSubset.h"
#include "export/RunSummary.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

// How the values of a column compare.
enum class Kind : std::uint8_t {
    Text,
    Integer,
    Decimal,
    Float,
    Boolean,
    Date,
    DateTime,
    Time,
    Binary,
    Guid
};

// A value as compared: nothing for NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// Binary is asked first, so a column the driver marks as binary compares as hex whatever its field
// type; Unknown falls back to Text, and any field type not listed here compares as Decimal.
Kind kindOf(const db::IRow& row, int index) {
    if (row.IsBinary(index))
        return Kind::Binary;
    switch (row.FieldTypeOf(index)) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::FixedChar:
        case FieldType::WideString:
            return Kind::Text;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt:
        case FieldType::AutoInc:
            return Kind::Integer;
        case FieldType::Float:
            return Kind::Float;
        case FieldType::Boolean:
            return Kind::Boolean;
        case FieldType::Date:
            return Kind::Date;
        case FieldType::Time:
            return Kind::Time;
        case FieldType::DateTime:
        case FieldType::TimeStamp:
            return Kind::DateTime;
        case FieldType::Bytes:
        case FieldType::VarBytes:
        case FieldType::Blob:
            return Kind::Binary;
        case FieldType::Guid:
            return Kind::Guid;
        case FieldType::Unknown:
            return Kind::Text;
        default:
            return Kind::Decimal;
    }
}

bool numeric(Kind kind) {
    return kind == Kind::Integer || kind == Kind::Decimal || kind == Kind::Float;
}
bool temporal(Kind kind) {
    return kind == Kind::Date || kind == Kind::DateTime || kind == Kind::Time;
}

// The kind both sides' values are compared as.
Kind commonKind(Kind source, Kind target) {
    if (source == target)
        return source;
    // Boolean meets a number as Boolean, so 1 and true agree; Boolean beside text, a date, bytes
    // or a GUID falls to Text.
    if (source == Kind::Boolean || target == Kind::Boolean)
        return (source == Kind::Boolean || numeric(source)) &&
                       (target == Kind::Boolean || numeric(target))
                   ? Kind::Boolean
                   : Kind::Text;
    // Integer with Decimal gives Decimal; Float on either side gives Float.
    if (numeric(source) && numeric(target))
        return source == Kind::Float || target == Kind::Float ? Kind::Float : Kind::Decimal;
    // Date with DateTime compares as DateTime; a Time on either side makes both Time.
    if (temporal(source) && temporal(target))
        return source == Kind::Time || target == Kind::Time ? Kind::Time : Kind::DateTime;
    if (source == Kind::Binary || target == Kind::Binary)
        return Kind::Binary;
    // Guid against text compares as Guid, lowercased on both sides. Past this, one side is Text:
    // source Integer with target Text gives Decimal, source Text with target Float gives Decimal,
    // and source Date with target Text keeps Date.
    if (source == Kind::Guid || target == Kind::Guid)
        return Kind::Guid;
    // Text on one side: the other's value as text (SQLite keeps what it is given).
    return numeric(source)    ? target == Kind::Text ? Kind::Decimal : source
           : numeric(target)  ? Kind::Decimal
           : temporal(source) ? source
                              : target;
}

// "-0012.500" -> "-12.5"; other texts as they are.
std::string plainDecimal(std::string_view text) {
    std::string sign;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        // A plus sign is dropped, so "+5" and "5" agree.
        sign = text[0] == '-' ? "-" : "";
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    std::string whole(text.substr(0, point));
    std::string fraction(point == std::string_view::npos ? "" : text.substr(point + 1));
    const auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Anything but digits around one point, such as "1e5", "12a" or an empty text, gives an empty
    // result, which fromText takes as the cue to read the value as a double instead.
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction))
        return {};
    // Leading zeros go ("0012" to "12") and trailing fraction zeros go ("500" to "5"); an all-zero
    // whole part is left empty and is restored to "0" next.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole.empty())
        whole = "0";
    // So "-0.00" gives "0": a zero loses its sign and matches a plain 0.
    if (whole == "0" && fraction.empty())
        sign.clear();
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string shortestDouble(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Text that strtod cannot start on comes back unchanged.
    if (end == copy.c_str())
        return copy;
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    // value == 0 turns -0.0 into 0.0. to_chars without a precision writes the shortest text that
    // reads back as the same double, so "1.50", "1.5e0" and "1.5" all give "1.5".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0 ? 0.0 : value);
    return std::string(buffer, result.ptr);
}

// "2024-03-05 10:00:00.000000", or for a time of day "10:00:00.000000": fixed widths, so that
// the texts order as the values do.
std::string dateText(const DateTime& d, Kind kind) {
    std::string out;
    out.reserve(26);
    // Writes at least width digits, zero-padded on the left, with a minus in front of a negative
    // value: month 3 at width 2 gives "03", and a year of 12345 keeps all five digits.
    const auto digits = [&out](int value, int width) {
        if (value < 0) {
            out += '-';
            value = -value;
        }
        char buffer[12];
        int n = 0;
        for (; n < width || value > 0; value /= 10)
            buffer[n++] = static_cast<char>('0' + value % 10);
        while (n > 0)
            out += buffer[--n];
    };
    // Date and DateTime both carry the time of day, so a date without one is written as
    // "2024-03-05 00:00:00.000000".
    if (kind != Kind::Time) {
        digits(d.Year, 4);
        out += '-';
        digits(d.Month, 2);
        out += '-';
        digits(d.Day, 2);
        out += ' ';
    }
    digits(d.Hour, 2);
    out += ':';
    digits(d.Minute, 2);
    out += ':';
    digits(d.Second, 2);
    out += '.';
    digits(d.Microsecond, 6);
    return out;
}

// A date, a date and time or a time of day written as text ("2024-03-05 10:00:00.5").
std::optional<DateTime> parseDate(std::string_view text, Kind kind) {
    DateTime d;
    const std::string copy(text);
    char fraction[16] = {};
    if (kind == Kind::Time) {
        d = DateTime{};
        // Hours, minutes and seconds must all be read; the fraction is optional.
        if (std::sscanf(copy.c_str(), "%d:%d:%d.%15[0-9]", &d.Hour, &d.Minute, &d.Second,
                        fraction) < 3)
            return std::nullopt;
    } else {
        d.Hour = d.Minute = d.Second = 0;
        // The separator between date and time may be spaces or a T and is not counted, so read is
        // 3 for a bare date and up to 7 with a fraction; fewer than 3 is not a date.
        const int read = std::sscanf(copy.c_str(), "%d-%d-%d%*[ T]%d:%d:%d.%15[0-9]", &d.Year,
                                     &d.Month, &d.Day, &d.Hour, &d.Minute, &d.Second, fraction);
        if (read < 3)
            return std::nullopt;
    }
    // The fraction's digits are padded or cut to six: ".5" gives 500000 microseconds and
    // ".1234567" gives 123456.
    std::string micro(fraction);
    micro.resize(6, '0');
    d.Microsecond = std::atoi(micro.c_str());
    return d;
}

// Two lowercase hex digits per byte, high half first: the bytes 0x0A 0xFF give "0aff".
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// A value given as text, as the kind compares it.
std::string fromText(std::string_view text, Kind kind) {
    switch (kind) {
        case Kind::Integer:
        case Kind::Decimal: {
            // plainDecimal keeps every digit of decimals longer than a double holds; exponent
            // forms such as "1e3" fall back to shortestDouble, giving "1000".
            const std::string plain = plainDecimal(text);
            return plain.empty() ? shortestDouble(text) : plain;
        }
        case Kind::Float:
            return shortestDouble(text);
        case Kind::Boolean: {
            // Trimmed and lowercased first, so " TRUE" and "t" both give "1", and -1 is taken as
            // true; a text not listed stays as it is.
            const std::string lower = LowerAZ(TrimControl(text));
            if (lower == "1" || lower == "-1" || lower == "true" || lower == "t" || lower == "y")
                return "1";
            if (lower == "0" || lower == "false" || lower == "f" || lower == "n")
                return "0";
            return std::string(text);
        }
        case Kind::Date:
        case Kind::DateTime:
        case Kind::Time: {
            const auto date = parseDate(text, kind);
            return date ? dateText(*date, kind) : std::string(text);
        }
        case Kind::Guid:
            // GUIDs compare without regard to letter case.
            return LowerAZ(text);
        case Kind::Binary:
        case Kind::Text:
            break;
    }
    return std::string(text);
}

Value readValue(const db::IRow& row, int index, Kind kind) {
    if (row.IsNull(index))
        return std::nullopt;
    // Bytes compare as their hex text, which also shows a difference readably.
    if (kind == Kind::Binary)
        return hex(row.AsText(index));
    // Where the row's stored kind is AsColumn, the date is read as a DateTime and written in
    // dateText's fixed form; any other temporal value goes through fromText.
    if (temporal(kind) && row.StoredKindOf(index) == db::StoredKind::AsColumn) {
        try {
            return dateText(row.AsDateTime(index), kind);
        } catch (const db::DatabaseError&) {
            // Not a calendar date (PostgreSQL's infinity): its text.
        }
    }
    return fromText(row.AsText(index), kind);
}

std::string shown(const Value& value) {
    return value ? *value : "NULL";
}

// Keys compare as the databases order them: numbers by value, everything else by its bytes;
// NULL first.
int compareValues(const Value& a, const Value& b, Kind kind) {
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    if (*a == *b)
        return 0;
    // Equal texts have already returned 0; numbers and booleans are compared as long doubles, so
    // "10" comes after "9", where a byte comparison would put "10" first.
    if (numeric(kind) || kind == Kind::Boolean) {
        const long double x = std::strtold(a->c_str(), nullptr);
        const long double y = std::strtold(b->c_str(), nullptr);
        if (x != y)
            return x < y ? -1 : 1;
        return 0;
    }
    // Everything else, dates included, goes by bytes, which dateText's fixed widths keep in time
    // order.
    const int order = a->compare(*b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// One side's rows in key order: a query, or for MySQL and MariaDB (whose driver holds a whole
// result) pages of a single integer key, so that a side of any size costs one page.
class RowStream {
public:
    // Only MySQL gets pages, and only where TKeyPages::For gives some. Any other engine, including
    // the SQLite that compare passes to turn paging off, runs one query with the given ORDER BY.
    RowStream(db::IConnection& connection, DatabaseEngine engine, const TZTTable& table,
              const ColumnLists& lists, const std::string& orderBy) {
        if (engine == DatabaseEngine::MySQL)
            m_pages = TKeyPages::For(connection, table, lists);
        if (m_pages) {
            m_query = m_pages->OpenNext();
            // Rows of a page are read through a TLeadingColumns over the page's query, with the
            // columns TKeyPages names.
            m_row = std::make_unique<TLeadingColumns>(*m_query, m_pages->Columns());
        } else {
            m_query = connection.CreateQuery();
            m_query->SetSQL(lists.SelectText + orderBy);
            m_query->Open();
        }
    }
    // Closes whichever query is open, a page's or the single one.
    ~RowStream() {
        if (m_query)
            m_query->Close();
    }
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    bool Eof() {
        // An exhausted page is replaced by the next until one has rows or the pages report no
        // more, so Eof is true only at the end of the whole table.
        while (m_pages && m_query->Eof() && m_pages->MayHaveMore()) {
            m_query->Close();
            m_query = m_pages->OpenNext();
            m_row = std::make_unique<TLeadingColumns>(*m_query, m_pages->Columns());
        }
        return m_query->Eof();
    }
    const db::IRow& Row() const {
        if (m_row)
            return *m_row;
        return *m_query;
    }
    void Next() {
        // The current row is handed to the pages before the query moves past it, while it can
        // still be read.
        if (m_pages)
            m_pages->Passed(*m_query);
        m_query->Next();
    }

private:
    std::unique_ptr<TKeyPages> m_pages;
    std::unique_ptr<db::IQuery> m_query;
    std::unique_ptr<TLeadingColumns> m_row;
};

// Checks one table per run call; m_columns and m_keys are rebuilt by each compare, so one verifier
// serves every table in turn.
class TableVerifier {
public:
    TableVerifier(db::IConnection& source, db::IConnection& target, const TConnInfo& info,
                  const MiscOptions& misc, TMasker* masker, const VerifyOptions& options)
        : m_source(source),
          m_target(target),
          m_info(info),
          m_misc(misc),
          m_masker(masker),
          m_options(options),
          m_targetEngine(GetConnectionEngine(target.ConnectionString())) {}

    TableVerdict run(TZTTable& table, const std::string& where) {
        TableVerdict verdict;
        verdict.Table = table.TableName;
        // Extra rows are counted only when the source is read whole: with a subset filter, the
        // target, which is read without one, holds rows the filter left out.
        verdict.ExtraCounted = where.empty();
        // A database or other error ends this table's check with its message in Error, and
        // VerifyCopy goes on to the next table.
        try {
            compare(table, where, verdict);
        } catch (const db::DatabaseError& error) {
            verdict.Error = error.what();
        } catch (const std::exception& error) {
            verdict.Error = error.what();
        }
        return verdict;
    }

private:
    // One exported column: the kinds each side's driver reports, the kind they are compared as,
    // the mask named for it, and whether the source type is SmallInt or Word, which MaskInteger is
    // told.
    struct Column {
        const TZTField* Field = nullptr;
        Kind SourceKind = Kind::Text;
        Kind TargetKind = Kind::Text;
        Kind Compare = Kind::Text;
        std::optional<MaskMethod> Mask;
        bool SmallInteger = false;
    };

    // The ORDER BY of one side: the key columns, text in the order of its bytes.
    std::string orderBy(const std::vector<size_t>& keys, DatabaseEngine engine,
                        const std::optional<db::TableDetails>& details, bool nullsFirst) const {
        std::string order;
        for (const size_t k : keys) {
            const std::string& name = m_columns[k].Field->FieldName;
            std::string term = QuoteName(name, engine);
            const db::ColumnDetails* column =
                details ? details->FindColumn(QuoteName(name, engine), engine) : nullptr;
            // Text key columns sort by bytes on each engine whose details could be read, matching
            // compareValues; without details, no collation is added.
            if (column && column->Class == db::ValueClass::Text) {
                if (engine == DatabaseEngine::PostgreSQL)
                    term += " COLLATE \"C\"";
                else if (engine == DatabaseEngine::MySQL)
                    term = "BINARY " + term;
                else if (engine == DatabaseEngine::SQLite)
                    term += " COLLATE BINARY";
            }
            // NULLs must come first, as compareValues puts them, and only PostgreSQL is told,
            // since it sorts them last by default. This is asked only without a primary key, when
            // every column is part of the key and may be NULL.
            if (nullsFirst && engine == DatabaseEngine::PostgreSQL)
                term += " NULLS FIRST";
            order += (order.empty() ? " ORDER BY " : ", ") + term;
        }
        return order;
    }

    static std::optional<db::TableDetails> detailsOf(db::IConnection& connection,
                                                     DatabaseEngine engine,
                                                     const std::string& name) {
        // Nothing where the engine's details cannot be read, in which case orderBy adds no
        // collation.
        if (!db::CanReadTableDetails(engine))
            return std::nullopt;
        return db::ReadTableDetails(connection, engine, QuoteName(name, engine));
    }

    void compare(TZTTable& table, const std::string& where, TableVerdict& verdict) {
        // Fields are loaded from the source catalog when the schema holds none for the table, so
        // the columns match what the export writes.
        if (table.FieldCount() == 0) {
            PrimaryKeyList keys;
            db::LoadTableFields(m_source, table, m_info, keys, {true, {}});
        }
        m_columns.clear();
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TZTField* field = table.GetField(i);
            if (!field->Export)
                continue;
            Column column;
            column.Field = field;
            // Names match by SameName, and the last matching mask wins.
            for (const auto& [name, method] : table.FieldMasks) {
                if (SameName(name, field->FieldName))
                    column.Mask = MaskMethodNamed(method);
            }
            m_columns.push_back(column);
        }
        std::vector<size_t> keys;
        bool maskedKey = false;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i].Field->PrimaryKey) {
                keys.push_back(i);
                maskedKey = maskedKey || m_columns[i].Mask.has_value();
            }
        }
        verdict.ByKey = !keys.empty();
        // Without a primary key, every column is part of the key, so rows match only when all
        // values agree and differing stays 0; a changed row counts once as missing and once as
        // only in the target.
        if (keys.empty()) {
            for (size_t i = 0; i < m_columns.size(); ++i)
                keys.push_back(i);
        }
        m_keys = keys;

        const DatabaseEngine sourceEngine = m_info.SourceEngine;
        // The source side uses the export's own column list and row filter; the target side
        // selects the same exported columns by name, in the same order, from the whole table.
        ColumnLists lists = BuildColumnLists(table, m_info);
        ChooseRows(lists, where);
        const auto sourceDetails = detailsOf(m_source, sourceEngine, table.TableName);
        const auto targetDetails = detailsOf(m_target, m_targetEngine, table.TableName);
        std::string targetColumns;
        for (const Column& column : m_columns)
            targetColumns += (targetColumns.empty() ? "" : ", ") +
                             QuoteName(column.Field->FieldName, m_targetEngine);
        ColumnLists targetLists;
        targetLists.SelectColumns = targetColumns;
        targetLists.SourceTable = QuoteName(table.TableName, m_targetEngine);
        ChooseRows(targetLists, {});
        // Pages go by the key's own order, which a masked key does not keep.
        const bool paged = !maskedKey && verdict.ByKey;
        // Passing SQLite as the engine keeps a stream from paging; both sides are ordered on the
        // same key columns, so the merges can walk them together.
        RowStream from(m_source, paged ? sourceEngine : DatabaseEngine::SQLite, table, lists,
                       orderBy(keys, sourceEngine, sourceDetails, !verdict.ByKey));
        RowStream to(m_target, paged ? m_targetEngine : DatabaseEngine::SQLite, table, targetLists,
                     orderBy(keys, m_targetEngine, targetDetails, !verdict.ByKey));
        // Kinds come from the opened queries, so column i must be field i on both sides; each
        // pair's common kind decides how both values are normalised and compared.
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const int index = static_cast<int>(i);
            Column& column = m_columns[i];
            column.SourceKind = kindOf(from.Row(), index);
            column.TargetKind = kindOf(to.Row(), index);
            column.Compare = commonKind(column.SourceKind, column.TargetKind);
            const FieldType type = from.Row().FieldTypeOf(index);
            column.SmallInteger = type == FieldType::SmallInt || type == FieldType::Word;
        }
        if (maskedKey)
            mergeHeld(from, to, verdict);
        else
            merge(from, to, verdict);
    }

    // The value the run writes for the source row's column, as compared.
    Value expected(const db::IRow& row, size_t i) const {
        const Column& column = m_columns[i];
        const TZTField& field = *column.Field;
        const int index = static_cast<int>(i);
        // The checks run in a fixed order: a cleared field, a replacement value, NULL, a mask,
        // then trimming, and the first that applies decides. A cleared field is NULL where
        // nullable, otherwise an empty text or zero; other kinds, such as dates, are expected as
        // NULL.
        if (field.ClearValue) {
            if (field.Nullable)
                return std::nullopt;
            switch (column.SourceKind) {
                case Kind::Text:
                    return std::string();
                case Kind::Integer:
                case Kind::Decimal:
                case Kind::Float:
                case Kind::Boolean:
                    return fromText("0", column.Compare);
                default:
                    return std::nullopt;
            }
        }
        // A replacement is expected even where the source is NULL, since it is checked before the
        // NULL test.
        if (!IsBlank(field.ReplacementValue))
            return fromText(field.ReplacementValue, column.Compare);
        if (row.IsNull(index))
            return std::nullopt;
        if (column.Mask && m_masker) {
            // ShiftDate works on the date value through the masker, not on its text.
            if (*column.Mask == MaskMethod::ShiftDate) {
                const DateTime value = m_masker->ShiftDate(row.AsDateTime(index));
                return dateText(value, column.Compare);
            }
            const std::string_view text = row.AsText(index);
            // A numeric source whose text is plain digits is masked as an integer; other numbers
            // and all text go to MaskText, trimmed first when TrimTextEnds is set.
            const bool integer = numeric(column.SourceKind) && !plainDecimal(text).empty();
            return fromText(integer
                                ? m_masker->MaskInteger(*column.Mask, text, column.SmallInteger)
                                : m_masker->MaskText(
                                      *column.Mask, m_misc.TrimTextEnds ? TrimControl(text) : text),
                            column.Compare);
        }
        // Trimming applies only to text columns without a mask.
        if (m_misc.TrimTextEnds && column.SourceKind == Kind::Text)
            return fromText(TrimControl(row.AsText(index)), column.Compare);
        return readValue(row, index, column.Compare);
    }

    Row sourceRow(const db::IRow& row) const {
        Row values(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i)
            values[i] = expected(row, i);
        return values;
    }

    // Target values are taken as read, only normalised to each column's compare kind.
    Row targetRow(const db::IRow& row) const {
        Row values(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i)
            values[i] = readValue(row, static_cast<int>(i), m_columns[i].Compare);
        return values;
    }

    // Key columns are compared in key order, and the first unequal one decides, as the ORDER BY
    // sorts them.
    int compareKeys(const Row& a, const Row& b) const {
        for (const size_t k : m_keys) {
            if (const int order = compareValues(a[k], b[k], m_columns[k].Compare))
                return order;
        }
        return 0;
    }

    // For example "id=5, code=NULL"; these texts are what the report lists.
    std::string keyText(const Row& row) const {
        std::string text;
        for (const size_t k : m_keys)
            text +=
                (text.empty() ? "" : ", ") + m_columns[k].Field->FieldName + "=" + shown(row[k]);
        return text;
    }

    void missing(const Row& row, TableVerdict& verdict) const {
        ++verdict.Missing;
        // Every missing row is counted, but only the first options.Keys keys are kept for the
        // report; extra rows and differences are capped the same way.
        if (static_cast<int>(verdict.MissingKeys.size()) < m_options.Keys)
            verdict.MissingKeys.push_back(keyText(row));
    }

    void extra(const Row& row, TableVerdict& verdict) const {
        if (!verdict.ExtraCounted)
            return;
        ++verdict.Extra;
        if (static_cast<int>(verdict.ExtraKeys.size()) < m_options.Keys)
            verdict.ExtraKeys.push_back(keyText(row));
    }

    // A row counts once as differing, at its first differing column in column order; only that
    // column is recorded, so later differences in the same row are not shown.
    void matched(const Row& from, const Row& to, TableVerdict& verdict) const {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (compareValues(from[i], to[i], m_columns[i].Compare) == 0)
                continue;
            ++verdict.Differing;
            if (static_cast<int>(verdict.Differences.size()) < m_options.Keys)
                verdict.Differences.push_back(
                    {keyText(from), m_columns[i].Field->FieldName, shown(from[i]), shown(to[i])});
            return;
        }
    }

    // Both sides in key order, one row of each at a time.
    void merge(RowStream& source, RowStream& target, TableVerdict& verdict) {
        std::optional<Row> from;
        std::optional<Row> to;
        const auto nextSource = [&] {
            from.reset();
            if (!source.Eof()) {
                from = sourceRow(source.Row());
                ++verdict.SourceRows;
                source.Next();
            }
        };
        const auto nextTarget = [&] {
            to.reset();
            if (!target.Eof()) {
                to = targetRow(target.Row());
                ++verdict.TargetRows;
                target.Next();
            }
        };
        nextSource();
        nextTarget();
        while (from || to) {
            // A side that has ended sorts after everything. With source keys 1, 2, 4 and target
            // keys 2, 3, 4: 1 is missing, 2 matches, 3 is only in the target, 4 matches. Rows are
            // counted as they are read, so SourceRows and TargetRows cover both sides whole.
            const int order = !to ? -1 : !from ? 1 : compareKeys(*from, *to);
            if (order < 0) {
                missing(*from, verdict);
                nextSource();
            } else if (order > 0) {
                extra(*to, verdict);
                nextTarget();
            } else {
                matched(*from, *to, verdict);
                nextSource();
                nextTarget();
            }
        }
    }

    // Masked keys lose the source's order: the source's rows are held, in the order of their
    // masked keys, and the target streamed past them.
    void mergeHeld(RowStream& source, RowStream& target, TableVerdict& verdict) {
        const auto less = [this](const Row& a, const Row& b) { return compareKeys(a, b) < 0; };
        // The multimap by key keeps rows whose masked keys collide, and each held row matches at
        // most one target row; memory grows with the source table.
        std::multimap<Row, Row, decltype(less)> held(less);
        for (; !source.Eof(); source.Next()) {
            Row row = sourceRow(source.Row());
            held.emplace(row, row);
            ++verdict.SourceRows;
        }
        auto next = held.begin();
        for (; !target.Eof(); target.Next()) {
            const Row to = targetRow(target.Row());
            ++verdict.TargetRows;
            // Held rows with keys below the current target row can no longer match and are
            // missing.
            while (next != held.end() && compareKeys(next->first, to) < 0) {
                missing(next->second, verdict);
                ++next;
            }
            // An equal key matches and uses up one held row; otherwise the target row is only in
            // the target.
            if (next != held.end() && compareKeys(next->first, to) == 0) {
                matched(next->second, to, verdict);
                ++next;
            } else {
                extra(to, verdict);
            }
        }
        // Held rows left when the target ends are missing.
        for (; next != held.end(); ++next)
            missing(next->second, verdict);
    }

    db::IConnection& m_source;
    db::IConnection& m_target;
    const TConnInfo& m_info;
    const MiscOptions& m_misc;
    TMasker* m_masker;
    const VerifyOptions& m_options;
    DatabaseEngine m_targetEngine;
    std::vector<Column> m_columns;
    std::vector<size_t> m_keys;
};

// Keys are joined by "; ", with "; ..." when more were counted than kept: two kept of five gives
// "a; b; ...".
std::string joinedKeys(const std::vector<std::string>& keys, std::int64_t count) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : "; ") + key;
    if (count > static_cast<std::int64_t>(keys.size()))
        text += "; ...";
    return text;
}

// A JSON array of strings, such as ["a", "b"]; no items give [].
std::string jsonList(const std::vector<std::string>& items) {
    std::string json = "[";
    for (const std::string& item : items)
        json += (json.size() > 1 ? ", " : "") + JsonText(item);
    return json + "]";
}

}  // namespace

std::vector<TableVerdict> VerifyCopy(db::IConnection& source, db::IConnection& target,
                                     TZTDBSchema& schema, const TConnInfo& info,
                                     const MiscOptions& misc, TMasker* masker,
                                     const VerifyOptions& options) {
    TRowSubset subset;
    // Rows are limited to a subset only when SubsetNeeded says so for the schema and FollowKeys;
    // otherwise subset stays default-constructed.
    if (SubsetNeeded(schema, misc.FollowKeys)) {
        std::vector<std::string> ticked;
        subset = TRowSubset::Plan(source, info.SourceEngine, schema, misc.FollowKeys, &ticked);
    }
    TableVerifier verifier(source, target, info, misc, masker, options);
    std::vector<TableVerdict> verdicts;
    // Only exported tables get a verdict, in schema order, each checked after the previous one on
    // the same two connections.
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        TZTTable& table = *schema.GetTable(i);
        if (table.Export)
            verdicts.push_back(verifier.run(table, subset.Where(table)));
    }
    return verdicts;
}

// An error gives one line, and an equal table one line with its row count. Otherwise there is a
// head line with the counts, then the kept missing and only-in-target keys, and one line per
// recorded difference.
std::vector<std::string> VerdictLines(const TableVerdict& verdict) {
    if (!verdict.Error.empty())
        return {verdict.Table + ": not verified: " + verdict.Error};
    if (verdict.Equal())
        return {verdict.Table + ": equal (" + std::to_string(verdict.SourceRows) + " rows" +
                (verdict.ByKey ? "" : ", compared whole") + ")"};
    std::vector<std::string> lines;
    std::string head = verdict.Table + ": " + std::to_string(verdict.SourceRows) +
                       " source rows, " + std::to_string(verdict.TargetRows) +
                       " target rows: " + std::to_string(verdict.Missing) +
                       " missing in the target";
    // The only-in-target count is left out when it was not counted, and differing when rows were
    // compared whole, since it cannot be other than 0 then.
    if (verdict.ExtraCounted)
        head += ", " + std::to_string(verdict.Extra) + " only in the target";
    if (verdict.ByKey)
        head += ", " + std::to_string(verdict.Differing) + " differing";
    lines.push_back(head);
    if (verdict.Missing > 0)
        lines.push_back("  missing: " + joinedKeys(verdict.MissingKeys, verdict.Missing));
    if (verdict.Extra > 0)
        lines.push_back("  only in the target: " + joinedKeys(verdict.ExtraKeys, verdict.Extra));
    for (const RowDifference& difference : verdict.Differences)
        lines.push_back("  differing: " + difference.Key + ": " + difference.Column + " is " +
                        difference.Source + " in the source, " + difference.Target +
                        " in the target");
    return lines;
}

// Only non-zero counts appear: 2 missing and 1 differing give "2 missing, 1 differing".
std::string VerdictWords(const TableVerdict& verdict) {
    if (!verdict.Error.empty())
        return "not verified";
    if (verdict.Equal())
        return "equal";
    std::string words;
    const auto add = [&words](std::int64_t count, const char* what) {
        if (count > 0)
            words += (words.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(verdict.Missing, "missing");
    add(verdict.Extra, "only in the target");
    add(verdict.Differing, "differing");
    return words;
}

// onlyInTarget is null when extra rows were not counted, and error is null when there is none; the
// key lists and differences hold only the kept entries.
std::string VerdictJson(const TableVerdict& verdict) {
    std::string differences = "[";
    for (const RowDifference& d : verdict.Differences)
        differences += (differences.size() > 1 ? ", " : "") + std::string("{\"key\": ") +
                       JsonText(d.Key) + ", \"column\": " + JsonText(d.Column) +
                       ", \"source\": " + JsonText(d.Source) +
                       ", \"target\": " + JsonText(d.Target) + "}";
    differences += "]";
    return "{\"table\": " + JsonText(verdict.Table) +
           ", \"equal\": " + (verdict.Equal() ? "true" : "false") +
           ", \"sourceRows\": " + std::to_string(verdict.SourceRows) +
           ", \"targetRows\": " + std::to_string(verdict.TargetRows) +
           ", \"missing\": " + std::to_string(verdict.Missing) + ", \"onlyInTarget\": " +
           (verdict.ExtraCounted ? std::to_string(verdict.Extra) : "null") +
           ", \"differing\": " + std::to_string(verdict.Differing) +
           ", \"missingKeys\": " + jsonList(verdict.MissingKeys) +
           ", \"onlyInTargetKeys\": " + jsonList(verdict.ExtraKeys) +
           ", \"differences\": " + differences +
           ", \"error\": " + (verdict.Error.empty() ? "null" : JsonText(verdict.Error)) + "}";
}

}  // namespace vorlanex
