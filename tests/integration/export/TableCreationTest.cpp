// Tables the check creates, type by type: each column type of each engine, copied into a table
// made for it in each other engine, takes its value back equal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ExportTestSupport.h"
#include "model/NameCompare.h"

namespace vorlanex::testing {
namespace {

// How a value is compared once it has come back.
enum class Same { Exact, Number, Float4, Float8, Boolean, Text, DateTime, Guid };

// One column of the test table: its name, the type spelled in the source's CREATE TABLE, a value
// for row 1, and the rule that `canonical` applies to both sides' values.
struct TypeCase {
    // The name goes unquoted into the source's CREATE TABLE and into the SELECT list on both
    // sides, so it has to be an identifier that every engine accepts as written.
    const char* Column;
    // Used only to create the source table; the target's column type comes from the table the
    // check creates.
    const char* Declared;
    // The value as the source engine's own SQL literal.
    const char* Literal;
    Same Compare;
};

// A column of each type the engine's users declare, with a value that tells when something is
// lost: the widest integers, digits past a double's, a fraction of a second, text beyond ASCII,
// bytes that are not text.
const std::vector<TypeCase>& casesOf(Engine engine) {
    // These static lists are built once, on first call, so the references handed out stay valid
    // for the whole test program.
    static const std::vector<TypeCase> sqlite = {
        {"c_integer", "INTEGER", "9223372036854775807", Same::Number},
        {"c_smallint", "SMALLINT", "-32768", Same::Number},
        {"c_numeric", "NUMERIC(10,2)", "12345678.91", Same::Number},
        {"c_real", "REAL", "0.1", Same::Float8},
        {"c_double", "DOUBLE", "-2.5e-300", Same::Float8},
        {"c_boolean", "BOOLEAN", "1", Same::Boolean},
        {"c_varchar", "VARCHAR(30)", "'Grüße, 東京'", Same::Text},
        {"c_nvarchar", "NVARCHAR(40)", "'Ærøskøbing'", Same::Text},
        {"c_char", "CHAR(5)", "'ab'", Same::Text},
        {"c_text", "TEXT", "'a long text with a '' quote and a \\ backslash'", Same::Text},
        {"c_blob", "BLOB", "X'00FF10'", Same::Exact},
        {"c_date", "DATE", "'2024-02-29'", Same::DateTime},
        {"c_datetime", "DATETIME", "'2024-02-29 13:14:15.123456'", Same::DateTime},
    };
    static const std::vector<TypeCase> postgres = {
        {"c_smallint", "SMALLINT", "-32768", Same::Number},
        {"c_integer", "INTEGER", "2147483647", Same::Number},
        {"c_bigint", "BIGINT", "-9223372036854775808", Same::Number},
        {"c_numeric", "NUMERIC(20,6)", "12345678901234.123456", Same::Number},
        {"c_numeric_any", "NUMERIC", "1234567890.0123456789", Same::Number},
        {"c_real", "REAL", "1.5", Same::Float4},
        {"c_double", "DOUBLE PRECISION", "0.1", Same::Float8},
        {"c_boolean", "BOOLEAN", "TRUE", Same::Boolean},
        {"c_varchar", "VARCHAR(30)", "'Grüße, 東京'", Same::Text},
        {"c_char", "CHAR(5)", "'ab'", Same::Text},
        {"c_text", "TEXT", "'a long text with a '' quote and a \\ backslash'", Same::Text},
        {"c_bytea", "BYTEA", "'\\x00ff10'::bytea", Same::Exact},
        {"c_date", "DATE", "'2024-02-29'", Same::DateTime},
        {"c_time", "TIME(3)", "'13:14:15.123'", Same::DateTime},
        {"c_timetz", "TIME(3) WITH TIME ZONE", "'13:14:15.123+02'", Same::Text},
        {"c_timestamp", "TIMESTAMP(6)", "'2024-02-29 13:14:15.123456'", Same::DateTime},
        {"c_uuid", "UUID", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", Same::Guid},
    };
    static const std::vector<TypeCase> mariadb = {
        {"c_tinyint", "TINYINT", "-128", Same::Number},
        {"c_smallint", "SMALLINT", "32767", Same::Number},
        {"c_mediumint", "MEDIUMINT", "-8388608", Same::Number},
        {"c_int", "INT", "2147483647", Same::Number},
        {"c_bigint", "BIGINT", "-9223372036854775808", Same::Number},
        {"c_int_unsigned", "INT UNSIGNED", "4294967295", Same::Number},
        {"c_bigint_unsigned", "BIGINT UNSIGNED", "18446744073709551615", Same::Number},
        {"c_decimal", "DECIMAL(20,6)", "12345678901234.123456", Same::Number},
        {"c_float", "FLOAT", "1.5", Same::Float4},
        {"c_double", "DOUBLE", "0.1", Same::Float8},
        {"c_boolean", "BOOLEAN", "TRUE", Same::Boolean},
        {"c_bit", "BIT(1)", "b'1'", Same::Boolean},
        {"c_varchar", "VARCHAR(30)", "'Grüße, 東京'", Same::Text},
        {"c_char", "CHAR(5)", "'ab'", Same::Text},
        {"c_text", "TEXT", "'a long text with a '' quote and a \\\\ backslash'", Same::Text},
        {"c_varbinary", "VARBINARY(10)", "X'00FF10'", Same::Exact},
        {"c_blob", "LONGBLOB", "X'00FF10'", Same::Exact},
        {"c_date", "DATE", "'2024-02-29'", Same::DateTime},
        {"c_time", "TIME(3)", "'13:14:15.123'", Same::DateTime},
        {"c_datetime", "DATETIME(6)", "'2024-02-29 13:14:15.123456'", Same::DateTime},
    };
    // Any engine other than SQLite and PostgreSQL gets the MariaDB list.
    return engine == Engine::SQLite ? sqlite : engine == Engine::PostgreSQL ? postgres : mariadb;
}

// Digits without the zeros that say nothing: 12.50 and 12.5 are the same number.
std::string plainNumber(std::string text) {
    // Zeros are stripped only when there is a decimal point and no exponent. "12.50" becomes
    // "12.5", "3.00" becomes "3", and "1200" stays. Without the exponent test, "1.5e10" would lose
    // its exponent's zero and read "1.5e1".
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        // The text holds a '.', so it is not empty and the loop stops at that point at the latest.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // "-0.00" trims to "-0", which is then written "0", so a negative zero from one engine equals
    // a zero from another.
    return text == "-0" ? "0" : text;
}

// Turns one value of the current row into a string that the source and the target can be compared
// by. NULL is handled before any rule, so every rule below sees a value.
std::string canonical(db::IQuery& query, int index, Same compare) {
    if (query.IsNull(index))
        return "NULL";
    const std::string text(query.AsText(index));
    char buffer[64];
    switch (compare) {
        case Same::Exact:
            return text;
        case Same::Number:
            return plainNumber(text);
        case Same::Float4:
            // The text is parsed and printed again with 9 significant digits, enough to tell any
            // two floats apart. So "1.5", "1.50" and "1.5e0" all give "1.5"; doubles use 17 digits
            // for the same reason.
            std::snprintf(buffer, sizeof buffer, "%.9g", std::strtod(text.c_str(), nullptr));
            return buffer;
        case Same::Float8:
            std::snprintf(buffer, sizeof buffer, "%.17g", std::strtod(text.c_str(), nullptr));
            return buffer;
        case Same::Boolean:
            // A text that matches "True" under SameName, or the text "1", gives "1"; any other
            // text gives "0".
            return SameName(text, "True") || text == "1" ? "1" : "0";
        case Same::Text:
            return std::string(TrimControl(text));
        // Read as a DateTime rather than as text, so a date shows in the same padded form as a
        // timestamp. For example, '2024-02-29' gives "2024-02-29 00:00:00.000000" on either side.
        case Same::DateTime: {
            const DateTime v = query.AsDateTime(index);
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06d", v.Year,
                          v.Month, v.Day, v.Hour, v.Minute, v.Second, v.Microsecond);
            return buffer;
        }
        // Braces are dropped and letters lowered, so "{A0EEBC99-...}" equals "a0eebc99-...".
        case Same::Guid: {
            std::string guid;
            for (const char c : text) {
                if (c != '{' && c != '}')
                    guid += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            return guid;
        }
    }
    // Reached only for a value outside the enum's cases.
    return text;
}

// Every row of the table, ordered by id, each value in its canonical form.
std::vector<std::vector<std::string>> valuesOf(TestDatabase& db, const std::string& table,
                                               const std::vector<TypeCase>& cases) {
    // id comes first, so the case at position i is read from query column i+1 and sits at position
    // i+1 in each row.
    std::string list = "id";
    for (const TypeCase& c : cases)
        list += std::string(", ") + c.Column;
    auto query = db.Connection().CreateQuery();
    // Ordering by id lines up the source's and the target's rows: row 1 holds the values and row 2
    // the NULLs.
    query->SetSQL("SELECT " + list + " FROM " + table + " ORDER BY id");
    query->Open();
    std::vector<std::vector<std::string>> rows;
    for (; !query->Eof(); query->Next()) {
        // The id is kept as plain text at position 0; the test compares positions from 1 on.
        std::vector<std::string> row{std::string(query->AsText(0))};
        for (size_t i = 0; i < cases.size(); ++i)
            row.push_back(canonical(*query, static_cast<int>(i + 1), cases[i].Compare));
        rows.push_back(std::move(row));
    }
    return rows;
}

// One parameter of the test: the engine the table is read from and the engine it is created in.
struct Direction {
    Engine From;
    Engine To;
};

class TableCreation : public ::testing::TestWithParam<Direction> {};

TEST_P(TableCreation, EachTypeTakesItsValueBackEqual) {
    const Direction direction = GetParam();
    // In lower case, as PostgreSQL's catalog lists it.
    std::string table = std::string("created_types_") + EngineName(direction.From);
    for (char& c : table)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The folder name holds both engines, so each direction gets a folder of its own.
    const auto folder = FreshFolder(table + "-to-" + EngineName(direction.To));
    TestDatabase source(direction.From, folder, "source");
    TestDatabase target(direction.To, folder, "target");
    const std::vector<TypeCase>& cases = casesOf(direction.From);
    // Dropping the table on both sides first means a table left by an earlier run neither breaks
    // the source's CREATE nor exists in the target. The assertion below needs the check to create
    // exactly one table.
    source.Exec("DROP TABLE IF EXISTS " + table);
    target.Exec("DROP TABLE IF EXISTS " + table);
    std::string columns = "id INTEGER NOT NULL PRIMARY KEY";
    std::string values = "1";
    // Row 2 is NULL in every column, so each type must also carry a NULL across as NULL.
    std::string nulls = "2";
    for (const TypeCase& c : cases) {
        columns += std::string(", ") + c.Column + " " + c.Declared;
        values += std::string(", ") + c.Literal;
        nulls += ", NULL";
    }
    source.Exec("CREATE TABLE " + table + " (" + columns + ")");
    // For SQLite this runs "(1, 9223372036854775807, -32768, ...), (2, NULL, ..., NULL)".
    source.Exec("INSERT INTO " + table + " VALUES (" + values + "), (" + nulls + ")");

    RunFixture run(source.Connection(), target.Connection(), folder);
    AddTable(run.Schema, table);
    // Each finding becomes its own failure without stopping the test; then the check must have
    // created exactly the one table.
    const CheckReport report = CreateMissingTables(run);
    for (const CheckFinding& finding : report.Findings)
        ADD_FAILURE() << FindingLine(finding);
    ASSERT_EQ(report.Created.size(), 1u);
    // The export runs only after the target table exists, which is what the check just ensured.
    ASSERT_EQ(run.Export(), ExportOutcome::Complete);
    EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());

    // The expected values are read back from the source, not taken from the literals. Whatever the
    // source engine made of a literal is therefore the standard, and both sides pass through the
    // same canonical rule.
    const auto expected = valuesOf(source, table, cases);
    const auto arrived = valuesOf(target, table, cases);
    // On a count mismatch, the statement that created the target table is printed.
    ASSERT_EQ(arrived.size(), expected.size()) << report.Created[0].Statement;
    for (size_t row = 0; row < expected.size(); ++row) {
        for (size_t column = 0; column < cases.size(); ++column) {
            // The id at position 0 is skipped. A failure names the column, its declared type and
            // the target's CREATE statement.
            EXPECT_EQ(arrived[row][column + 1], expected[row][column + 1])
                << cases[column].Column << " " << cases[column].Declared << " in "
                << report.Created[0].Statement;
        }
    }
    // The tables are dropped again, on both sides, once the test has passed its assertions.
    source.Exec("DROP TABLE IF EXISTS " + table);
    target.Exec("DROP TABLE IF EXISTS " + table);
}

// Seven directions: SQLite into each engine, PostgreSQL into SQLite and MariaDB, and MariaDB into
// SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, TableCreation,
                         ::testing::Values(Direction{Engine::SQLite, Engine::SQLite},
                                           Direction{Engine::SQLite, Engine::PostgreSQL},
                                           Direction{Engine::SQLite, Engine::MariaDB},
                                           Direction{Engine::PostgreSQL, Engine::SQLite},
                                           Direction{Engine::PostgreSQL, Engine::MariaDB},
                                           Direction{Engine::MariaDB, Engine::SQLite},
                                           Direction{Engine::MariaDB, Engine::PostgreSQL}),
                         [](const auto& info) {
                             // The test name joins both engine names with "To".
                             return std::string(EngineName(info.param.From)) + "To" +
                                    EngineName(info.param.To);
                         });

}  // namespace
}  // namespace vorlanex::testing
