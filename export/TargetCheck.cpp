/*
 * Checks, before a run, whether the target can take what the export writes, and gathers the
 * findings into a CheckReport. CheckTarget takes the engines from both connections and runs a
 * Checker. The Checker first plans any subset that follows keys and reads the target catalog of
 * each exported table, creating missing tables where asked. For each table it then compares
 * columns, measures the source's values in one query, counts keys the target already holds, and
 * checks masks and foreign-key order; orphan rows and after-run statements come last. The
 * remaining functions render created tables, findings and totals as terminal lines or JSON.
 */
#include "export/TargetCheck.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "db/CatalogReader.h"
#include "db/EngineDetection.h"
#include "db/TableDetails.h"
#include "export/KeyCreation.h"
#include "export/Masking.h"
#include "export/RowSubset.h"
#include "export/RunSummary.h"
#include "export/SqlText.h"
#include "export/TableCreation.h"
#include "model/DatabaseEngine.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

using db::ColumnDetails;
using db::TableDetails;
using db::ValueClass;

// "1 table", "3 tables", "0 problems": only a count of exactly 1 takes the first form.
std::string plural(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "one|many": the first for a count of 1, the second for any other.
std::string alternative(std::string_view forms, std::int64_t count) {
    // With no bar, both substr calls give the whole text (npos + 1 wraps to 0), so that single
    // form serves every count.
    const size_t bar = forms.find('|');
    return std::string(count == 1 ? forms.substr(0, bar) : forms.substr(bar + 1));
}

bool isNumber(ValueClass type) {
    return type == ValueClass::Integer || type == ValueClass::Decimal || type == ValueClass::Float;
}

// Characters of UTF-8 text: the bytes that do not continue a character.
std::int64_t characterCount(std::string_view text) {
    std::int64_t count = 0;
    // A continuation byte has the form 10xxxxxx. "é" is C3 A9 and only C3 counts, giving 1.
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The smallest and largest value of an integer column, as SQL literals.
std::pair<std::string, std::string> integerRange(const ColumnDetails& column) {
    // A 2-byte signed type gives -32768 to 32767, and a 4-byte unsigned type gives 0 to
    // 4294967295. A width of 64 bits takes the type's own maximum, because a shift by 64 is not
    // defined.
    const int bits = column.IntegerBytes * 8;
    if (column.Unsigned) {
        const std::uint64_t high = bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
        return {"0", std::to_string(high)};
    }
    const std::int64_t high =
        bits >= 64 ? INT64_MAX : static_cast<std::int64_t>((std::int64_t{1} << (bits - 1)) - 1);
    return {std::to_string(-high - 1), std::to_string(high)};
}

// Whether every value of the source column fits the target's integer type by declaration.
bool integerFits(const ColumnDetails& from, const ColumnDetails& to) {
    // A width of 0 is unknown, so the values are measured instead.
    if (from.Class != ValueClass::Integer || from.IntegerBytes == 0)
        return false;
    // An unsigned target takes only unsigned values of no greater width.
    if (to.Unsigned)
        return from.Unsigned && from.IntegerBytes <= to.IntegerBytes;
    // An unsigned source needs a strictly wider signed target: the 4-byte unsigned maximum
    // 4294967295 exceeds the 4-byte signed maximum 2147483647.
    return from.Unsigned ? from.IntegerBytes < to.IntegerBytes
                         : from.IntegerBytes <= to.IntegerBytes;
}

// A question about a source column's values that one pass over the table answers: how many
// values fail a condition, and the extremes to name in the finding.
struct Measure {
    // Kind picks the message that measure writes. Condition goes into SUM(CASE WHEN ...), and each
    // Extremes entry is one more selected expression, read back in the same order.
    enum class What : std::uint8_t { TooLong, OutOfRange, Nulls, Odd };
    What Kind;
    std::string Field;
    const ColumnDetails* Target;
    std::string Condition;
    std::vector<std::string> Extremes;
    // Odd values: what they are, for one and for many ("is a time beyond a day|are times beyond
    // a day"), what the target does with them, the finding's kind and severity.
    std::string Are = {};
    std::string Becomes = {};
    std::string FindingKind = {};
    FindingSeverity Severity = FindingSeverity::Warning;
};

bool isDateOrTime(ValueClass type) {
    return type == ValueClass::Date || type == ValueClass::Time || type == ValueClass::DateTime;
}

// Target stays empty while the target catalog lists no such table. TargetName is what the catalog
// reader and the generated SQL receive.
struct TableCheck {
    TZTTable* Table = nullptr;
    std::string TargetName;  // as the script writes it
    std::optional<TableDetails> Target;
};

class Checker {
public:
    Checker(db::IConnection& source, db::IConnection& target, const TConnInfo& info,
            const MiscOptions& misc, const CheckOptions& options, CheckReport& report)
        : m_source(source),
          m_target(target),
          m_info(info),
          m_misc(misc),
          m_options(options),
          m_report(report),
          m_sourceEngine(info.SourceEngine),
          m_targetEngine(info.DBEngine) {}

    void run(TZTDBSchema& schema) {
        // Kept for create, which needs the whole schema to build SQLite's foreign key clauses.
        m_schema = &schema;
        if (!db::CanReadTableDetails(m_targetEngine)) {
            add(FindingSeverity::Warning, "engine", {}, {},
                "the target's catalog is not read for this engine: nothing was checked");
            return;
        }
        // Runs before the tables are gathered, so that tables the key plan ticks are checked like
        // the rest.
        followKeys(schema);
        std::vector<TableCheck> tables;
        for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
            TZTTable* table = schema.GetTable(i);
            if (!table->Export)
                continue;
            TableCheck check;
            check.Table = table;
            check.TargetName = QuoteName(table->TableName, m_targetEngine);
            check.Target = db::ReadTableDetails(m_target, m_targetEngine, check.TargetName);
            tables.push_back(std::move(check));
        }
        m_report.Tables = static_cast<int>(tables.size());
        // Missing tables are created only after every table's details have been read. Each created
        // table is read again, so the checks below see its columns.
        for (TableCheck& check : tables) {
            if (check.Target || !m_options.CreateMissingTables)
                continue;
            loadFields(*check.Table);
            if (create(check))
                check.Target = db::ReadTableDetails(m_target, m_targetEngine, check.TargetName);
        }
        for (size_t i = 0; i < tables.size(); ++i) {
            TableCheck& check = tables[i];
            if (!check.Target) {
                // A table whose creation failed, or that was only written out as a statement,
                // already has its own entry, so it gets no missing-table finding.
                if (!m_failedToCreate.count(check.Table))
                    missingTable(check);
                continue;
            }
            // create may already have loaded the fields; loadFields loads them only once.
            loadFields(*check.Table);
            // A non-empty Refusal is reported as a problem in its own words.
            const ConflictClause conflict =
                BuildConflictClause(*check.Table, m_targetEngine, m_misc.Existing);
            if (!conflict.Refusal.empty())
                add(FindingSeverity::Problem, "cannot-keep-or-update", check.Table->TableName, {},
                    conflict.Refusal);
            columns(check);
            masks(*check.Table);
            foreignKeys(tables, i);
        }
        // Orphans and after-run statements concern the whole schema, so they are checked once,
        // after the per-table checks.
        orphans(schema);
        if (m_misc.CreateKeys)
            afterRun(schema);
    }

private:
    // The indexes and foreign keys a run will add once the rows have arrived.
    void afterRun(const TZTDBSchema& schema) {
        // The source catalog is needed to know which indexes and keys to carry over.
        if (!db::CanReadTableDetails(m_sourceEngine))
            return;
        std::vector<ForeignKeyOutcome> outcomes =
            CreateIndexes(m_source, m_sourceEngine, m_target, m_targetEngine, schema, true);
        // SQLite's keys come with the tables it creates.
        if (m_targetEngine != DatabaseEngine::SQLite) {
            for (ForeignKeyOutcome& key : CreateForeignKeys(m_source, m_sourceEngine, m_target,
                                                            m_targetEngine, schema, true))
                outcomes.push_back(std::move(key));
        }
        // An outcome without a statement could not be carried and comes with a note. The others
        // are listed to run after the rows.
        for (const ForeignKeyOutcome& outcome : outcomes) {
            if (outcome.Statement.empty())
                add(FindingSeverity::Warning, "index-not-carried", outcome.Table, {},
                    outcome.Note);
            else
                m_report.AfterRun.push_back({outcome.Table, outcome.Statement, {}});
        }
    }

    void loadFields(TZTTable& table) {
        // A table that already has fields keeps them. The key list the loader fills is not used
        // here.
        if (table.FieldCount() > 0)
            return;
        PrimaryKeyList keys;
        db::LoadTableFields(m_source, table, m_info, keys);
    }

    // Creates a table the target lacks from the source catalog; false, with a finding, when
    // it cannot.
    bool create(const TableCheck& check) {
        const TZTTable& table = *check.Table;
        const auto fail = [&](const std::string& why) {
            // Marking the table stops the last pass in run from adding a missing-table finding on
            // top of this one.
            m_failedToCreate.insert(check.Table);
            add(FindingSeverity::Problem, "create-failed", table.TableName, {},
                "the target has no table " + check.TargetName +
                    ", and it could not be created: " + why);
            return false;
        };
        if (!db::CanReadTableDetails(m_sourceEngine))
            return fail("the source catalog of this engine is not read");
        const std::optional<TableDetails> source = db::ReadTableDetails(
            m_source, m_sourceEngine, QuoteName(table.TableName, m_sourceEngine));
        if (!source)
            return fail("the source has no table " + table.TableName);
        std::vector<std::string> columns;
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (table.GetField(i)->Export)
                columns.push_back(table.GetField(i)->FieldName);
        }
        // FindColumn is given names quoted for the source. If the catalog lists none of the
        // exported fields, a CREATE TABLE would have no column.
        const bool anyListed = std::any_of(columns.begin(), columns.end(), [&](const auto& name) {
            return source->FindColumn(QuoteName(name, m_sourceEngine), m_sourceEngine) != nullptr;
        });
        if (!anyListed)
            return fail("the source catalog lists none of its exported columns");
        CreationNotes notes;
        std::string statement =
            CreateTableStatement(*source, m_sourceEngine, table.TableName, columns, m_targetEngine,
                                 {m_misc.TypeRules, m_misc.CreateKeys}, &notes);
        // SQLite takes foreign keys only in CREATE TABLE; it does not check them while rows load.
        if (m_misc.CreateKeys && m_targetEngine == DatabaseEngine::SQLite) {
            // Each clause goes in before the statement's last character, so it joins the column
            // list as one more comma-separated item.
            for (const std::string& clause :
                 ForeignKeyClauses(m_source, m_sourceEngine, table, m_targetEngine, *m_schema))
                statement.insert(statement.size() - 1, ", " + clause);
        }
        CreatedTable created{table.TableName, statement, {}};
        // The types come in the statement's order. The source type is empty when the catalog
        // lookup finds nothing.
        for (const auto& [name, type] : notes.Types) {
            const ColumnDetails* column =
                source->FindColumn(QuoteName(name, m_sourceEngine), m_sourceEngine);
            created.Columns.push_back({name, column ? column->TypeName : std::string(), type});
        }
        for (const auto& [column, dropped] : notes.NotCarried)
            add(FindingSeverity::Warning, "default-not-carried", table.TableName, column,
                "the default " + dropped +
                    " does not mean the same on the target and was left out");
        // Only the statement is wanted. It is reported as created, but the return of false and the
        // mark keep the table counted as absent, so no column checks run on it.
        if (m_options.StatementsOnly) {
            m_report.Created.push_back(std::move(created));
            m_failedToCreate.insert(check.Table);
            return false;
        }
        // A statement that fails to run becomes a create-failed problem with the database's
        // message, and nothing is added to the created list.
        try {
            auto query = m_target.CreateQuery();
            query->SetSQL(statement);
            query->ExecSQL();
        } catch (const db::DatabaseError& error) {
            return fail(error.what());
        }
        m_report.Created.push_back(std::move(created));
        return true;
    }

    void add(FindingSeverity severity, std::string kind, std::string table, std::string column,
             std::string message) {
        m_report.Findings.push_back(
            {severity, std::move(kind), std::move(table), std::move(column), std::move(message)});
    }

    void missingTable(const TableCheck& check) {
        const db::ResolvedName resolved = db::ResolveName(check.TargetName, m_targetEngine);
        std::string message = "the target has no table " + check.TargetName;
        // The resolved name is shown only when it differs from both the script's name and the
        // source's name.
        if (resolved.Name != check.TargetName && resolved.Name != check.Table->TableName)
            message += " (the script's name reaches a table named " + resolved.Name + ")";
        add(FindingSeverity::Problem, std::string(kMissingTable), check.Table->TableName, {},
            message);
    }

    void columns(const TableCheck& check) {
        const TZTTable& table = *check.Table;
        const TableDetails& target = *check.Target;
        std::optional<TableDetails> source;
        if (db::CanReadTableDetails(m_sourceEngine)) {
            source = db::ReadTableDetails(m_source, m_sourceEngine,
                                          QuoteName(table.TableName, m_sourceEngine));
            if (!source) {
                add(FindingSeverity::Problem, "missing-source-table", table.TableName, {},
                    "the source has no table " + table.TableName);
            }
        }

        // These are pointers into target.Columns, so the loop below that finds unfilled columns
        // compares addresses.
        std::vector<const ColumnDetails*> given;
        std::vector<Measure> measures;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const TZTField& field = *table.GetField(i);
            if (!field.Export)
                continue;
            const ColumnDetails* from =
                source
                    ? source->FindColumn(QuoteName(field.FieldName, m_sourceEngine), m_sourceEngine)
                    : nullptr;
            // A missing source column is reported, but the target side is still checked.
            if (source && !from) {
                add(FindingSeverity::Problem, "missing-source-column", table.TableName,
                    field.FieldName, "the source table has no column " + field.FieldName);
            }
            const std::string targetName = QuoteName(field.FieldName, m_targetEngine);
            const ColumnDetails* to = target.FindColumn(targetName, m_targetEngine);
            if (!to) {
                add(FindingSeverity::Problem, "missing-column", table.TableName, field.FieldName,
                    "the target table " + target.Name + " has no column " + targetName);
                continue;
            }
            given.push_back(to);
            // A generated column takes no value, so no fit checks follow for it.
            if (to->Generated) {
                add(FindingSeverity::Problem, "generated-column", table.TableName, field.FieldName,
                    "the target computes " + to->Name + " itself and refuses a value for it");
                continue;
            }
            valueFits(table, field, from, *to, target.SizesEnforced, measures);
        }
        // Target columns the export does not fill are flagged when they are NOT NULL, have no
        // default and are not generated.
        for (const ColumnDetails& column : target.Columns) {
            const bool isGiven = std::find(given.begin(), given.end(), &column) != given.end();
            if (!isGiven && column.NotNull && !column.HasDefault && !column.Generated) {
                add(FindingSeverity::Problem, "not-null-without-value", table.TableName,
                    column.Name,
                    "the target column " + column.Name +
                        " is NOT NULL without a default, and the export gives it no value");
            }
        }
        // Measuring needs the source table; without it, only the findings from the declarations
        // stand.
        if (source)
            measure(table, measures);
        // Rows whose key the target holds fail only where they are not kept or updated.
        if (source && !m_misc.DeleteRecs && m_options.CountExistingKeys &&
            m_misc.Existing == ExistingRows::Fail)
            existingKeys(check);
    }

    // What can be told from the declarations, and the questions for the source's values.
    void valueFits(const TZTTable& table, const TZTField& field, const ColumnDetails* from,
                   const ColumnDetails& to, bool sizesEnforced, std::vector<Measure>& measures) {
        // A blanked field sends NULL, so the length, range and value checks do not apply to it.
        if (field.ClearValue) {
            if (field.Nullable && to.NotNull) {
                add(FindingSeverity::Problem, "null-into-not-null", table.TableName,
                    field.FieldName,
                    "the export blanks " + field.FieldName + " to NULL, and the target column " +
                        to.Name + " is NOT NULL");
            }
            return;
        }
        if (!IsBlank(field.ReplacementValue)) {
            // Counted in characters after TrimControl, and compared only against a text target
            // whose sizes are enforced.
            const std::int64_t length = characterCount(TrimControl(field.ReplacementValue));
            if (sizesEnforced && to.Class == ValueClass::Text && to.Length && length > *to.Length) {
                add(FindingSeverity::Problem, "too-long", table.TableName, field.FieldName,
                    "the replacement value has " + plural(length, "character", "characters") +
                        ", more than the target column's " + std::to_string(*to.Length));
            }
            return;
        }
        // Without the source column, nothing is known of the values to send.
        if (!from)
            return;
        const std::string column = QuoteName(field.FieldName, m_sourceEngine);
        // Counting is needed only for a nullable source going into a NOT NULL target. The Nulls
        // measure has no extremes.
        if (to.NotNull && !from->NotNull) {
            measures.push_back(
                {Measure::What::Nulls, field.FieldName, &to, column + " IS NULL", {}});
        }
        // Odd values are looked for before the size check, so they are measured even where the
        // target does not enforce sizes.
        oddValues(field, *from, to, column, measures);
        if (!sizesEnforced)
            return;
        // Text going into a numeric target gets a warning without any measuring.
        if (from->Class == ValueClass::Text && isNumber(to.Class)) {
            add(FindingSeverity::Warning, "text-into-number", table.TableName, field.FieldName,
                "text goes into the numeric column " + to.Name + " (" + to.TypeName + ")");
            return;
        }
        if (to.Class == ValueClass::Text && to.Length && from->Class == ValueClass::Text) {
            // A source that declares no length, or one that does not enforce it, is measured.
            if (from->Length && *from->Length <= *to.Length && m_sourceEnforcesSizes)
                return;
            // The MAX of the length names the longest value in the finding.
            const std::string length = lengthOf(column);
            measures.push_back({Measure::What::TooLong,
                                field.FieldName,
                                &to,
                                length + " > " + std::to_string(*to.Length),
                                {"MAX(" + length + ")"}});
            return;
        }
        if (!isNumber(from->Class))
            return;
        // For integer targets of known width, the values are skipped only when the source's
        // declaration alone shows that they fit.
        if (to.Class == ValueClass::Integer && to.IntegerBytes > 0) {
            if (m_sourceEnforcesSizes && integerFits(*from, to))
                return;
            const auto [low, high] = integerRange(to);
            measures.push_back({Measure::What::OutOfRange,
                                field.FieldName,
                                &to,
                                column + " < " + low + " OR " + column + " > " + high,
                                {"MIN(" + column + ")", "MAX(" + column + ")"}});
        } else if (to.Class == ValueClass::Decimal && to.Precision && to.Scale) {
            // These are the digits before the point. DECIMAL(10, 2) allows 8, so the limit is
            // 100000000, and a value at or beyond plus or minus that limit does not fit.
            const int digits = *to.Precision - *to.Scale;
            if (m_sourceEnforcesSizes && from->Class == ValueClass::Decimal && from->Precision &&
                from->Scale && *from->Precision - *from->Scale <= digits)
                return;
            const std::string limit = "1" + std::string(static_cast<size_t>(digits), '0');
            measures.push_back({Measure::What::OutOfRange,
                                field.FieldName,
                                &to,
                                column + " <= -" + limit + " OR " + column + " >= " + limit,
                                {"MIN(" + column + ")", "MAX(" + column + ")"}});
        }
    }

    // Values whose kind the target cannot keep: times beyond a day, dates that are no calendar
    // dates, infinities, NaN, integers beyond 64 bits and digits a decimal rounds away. SQLite
    // keeps them as text (a warning); a typed column refuses them (a problem) or rounds them (a
    // warning).
    void oddValues(const TZTField& field, const ColumnDetails& from, const ColumnDetails& to,
                   const std::string& column, std::vector<Measure>& measures) const {
        const bool intoSqlite = m_targetEngine == DatabaseEngine::SQLite;
        const bool pg = m_sourceEngine == DatabaseEngine::PostgreSQL;
        const bool mysql = m_sourceEngine == DatabaseEngine::MySQL;
        const auto odd = [&](std::string condition, std::string are, std::string kind) {
            // A text column keeps the text exactly, as does any column but a date's elsewhere.
            const bool kept = intoSqlite || !isDateOrTime(to.Class);
            // A value is measured only where the target is SQLite and the column is not text, or
            // where a typed target has a date or time column. A number column on a typed target
            // returns here.
            if (to.Class == ValueClass::Text || (kept && !intoSqlite))
                return;
            // The MIN of the cast picks one offending value as the example. PostgreSQL casts to
            // text, and the other sources cast to CHAR.
            const std::string example =
                pg ? "CAST(" + column + " AS text)" : "CAST(" + column + " AS CHAR)";
            measures.push_back({Measure::What::Odd,
                                field.FieldName,
                                &to,
                                condition,
                                {"MIN(CASE WHEN " + condition + " THEN " + example + " END)"},
                                std::move(are),
                                kept ? "SQLite keeps their text" : "the target refuses their rows",
                                std::move(kind),
                                kept ? FindingSeverity::Warning : FindingSeverity::Problem});
        };
        // MySQL's TIME holds negative values and values past 24 hours, which a time of day cannot
        // hold.
        if (mysql && from.Class == ValueClass::Time)
            odd(column + " < '00:00:00' OR " + column + " >= '24:00:00'",
                "is a time beyond a day|are times beyond a day", "time-beyond-a-day");
        // A month or day of zero marks a stored date that is no calendar date.
        if (mysql && (from.Class == ValueClass::Date || from.Class == ValueClass::DateTime))
            odd("MONTH(" + column + ") = 0 OR DAYOFMONTH(" + column + ") = 0",
                "is a zero date|are zero dates", "zero-date");
        // PostgreSQL dates may be infinite or fall before year 1.
        if (pg && (from.Class == ValueClass::Date || from.Class == ValueClass::DateTime))
            odd("NOT isfinite(" + column + ") OR " + column + " < '0001-01-01'",
                "is an infinity or a date before Christ|are infinities or dates before Christ", "infinite-date");
        if (intoSqlite && pg && from.Class == ValueClass::Float)
            odd(column + " = 'NaN'", "is NaN|are NaN", "not-a-number");
        // An unsigned 8-byte value above the signed 64-bit maximum cannot be an SQLite integer.
        if (intoSqlite && mysql && from.Class == ValueClass::Integer && from.Unsigned &&
            from.IntegerBytes == 8)
            odd(column + " > 9223372036854775807", "is beyond 64-bit integers|are beyond 64-bit integers",
                "wide-integer");
        // PostgreSQL turns a double into its exact decimal; SQLite's and MySQL's doubles do not
        // compare exactly with their rounding, and are not measured.
        if (to.Class == ValueClass::Decimal && to.Scale && !intoSqlite &&
            (from.Class == ValueClass::Decimal || (pg && from.Class == ValueClass::Float)) &&
            (pg || mysql) &&
            !(from.Scale && *from.Scale <= *to.Scale)) {
            // Digits beyond the target's scale: the target rounds them away without a word.
            const std::string value = pg ? "CAST(" + column + " AS numeric)" : column;
            const std::string scale = std::to_string(*to.Scale);
            // A value differs from itself rounded to the target's scale only when it has further
            // digits. 1.234 at scale 2 becomes 1.23, so that value is counted.
            const std::string condition = value + " <> ROUND(" + value + ", " + scale + ")";
            measures.push_back({Measure::What::Odd,
                                field.FieldName,
                                &to,
                                condition,
                                {"MIN(CASE WHEN " + condition + " THEN " + column + " END)"},
                                "has more than " + scale + " digits after the point|have more than " + scale +
                                    " digits after the point",
                                "the target column " + to.Name + " (" + to.TypeName +
                                    ") rounds them",
                                "rounded",
                                FindingSeverity::Warning});
        }
    }

    std::string lengthOf(const std::string& column) const {
        // PostgreSQL and MySQL count characters with CHAR_LENGTH; every other engine is given
        // length().
        switch (m_sourceEngine) {
            case DatabaseEngine::PostgreSQL:
            case DatabaseEngine::MySQL:
                return "CHAR_LENGTH(" + column + ")";
            default:
                return "length(" + column + ")";
        }
    }

    // One pass over the source table answers every question about its values.
    void measure(const TZTTable& table, const std::vector<Measure>& measures) {
        if (measures.empty())
            return;
        // For a TooLong measure followed by an OutOfRange measure, the row reads count, MAX
        // length, count, MIN, MAX. Each measure takes 1 + its extremes columns.
        std::string sql = "SELECT ";
        for (size_t i = 0; i < measures.size(); ++i) {
            const Measure& question = measures[i];
            sql += (i == 0 ? "" : ", ");
            sql += "SUM(CASE WHEN " + question.Condition + " THEN 1 ELSE 0 END)";
            for (const std::string& extreme : question.Extremes)
                sql += ", " + extreme;
        }
        sql += " FROM " + QuoteName(table.TableName, m_sourceEngine);
        auto query = m_source.CreateQuery();
        query->SetSQL(sql);
        query->Open();
        // If the query returns no row, no findings are made.
        if (query->Eof())
            return;
        int index = 0;
        for (const Measure& question : measures) {
            // SUM answers with a decimal on some engines.
            const std::int64_t count =
                query->IsNull(index) ? 0 : std::atoll(std::string(query->AsText(index)).c_str());
            std::vector<std::string> extremes;
            for (size_t e = 0; e < question.Extremes.size(); ++e) {
                const int at = index + 1 + static_cast<int>(e);
                // A NULL extreme is shown as empty text in the message.
                extremes.emplace_back(query->IsNull(at) ? "" : query->AsText(at));
            }
            // The index moves past this measure's columns even when its count is 0, so the later
            // measures stay aligned.
            index += 1 + static_cast<int>(question.Extremes.size());
            if (count == 0)
                continue;
            const ColumnDetails& to = *question.Target;
            switch (question.Kind) {
                case Measure::What::TooLong:
                    add(FindingSeverity::Problem, "too-long", table.TableName, question.Field,
                        plural(count, "value is", "values are") + " longer than the " +
                            std::to_string(*to.Length) + " characters of the target column " +
                            to.Name + " (the longest has " + extremes[0] + ")");
                    break;
                case Measure::What::OutOfRange:
                    add(FindingSeverity::Problem, "out-of-range", table.TableName, question.Field,
                        plural(count, "value does", "values do") + " not fit the target column " +
                            to.Name + " (" + to.TypeName + "): the source holds " + extremes[0] +
                            " to " + extremes[1]);
                    break;
                case Measure::What::Odd:
                    add(question.Severity, question.FindingKind, table.TableName, question.Field,
                        plural(count, "value ", "values ") + alternative(question.Are, count) +
                            " (such as " + extremes[0] + "): " + question.Becomes);
                    break;
                case Measure::What::Nulls:
                    add(FindingSeverity::Problem, "null-into-not-null", table.TableName,
                        question.Field,
                        plural(count, "row has", "rows have") + " no value for " + question.Field +
                            ", and the target column " + to.Name + " is NOT NULL");
                    break;
            }
        }
        query->Close();
    }

    // Source rows whose primary key the target holds already: their INSERTs would fail. Keys
    // are compared in the layer's text form, so a target that compares text without case finds
    // a few more than are counted here.
    void existingKeys(const TableCheck& check) {
        const TableDetails& target = *check.Target;
        const TZTTable& table = *check.Table;
        // If the target has no primary key, there is nothing to compare.
        if (target.PrimaryKey.empty())
            return;
        std::string sourceColumns;
        std::string targetColumns;
        std::string keyNames;
        for (const std::string& key : target.PrimaryKey) {
            // The key name is compared exactly against the names in the target catalog.
            const ColumnDetails* keyColumn = findColumn(target, key);
            const TZTField* field = nullptr;
            // The field taken is the exported one whose name reaches the same target column,
            // compared by address.
            for (int i = 0; i < table.FieldCount() && !field && keyColumn; ++i) {
                const TZTField* candidate = table.GetField(i);
                const std::string name = QuoteName(candidate->FieldName, m_targetEngine);
                if (candidate->Export && target.FindColumn(name, m_targetEngine) == keyColumn)
                    field = candidate;
            }
            // A key the export leaves out, blanks or replaces cannot be compared.
            if (!field || field->ClearValue || !IsBlank(field->ReplacementValue))
                return;
            // The three lists are built in the key's order, so the source and target keys line up
            // column by column.
            const char* comma = sourceColumns.empty() ? "" : ", ";
            sourceColumns += comma + QuoteName(field->FieldName, m_sourceEngine);
            targetColumns += comma + QuoteName(field->FieldName, m_targetEngine);
            keyNames += comma + field->FieldName;
        }
        std::unordered_set<std::string> held;
        readKeys(m_target, "SELECT " + targetColumns + " FROM " + check.TargetName,
                 [&held](std::string key) { held.insert(std::move(key)); });
        // A target with no rows holds no keys, so the source is not read at all.
        if (held.empty())
            return;
        std::int64_t rows = 0;
        std::int64_t existing = 0;
        readKeys(m_source,
                 "SELECT " + sourceColumns + " FROM " + QuoteName(table.TableName, m_sourceEngine),
                 [&](const std::string& key) {
                     ++rows;
                     // Every source row adds to rows, and each row whose encoded key the target
                     // holds adds to existing: "3 of 10 source rows have a key".
                     existing += held.count(key) != 0;
                 });
        if (existing > 0) {
            add(FindingSeverity::Problem, "keys-exist", table.TableName, {},
                std::to_string(existing) + " of " +
                    plural(rows, "source row has", "source rows have") + " a key (" + keyNames +
                    ") that the target holds already");
        }
    }

    static const ColumnDetails* findColumn(const TableDetails& table, const std::string& name) {
        for (const ColumnDetails& column : table.Columns) {
            if (column.Name == name)
                return &column;
        }
        return nullptr;
    }

    template <typename Take>
    static void readKeys(db::IConnection& connection, std::string sql, Take take) {
        auto query = connection.CreateQuery();
        query->SetSQL(std::move(sql));
        query->Open();
        std::string key;
        for (; !query->Eof(); query->Next()) {
            key.clear();
            bool hasNull = false;
            // Each part is prefixed with its length, so ("ab", "c") gives "2:ab1:c" and ("a",
            // "bc") gives "1:a2:bc", and the two never give the same key.
            for (int i = 0; i < query->FieldCount(); ++i) {
                hasNull = hasNull || query->IsNull(i);
                const std::string_view part = query->AsText(i);
                key += std::to_string(part.size());
                key += ':';
                key += part;
            }
            // Rows with a NULL in any key column are passed on to neither set nor count.
            if (!hasNull)
                take(key);
        }
        query->Close();
    }

    // Foreign keys of the target table whose rows come later in the run or not at all.
    void foreignKeys(const std::vector<TableCheck>& tables, size_t index) {
        const TableCheck& check = tables[index];
        const TableDetails& target = *check.Target;
        // A target that does not check foreign keys as rows arrive accepts any order.
        if (!target.ForeignKeysEnforced)
            return;
        for (const db::ForeignKeyDetails& key : target.ForeignKeys) {
            std::optional<size_t> referenced;
            // The first exported table whose target details match the referenced table is the one
            // taken.
            for (size_t i = 0; i < tables.size() && !referenced; ++i) {
                if (tables[i].Target && sameTable(*tables[i].Target, key))
                    referenced = i;
            }
            // A key to its own table needs no order.
            if (referenced && *referenced == index)
                continue;
            std::string columns;
            for (const std::string& column : key.Columns)
                columns += (columns.empty() ? "" : ", ") + column;
            const std::string head =
                "the foreign key (" + columns + ") references " + key.ReferencedTable;
            // A referenced table that comes earlier in the run gets no finding; only an absent
            // table or a later one does.
            if (!referenced) {
                add(FindingSeverity::Warning, "foreign-key-not-exported", check.Table->TableName,
                    {}, head + ", which is not exported: its rows must be in the target already");
            } else if (*referenced > index) {
                add(FindingSeverity::Problem, "foreign-key-order", check.Table->TableName, {},
                    head + ", which is exported later: " + tables[*referenced].Table->TableName +
                        " must come before " + check.Table->TableName);
            }
        }
    }

    // Masks the run would refuse, and masks that give a key field values that may repeat.
    void masks(const TZTTable& table) {
        if (table.FieldMasks.empty())
            return;
        // Only the variable's presence is checked, not its value.
        if (!std::getenv(kMaskKeyVariable))
            add(FindingSeverity::Problem, "mask-key", table.TableName, {},
                std::string("the table masks fields, but ") + kMaskKeyVariable +
                    " is not set: the run would stop before reading anything");
        std::optional<TableDetails> source;
        if (db::CanReadTableDetails(m_sourceEngine))
            source = db::ReadTableDetails(m_source, m_sourceEngine,
                                          QuoteName(table.TableName, m_sourceEngine));
        for (const auto& [name, methodName] : table.FieldMasks) {
            const std::optional<MaskMethod> method = MaskMethodNamed(methodName);
            const TZTField* field = table.FindField(name);
            if (!method || !field) {
                add(FindingSeverity::Problem, "mask", table.TableName, name,
                    !method ? "the mask " + methodName + " is none of " + MaskMethodNames()
                            : "the mask " + methodName + " names no field of the table");
                continue;
            }
            const ColumnDetails* column =
                source ? source->FindColumn(QuoteName(name, m_sourceEngine), m_sourceEngine)
                       : nullptr;
            if (column) {
                const ValueClass kind = column->Class;
                const bool date = kind == ValueClass::Date || kind == ValueClass::DateTime;
                const bool textOrNumber = kind == ValueClass::Text || isNumber(kind);
                // The date-shifting mask needs a date or date-time column; every other mask needs
                // text or a number. A column the source catalog does not list is not judged.
                if (*method == MaskMethod::ShiftDate ? !date : !textOrNumber)
                    add(FindingSeverity::Problem, "mask", table.TableName, name,
                        "the mask " + methodName + " cannot be put on a column of type " +
                            column->TypeName + ": the run would stop");
            }
            // Keep-format and email are the masks that are not warned about. Any other mask on a
            // field in the field's own key or in the source's primary key gets a warning.
            const bool bijection =
                *method == MaskMethod::KeepFormat || *method == MaskMethod::Email;
            const bool key =
                field->PrimaryKey ||
                (source && std::any_of(source->PrimaryKey.begin(), source->PrimaryKey.end(),
                                       [&fieldName = name](const std::string& part) {
                                           return SameName(part, fieldName);
                                       }));
            if (!bijection && key)
                add(FindingSeverity::Warning, "mask-not-unique", table.TableName, name,
                    "the mask " + methodName +
                        " does not keep values unique, and the field is part of the key: use "
                        "keep-format");
        }
    }

    // The tables a run following the keys ticks are checked as the run will write them.
    void followKeys(TZTDBSchema& schema) {
        // Nothing is planned unless SubsetNeeded says these key options call for a subset.
        if (!SubsetNeeded(schema, m_misc.FollowKeys))
            return;
        try {
            std::vector<std::string> ticked;
            // Each line the plan writes into ticked is passed on as a warning.
            TRowSubset::Plan(m_source, m_sourceEngine, schema, m_misc.FollowKeys, &ticked);
            for (const std::string& line : ticked)
                add(FindingSeverity::Warning, "ticked-by-keys", {}, {}, line);
        } catch (const db::DatabaseError& error) {
            add(FindingSeverity::Problem, "subset", {}, {}, error.what());
        }
    }

    // Rows a filtered copy takes whose foreign keys refer to rows it leaves behind: the target
    // gets them without the rows they refer to.
    void orphans(TZTDBSchema& schema) {
        // When keys are followed, followKeys has already planned the subset, and orphans are not
        // counted.
        if (m_misc.FollowKeys)
            return;
        bool chosen = false;
        for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
            const TZTTable& table = *schema.GetTable(i);
            // A plan is made only when some exported table has a row filter or has Dependents set.
            chosen = chosen || (table.Export && (!IsBlank(table.RowFilter) || table.Dependents));
        }
        if (!chosen)
            return;
        try {
            const TRowSubset subset = TRowSubset::Plan(m_source, m_sourceEngine, schema, false);
            for (const OrphanCount& orphan : subset.CountOrphans(m_source))
                add(FindingSeverity::Warning, "orphan-rows", orphan.Table, {},
                    plural(orphan.Rows, "chosen row refers", "chosen rows refer") +
                        " through the foreign key " + orphan.Key + " to rows of " +
                        orphan.ReferencedTable +
                        " that are not copied: follow the keys to copy them too");
        } catch (const db::DatabaseError& error) {
            add(FindingSeverity::Problem, "subset", {}, {}, error.what());
        }
    }

    bool sameTable(const TableDetails& table, const db::ForeignKeyDetails& key) const {
        // On SQLite the referenced name is compared with SameName and schemas are ignored.
        // Elsewhere the name must match exactly, and so must the schema when the key names one.
        if (m_targetEngine == DatabaseEngine::SQLite)
            return SameName(table.Name, key.ReferencedTable);
        return table.Name == key.ReferencedTable &&
               (key.ReferencedSchema.empty() || table.Schema == key.ReferencedSchema);
    }

    db::IConnection& m_source;
    db::IConnection& m_target;
    const TConnInfo& m_info;
    const MiscOptions& m_misc;
    const CheckOptions& m_options;
    CheckReport& m_report;
    TZTDBSchema* m_schema = nullptr;
    // Declared before m_sourceEnforcesSizes, whose initializer reads it; members are initialized
    // in declaration order.
    DatabaseEngine m_sourceEngine;
    DatabaseEngine m_targetEngine;
    // SQLite keeps what it is given, whatever a column declares.
    bool m_sourceEnforcesSizes = m_sourceEngine != DatabaseEngine::SQLite;
    // Holds tables whose creation failed or was only written out; run reads it to skip their
    // missing-table finding.
    std::unordered_set<const TZTTable*> m_failedToCreate;
};

}  // namespace

int CheckReport::Count(FindingSeverity severity) const {
    return static_cast<int>(std::count_if(
        Findings.begin(), Findings.end(),
        [severity](const CheckFinding& finding) { return finding.Severity == severity; }));
}

CheckReport CheckTarget(db::IConnection& source, db::IConnection& target, TZTDBSchema& schema,
                        const TConnInfo& info, const MiscOptions& misc,
                        const CheckOptions& options) {
    // This is a copy, so the caller's TConnInfo keeps its own engines.
    TConnInfo engines = info;
    // A run into a database quotes its names for the target's own engine.
    engines.DBEngine = GetConnectionEngine(target.ConnectionString());
    // The source engine likewise comes from its own connection, not from the options.
    engines.SourceEngine = GetConnectionEngine(source.ConnectionString());
    CheckReport report;
    Checker(source, target, engines, misc, options, report).run(schema);
    return report;
}

std::string CreatedLine(const CreatedTable& created, bool afterRun) {
    // After-run statements come as CreatedTable entries with an empty column list.
    return (afterRun ? "after-run  " : "created  ") + created.Table + ": " + created.Statement;
}

std::string CreatedJson(const CreatedTable& created, bool afterRun) {
    return std::string(afterRun ? "{\"severity\": \"after-run\", \"kind\": \"added-after-run\""
                                : "{\"severity\": \"created\", \"kind\": \"created-table\"") +
           ", \"table\": " + JsonText(created.Table) +
           ", \"column\": null, \"message\": " + JsonText(created.Statement) + "}";
}

std::string FindingLine(const CheckFinding& finding) {
    // A finding without a table reads "warning  message", with no colon. One with a table and a
    // column reads "problem  T.c: message".
    std::string line = finding.Severity == FindingSeverity::Problem ? "problem  " : "warning  ";
    line += finding.Table;
    if (!finding.Column.empty())
        line += "." + finding.Column;
    if (!finding.Table.empty())
        line += ": ";
    return line + finding.Message;
}

std::string FindingJson(const CheckFinding& finding) {
    // An empty column becomes JSON null, and every text goes through JsonText.
    return std::string("{\"severity\": ") +
           (finding.Severity == FindingSeverity::Problem ? "\"problem\"" : "\"warning\"") +
           ", \"kind\": " + JsonText(finding.Kind) + ", \"table\": " + JsonText(finding.Table) +
           ", \"column\": " + (finding.Column.empty() ? "null" : JsonText(finding.Column)) +
           ", \"message\": " + JsonText(finding.Message) + "}";
}

std::string CheckTotalsLine(const CheckReport& report) {
    // For example, "3 tables checked, 1 created: 0 problems, 2 warnings". The created part appears
    // only when tables were created or written out as statements.
    const std::string created =
        report.Created.empty() ? "" : ", " + std::to_string(report.Created.size()) + " created";
    return plural(report.Tables, "table", "tables") + " checked" + created + ": " +
           plural(report.Count(FindingSeverity::Problem), "problem", "problems") + ", " +
           plural(report.Count(FindingSeverity::Warning), "warning", "warnings");
}

}  // namespace vorlanex
