#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "export/Masking.h"
#include "export/SqlDialect.h"
#include "model/DatabaseEngine.h"
#include "model/DateTime.h"
#include "model/LocaleFormats.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"
#include "model/TextHelpers.h"
#include "model/TypeCatalogue.h"

namespace vorlanex {

class TTextFileWriter;

inline constexpr std::size_t kSeparatorLength = 101;

// %s stands for the replacement text.
inline constexpr std::string_view kInvalidDateTimeMessage = "''%s'' is not a valid date and time";

// A replacement value of a date or time field that cannot be read as a date and time.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 101 hyphens.
std::string SeparatorLine();

// The destination's date-format block: four lines joined by CR LF, no line end after the last;
// empty for engines that need none.
std::string DateFormatHeader(std::uint8_t engine);

std::string DateFormatFor(std::uint8_t engine);
std::string DateTimeFormatFor(std::uint8_t engine);

// Flag 0 wraps the name in square brackets, any other flag in double quotes. Nothing inside
// the name is escaped.
void QuoteIdentifier(std::string& name, std::uint8_t bracketFlag);

// Whether a name must be quoted in the engine's statements: anything but letters, digits and _
// (a blank, a quote, a semicolon), a digit first, or a word the engine reserves.
bool NameNeedsQuotes(std::string_view name, DatabaseEngine engine) noexcept;

// The name as an engine's statements need it: unchanged where it is a plain name (PostgreSQL
// then folds it to lower case, as it always did); else as ExactName quotes it.
std::string QuoteName(std::string_view name, DatabaseEngine engine);
// The name exactly as a catalog writes it, always quoted: in backticks for MySQL, in brackets
// for Access and in double quotes for every other engine, the closing quote doubled inside it.
std::string ExactName(std::string_view name, DatabaseEngine engine);

struct ColumnLists {
    std::string SelectText;
    std::string InsertHead;
    // The parts of SelectText: its column list, its table and the table's row filter in
    // parentheses (empty where it has none).
    std::string SelectColumns;
    std::string SourceTable;
    std::string Where;
};

// The SELECT sent to the source (names quoted for SourceEngine) and the start of every INSERT
// line of the table (names quoted for DBEngine).
// Whether a row filter is one condition: no ";", no comment, its parentheses and quotes closed,
// so that it can neither end the SELECT it is put into nor add a statement of its own. The
// reason when it is not.
std::optional<std::string> RowFilterFault(std::string_view filter);

// Columns named in textColumns (as the source's catalog names them) are read as their text.
ColumnLists BuildColumnLists(const TZTTable& table, const TConnInfo& connInfo,
                             const std::vector<db::DateAsText>& textColumns = {});

// The SELECT of the lists reading the rows that pass where (a condition in parentheses), or
// every row where it is empty.
void ChooseRows(ColumnLists& lists, std::string where);

// What follows an INSERT's VALUES for rows whose key the target holds already (empty for
// ExistingRows::Fail), or why the table cannot keep or update them (Refusal, the clause empty).
// The key is the table's exported key fields. PostgreSQL and SQLite: ON CONFLICT (key) DO
// NOTHING or DO UPDATE SET each other exported column = EXCLUDED's; MySQL: ON DUPLICATE KEY
// UPDATE, a key column set to itself to keep, each other column to VALUES() to update (never
// INSERT IGNORE, which turns other errors into warnings).
struct ConflictClause {
    std::string Text;
    std::string Refusal;
};
ConflictClause BuildConflictClause(const TZTTable& table, DatabaseEngine engine,
                                   ExistingRows existing);

// How the values of a table's rows are written.
struct RowTextOptions {
    // Text values lose the characters 0 to 32 at their ends (MiscOptions::TrimTextEnds).
    bool TrimTextEnds = false;
    // Masks the fields the table's FieldMasks name; none where the table masks nothing.
    TMasker* Masker = nullptr;
};

// Writes the " VALUES (...);" part of an INSERT line for the rows of one table. What does not
// change from row to row (the field found for each column, the settings' fixed texts, how a
// column's value is written) is worked out once, at the first row.
class TRowValueText {
public:
    TRowValueText(const TZTTable& table, DatabaseEngine destination, LocaleFormats locale,
                  RowTextOptions options = {});

    // Appends to out. Throws ConversionError for a date replacement that cannot be read.
    void Append(const db::IRow& row, std::string& out);

private:
    enum class Source : std::uint8_t {
        Text,      // codes 1, 16, 23, 24
        Date,      // code 9
        DateTime,  // codes 11, 36
        Time,      // code 10
        Binary,    // codes 12, 13, 15 and columns whose values arrive as bytes
        Guid,      // code 35
        Boolean,   // code 5
        Plain,     // every other code
        Decimal,   // an exact decimal where the destination needs it quoted
    };
    enum class Setting : std::uint8_t { None, Fixed, InvalidDate };

    struct Column {
        Source From = Source::Plain;
        Setting Use = Setting::None;
        std::string Text;  // the fixed value text, or the replacement that cannot be read
        std::optional<MaskMethod> Mask;
        bool SmallInteger = false;  // of one or two bytes
    };

    void prepare(const db::IRow& row);
    void prepareReplacement(Column& column, FieldType type, const std::string& replacement);
    void appendLiteral(std::string& out, std::string_view text) const;
    void appendSqliteLiteral(std::string& out, std::string_view text) const;
    void appendStored(std::string& out, db::StoredKind kind, std::string_view text) const;
    void appendHex(std::string& out, std::string_view bytes) const;
    void appendDateLiteral(std::string& out, const DateTimePattern& pattern,
                           const DateTime& value) const;
    // shift: the date moved by the shift-date mask.
    void appendDateValue(std::string& out, Source from, const db::IRow& row, int index,
                         bool shift = false) const;
    void appendMasked(std::string& out, const Column& column, std::string_view text);

    const TZTTable& m_table;
    const SqlDialect& m_dialect;
    LocaleFormats m_locale;
    RowTextOptions m_options;
    DateTimePattern m_date;
    DateTimePattern m_dateTime;
    DateTimePattern m_time;
    std::vector<Column> m_columns;
    bool m_prepared = false;
};

// Appends "DELETE FROM <table>;" with its line end to the script file named by FileName.
// Returns false, writing nothing, when no table is given. Throws FileError when the file
// cannot be opened or written.
bool WriteDeleteStatement(const TZTTable* table, const TConnInfo& connInfo);
// The same line into a script file the run holds open.
bool WriteDeleteStatement(const TZTTable* table, const TConnInfo& connInfo,
                          TTextFileWriter& file);

// True when the line, trimmed of characters 0 to 32, starts with "--".
bool IsCommentLine(std::string_view line) noexcept;

}  // namespace vorlanex
