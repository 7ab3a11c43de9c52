// Copies a table of every common type between real databases, through both destinations, and
// compares what arrives with what was read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ExportTestSupport.h"

namespace vorlanex::testing {
namespace {

// The name holds a space, so every statement built in this file passes it through the dialect's
// Quote rather than writing it bare.
constexpr const char* kTable = "every type";

enum class Kind { Int, Decimal, Double, Text, Date, Time, Timestamp, Bool, Blob };

// Each column is read back through the rule its Kind picks in Normalized.
struct Column {
    const char* Name;
    Kind Type;
};

// The order must match CreateTable's column list, because FillTable inserts by position; ReadTable
// selects these names in this order, so source and target rows compare index by index.
const std::vector<Column> kColumns = {
    {"id", Kind::Int},         {"full name", Kind::Text}, {"note", Kind::Text},
    {"small", Kind::Int},      {"big", Kind::Int},        {"price", Kind::Decimal},
    {"ratio", Kind::Double},   {"born", Kind::Date},      {"alarm", Kind::Time},
    {"seen", Kind::Timestamp}, {"active", Kind::Bool},    {"photo", Kind::Blob},
};

// Dropping first lets each run start from an empty table; the dialect supplies the type names that
// differ by engine.
void CreateTable(TestDatabase& db) {
    const Dialect& d = db.SQL();
    db.DropTable(kTable);
    db.Exec("CREATE TABLE " + d.Quote(kTable) + " (id INTEGER PRIMARY KEY, " +
            d.Quote("full name") + " VARCHAR(100), note " + d.TextType() +
            ", small SMALLINT, big BIGINT, price DECIMAL(12,2), ratio " + d.DoubleType() +
            ", born DATE, alarm TIME, seen " + d.TimestampType() + ", active BOOLEAN, photo " +
            d.BlobType() + ")");
}

void FillTable(TestDatabase& db) {
    const Dialect& d = db.SQL();
    const std::string head = "INSERT INTO " + d.Quote(kTable) + " VALUES (";
    // Row 1 carries a quote, backslashes, a CRLF and a line that starts with "--", plus the bigint
    // 9007199254740993 (2^53 + 1), which a double would round to 9007199254740992.
    db.Exec(head + "1, " + d.Text("Ada O'Neill") + ", " +
            d.Text("Line one\nline two; still\n-- not a comment\r\nC:\\path\\to 'x'") +
            ", 12, 9007199254740993, 1250.50, 0.1, '1990-02-28', '07:30:05', "
            "'2023-01-15 09:30:00', " +
            d.Bool(true) + ", " + d.Blob("00FF10415C270D0A") + ")");
    // Row 2 holds non-ASCII text, the SMALLINT minimum, a negative cent, a tiny double, the last
    // second of a day and an empty blob.
    db.Exec(head + "2, " + d.Text("Jürgen Müller 山田") + ", " + d.Text("Ünïcödé ☕ \"q\"") +
            ", -32768, -9223372036854775807, -0.01, 1.5e-300, '2000-01-01', '23:59:59', "
            "'1999-12-31 23:59:59', " +
            d.Bool(false) + ", " + d.Blob("") + ")");
    // Row 3 is NULL in every column but the key, so NULL must survive for each type.
    db.Exec(head + "3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
}

// A value in a form that is the same whichever engine holds it.
std::string Normalized(db::IQuery& query, int index, Kind kind) {
    // NULL is tested before AsText, so a NULL and an empty text never read the same.
    if (query.IsNull(index))
        return "NULL";
    const std::string text(query.AsText(index));
    char buffer[64];
    switch (kind) {
        case Kind::Int:
        case Kind::Text:
        case Kind::Blob:
            return text;
        case Kind::Decimal:
            // Two places whatever the engine prints: "1250.5" and "1250.50" both become "1250.50".
            std::snprintf(buffer, sizeof buffer, "%.2f", std::strtod(text.c_str(), nullptr));
            return buffer;
        case Kind::Double:
            // Seventeen significant digits read any double back exactly, so "0.1" and
            // "0.10000000000000001" both print as 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", std::strtod(text.c_str(), nullptr));
            return buffer;
        case Kind::Bool:
            // Engines report booleans as words or digits; any other text keeps its value behind a
            // prefix, so the mismatch shows in the failure output.
            if (text == "True" || text == "1")
                return "true";
            return text == "False" || text == "0" ? "false" : "not a boolean: " + text;
        case Kind::Date:
        case Kind::Time:
        case Kind::Timestamp: {
            // Engines format dates differently as text, so the fields are taken from AsDateTime
            // and only those the kind needs are printed.
            const DateTime v = query.AsDateTime(index);
            if (kind == Kind::Date)
                std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.Year, v.Month, v.Day);
            else if (kind == Kind::Time)
                std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", v.Hour, v.Minute, v.Second);
            else
                std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.Year,
                              v.Month, v.Day, v.Hour, v.Minute, v.Second);
            return buffer;
        }
    }
    // Reached only by a Kind value outside the enum.
    return text;
}

std::vector<std::vector<std::string>> ReadTable(TestDatabase& db) {
    std::string columns;
    for (const auto& column : kColumns)
        columns += (columns.empty() ? "" : ", ") + db.SQL().Quote(column.Name);
    auto query = db.Connection().CreateQuery();
    // Ordering by id makes the rows of source and target line up for the vector comparison.
    query->SetSQL("SELECT " + columns + " FROM " + db.SQL().Quote(kTable) + " ORDER BY id");
    query->Open();
    std::vector<std::vector<std::string>> rows;
    for (query->First(); !query->Eof(); query->Next()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < kColumns.size(); ++i)
            row.push_back(Normalized(*query, static_cast<int>(i), kColumns[i].Type));
        rows.push_back(row);
    }
    return rows;
}

// MariaDB is written to as the MySQL destination engine.
DatabaseEngine DestinationEngine(Engine engine) {
    switch (engine) {
        case Engine::SQLite:
            return DatabaseEngine::SQLite;
        case Engine::PostgreSQL:
            return DatabaseEngine::PostgreSQL;
        case Engine::MariaDB:
            return DatabaseEngine::MySQL;
    }
    return kDefaultEngine;
}

struct Pair {
    Engine From;
    Engine To;
};

// Lets the test framework print a parameter as "SQLite to MariaDB" in failure messages.
void PrintTo(const Pair& pair, std::ostream* out) {
    *out << EngineName(pair.From) << " to " << EngineName(pair.To);
}

// Gives instance names such as SQLiteToPostgreSQL; SetUp also names the test folder with it.
std::string PairName(const ::testing::TestParamInfo<Pair>& info) {
    return std::string(EngineName(info.param.From)) + "To" + EngineName(info.param.To);
}

class CopyPairs : public ::testing::TestWithParam<Pair> {
protected:
    void SetUp() override {
        folder = FreshFolder(PairName({GetParam(), 0}));
        source = std::make_unique<TestDatabase>(GetParam().From, folder, "source");
        target = std::make_unique<TestDatabase>(GetParam().To, folder, "target");
        CreateTable(*source);
        FillTable(*source);
        // The target gets the same empty table; only the source is filled.
        CreateTable(*target);
        run = std::make_unique<RunFixture>(source->Connection(), target->Connection(), folder);
        AddTable(run->Schema, kTable);  // its fields are loaded from the catalog by the run
    }

    void ExpectSameRows() {
        const auto expected = ReadTable(*source);
        // Checking the count first keeps an empty source from making the comparison below pass
        // trivially.
        ASSERT_EQ(expected.size(), 3u);
        EXPECT_EQ(ReadTable(*target), expected);
        // Dates arrive in a form the target's own date functions read.
        EXPECT_EQ(target->Scalar("SELECT " + target->SQL().YearOf("born") + " FROM " +
                                 target->SQL().Quote(kTable) + " WHERE id = 1"),
                  "1990");
    }

    std::filesystem::path folder;
    std::unique_ptr<TestDatabase> source;
    std::unique_ptr<TestDatabase> target;
    std::unique_ptr<RunFixture> run;
};

TEST_P(CopyPairs, IntoTheTargetDatabaseEveryValueArrivesAndNothingFails) {
    run->Info.ODBCDestination = true;
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    EXPECT_EQ(run->Run->FailedStatementCount(), 0) << ReadFile(run->Run->ErrorLog().Path());
    // The second-to-last log line is the run's error tally.
    EXPECT_EQ(run->LogLines().end()[-2], "green:-- 0 error(s) found!");
    // DBEngine is not set by this test, so the run must derive it from the target connection.
    EXPECT_EQ(run->Info.DBEngine, DestinationEngine(GetParam().To));
    ExpectSameRows();
}

TEST_P(CopyPairs, TheScriptFileLoadsIntoTheTargetWithItsOwnClient) {
    run->Info.ODBCDestination = false;
    run->Info.FileName = (folder / "copy.sql").string();
    run->Info.DBEngine = DestinationEngine(GetParam().To);
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    // The SQLite connection is closed while the native client loads the file and reopened after,
    // so the comparison reads what the client wrote.
    if (GetParam().To == Engine::SQLite)
        target->Connection().Close();
    ASSERT_EQ(LoadWithNativeClient(*target, run->Info.FileName), 0) << ReadFile(run->Info.FileName);
    if (GetParam().To == Engine::SQLite)
        target->Connection().Open();
    // A line break inside a value is written so that no client takes it for the file's own.
    ExpectSameRows();
}

// Four of the possible pairs; every one has SQLite at one end.
INSTANTIATE_TEST_SUITE_P(Engines, CopyPairs,
                         ::testing::Values(Pair{Engine::SQLite, Engine::SQLite},
                                           Pair{Engine::SQLite, Engine::PostgreSQL},
                                           Pair{Engine::SQLite, Engine::MariaDB},
                                           Pair{Engine::PostgreSQL, Engine::SQLite}),
                         PairName);

}  // namespace
}  // namespace vorlanex::testing
