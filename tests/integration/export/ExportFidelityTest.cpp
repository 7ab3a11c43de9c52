// A table of awkward values copied in all six directions between SQLite, PostgreSQL and MariaDB,
// through both destinations: every value arrives equal, or its statement fails and is counted
// where the target cannot hold it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "ExportTestSupport.h"

namespace vorlanex::testing {
namespace {

// Used by SetUp and TearDown; the statements built in this file spell the name out directly.
constexpr const char* kTable = "awkward";
// The order matches createTable and the VALUES list in fill; readRows selects in this order and
// keys each row by index 0, the id.
const std::vector<std::string> kColumns = {"id", "r", "big", "num", "ts",
                                           "d",  "t", "txt", "bin", "b"};

// Types are chosen per engine so each can hold the same values: SQLite's num is a VARCHAR, which
// keeps thirty digits as text, while PostgreSQL and MariaDB get microsecond precision for ts and
// t.
std::string createTable(Engine engine) {
    switch (engine) {
        case Engine::SQLite:
            return "CREATE TABLE awkward (id INTEGER PRIMARY KEY, r DOUBLE, big BIGINT, num "
                   "VARCHAR(40), ts TIMESTAMP, d DATE, t TIME, txt TEXT, bin BLOB, b BOOLEAN)";
        case Engine::PostgreSQL:
            return "CREATE TABLE awkward (id INTEGER PRIMARY KEY, r DOUBLE PRECISION, big BIGINT, "
                   "num NUMERIC(30,10), ts TIMESTAMP(6), d DATE, t TIME(6), txt TEXT, bin BYTEA, "
                   "b BOOLEAN)";
        case Engine::MariaDB:
            return "CREATE TABLE awkward (id INTEGER PRIMARY KEY, r DOUBLE, big BIGINT, num "
                   "DECIMAL(30,10), ts DATETIME(6), d DATE, t TIME(6), txt LONGTEXT, bin LONGBLOB, "
                   // MariaDB's BOOLEAN is a TINYINT; BIT(1) is the column that reads as one.
                   "b BIT(1))";
    }
    return {};
}

// A text literal of the engine's own SQL, whatever bytes the text holds.
std::string textLiteral(Engine engine, const std::string& text) {
    std::string out;
    switch (engine) {
        case Engine::SQLite: {
            // CAST(X'..' AS TEXT) keeps every byte, NUL and invalid UTF-8 included.
            static constexpr char kHex[] = "0123456789ABCDEF";
            // For SQLite each byte becomes two hex digits, high half first, so a newline byte 0x0A
            // is written 0A.
            out = "CAST(X'";
            for (unsigned char c : text) {
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            return out + "' AS TEXT)";
        }
        // PostgreSQL's E'' form reads the backslash escapes written below; MariaDB reads them in a
        // plain quoted string.
        case Engine::PostgreSQL:
            out = "E'";
            break;
        case Engine::MariaDB:
            out = "'";
            break;
    }
    // A quote is doubled and a backslash, CR, LF or NUL becomes a backslash escape, so "it's"
    // followed by a newline is written 'it''s\n' with a literal backslash and n.
    for (char c : text) {
        if (c == '\'')
            out += "''";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "'";
}

// All 256 byte values from 00 to FF in order: 512 hex digits.
std::string allBytesHex() {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < 256; ++i) {
        hex += kHex[i >> 4];
        hex += kHex[i & 15];
    }
    return hex;
}

// R, Big, Num, Ts, D and T are SQL literals pasted into the INSERT as they stand; Txt and BinHex
// are raw values that fill quotes per engine, with nullopt writing NULL; B is "1", "0" or NULL.
struct Row {
    int Id;
    // What a source can hold of it: a row is put into the sources that can.
    bool InSQLite, InPostgreSQL, InMariaDB;
    std::string R, Big, Num, Ts, D, T;
    std::optional<std::string> Txt;
    std::optional<std::string> BinHex;
    std::string B;
};

// kNull serves both as the SQL literal and as the marker fill and normalized compare against.
const std::string kNull = "NULL";
// Row 1 holds the bigint maximum, a leap-day timestamp and every byte value as blob; row 2 the
// bigint minimum and an empty blob; row 3 an empty text beside NULLs; row 4 NULL everywhere but
// the key.
const std::vector<Row> kRows = {
    {1, true, true, true, "0.30000000000000004", "9223372036854775807", "'12345.6789'",
     "'2024-02-29 13:45:59.123456'", "'1850-03-04'", "'00:00:00'", std::string("line1\r\nline2"),
     allBytesHex(), "1"},
    {2, true, true, true, "123456789.12345679", "-9223372036854775808", "'-0.0000000001'",
     "'1899-12-30 00:00:00'", "'2199-12-31'", "'23:59:59.5'", std::string("a\rb\nc"), "", "0"},
    {3, true, true, true, "1e-300", "0", kNull, "'2024-02-29 13:45:59.000001'", kNull, kNull,
     std::string(""), std::nullopt, kNull},
    {4, true, true, true, kNull, kNull, kNull, kNull, kNull, kNull, std::nullopt, std::nullopt,
     kNull},
    // NUL inside a text: PostgreSQL holds none.
    {5, true, false, true, "1", "1", kNull, kNull, kNull, kNull, std::string("a\0b", 3),
     std::nullopt, kNull},
    // Bytes that are not UTF-8: only SQLite holds them as text.
    {6, true, false, false, "1", "1", kNull, kNull, kNull, kNull,
     std::string("A\xC3(\xFF"
                 "B"),
     std::nullopt, kNull},
    // A decimal of thirty digits; SQLite keeps it as the text of a VARCHAR column.
    {7, true, true, true, "1", "1", "'12345678901234567890.0123456789'", kNull, kNull, kNull,
     std::nullopt, std::nullopt, kNull},
    // A value of another type than its SQLite column: text in a DOUBLE column.
    {8, true, false, false, "'xyz'", "1", kNull, kNull, kNull, kNull, std::nullopt, std::nullopt,
     kNull},
};

// Any engine other than SQLite or PostgreSQL reads the MariaDB flag.
bool holds(const Row& row, Engine engine) {
    return engine == Engine::SQLite       ? row.InSQLite
           : engine == Engine::PostgreSQL ? row.InPostgreSQL
                                          : row.InMariaDB;
}

void fill(TestDatabase& db) {
    const Engine engine = db.Kind();
    for (const Row& row : kRows) {
        // Rows this engine cannot hold are never inserted, so a source only ever has the rows its
        // flags allow.
        if (!holds(row, engine))
            continue;
        // PostgreSQL takes bytes as '\x..'::bytea, the others as X'..'; an empty hex string, as in
        // row 2, gives an empty blob rather than NULL.
        const std::string bin = !row.BinHex                    ? kNull
                                : engine == Engine::PostgreSQL ? "'\\x" + *row.BinHex + "'::bytea"
                                                               : "X'" + *row.BinHex + "'";
        // PostgreSQL needs TRUE or FALSE; the others take 1 or 0 as written.
        const std::string b = row.B == kNull                 ? kNull
                              : engine == Engine::PostgreSQL ? (row.B == "1" ? "TRUE" : "FALSE")
                                                             : row.B;
        db.Exec("INSERT INTO awkward VALUES (" + std::to_string(row.Id) + ", " + row.R + ", " +
                row.Big + ", " + row.Num + ", " + row.Ts + ", " + row.D + ", " + row.T + ", " +
                (row.Txt ? textLiteral(engine, *row.Txt) : kNull) + ", " + bin + ", " + b + ")");
    }
}

// A decimal's digits without the zeros that do not count: 12345.6789000000 reads 12345.6789.
std::string canonicalNumber(const std::string& text) {
    // A number in exponent form goes through a double and prints with seventeen significant
    // digits.
    if (text.find_first_of("eE") != std::string::npos) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", std::strtod(text.c_str(), nullptr));
        return buffer;
    }
    std::string out = text;
    // Zeros are trimmed only after a point, so "1000" keeps its zeros; "-0.0000000000" becomes
    // "-0." then "-0", returned as "0".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

std::string normalized(db::IQuery& query, int index, const std::string& column) {
    if (query.IsNull(index))
        return "NULL";
    const std::string text(query.AsText(index));
    if (column == "r") {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The whole text must parse: row 8's 'xyz', held in a SQLite DOUBLE column, returns
        // "text:xyz", and a target that keeps it as text matches.
        if (end == text.c_str() || *end != '\0')
            return "text:" + text;  // a value that is no number arrives as it was stored
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
    }
    if (column == "num")
        return canonicalNumber(text);
    if (column == "b")
        return text == "True" || text == "1"    ? "true"
               : text == "False" || text == "0" ? "false"
                                                : text;
    // Microseconds are printed, so row 2's time '23:59:59.5' reads 23:59:59.500000 on every
    // engine.
    if (column == "ts" || column == "d" || column == "t") {
        const DateTime v = query.AsDateTime(index);
        char buffer[64];
        if (column == "d")
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.Year, v.Month, v.Day);
        else if (column == "t")
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%06d", v.Hour, v.Minute, v.Second,
                          v.Microsecond);
        else
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06d", v.Year,
                          v.Month, v.Day, v.Hour, v.Minute, v.Second, v.Microsecond);
        return buffer;
    }
    return text;
}

// Keying by id lets expectArrived drop refused ids from the source's rows before comparing; the id
// is a primary key and never NULL.
std::map<int, std::vector<std::string>> readRows(TestDatabase& db) {
    std::string columns;
    for (const auto& column : kColumns)
        columns += (columns.empty() ? "" : ", ") + column;
    auto query = db.Connection().CreateQuery();
    query->SetSQL("SELECT " + columns + " FROM awkward ORDER BY id");
    query->Open();
    std::map<int, std::vector<std::string>> rows;
    for (; !query->Eof(); query->Next()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < kColumns.size(); ++i)
            row.push_back(normalized(*query, static_cast<int>(i), kColumns[i]));
        rows[std::stoi(row[0])] = row;
    }
    return rows;
}

// MariaDB is written to as the MySQL destination engine.
DatabaseEngine destinationEngine(Engine engine) {
    return engine == Engine::SQLite       ? DatabaseEngine::SQLite
           : engine == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                                          : DatabaseEngine::MySQL;
}

struct Direction {
    Engine From;
    Engine To;
};

std::string directionName(const ::testing::TestParamInfo<Direction>& info) {
    return std::string(EngineName(info.param.From)) + "To" + EngineName(info.param.To);
}

class AwkwardValues : public ::testing::TestWithParam<Direction> {
protected:
    void SetUp() override {
        folder = FreshFolder("awkward-" + directionName({GetParam(), 0}));
        source = std::make_unique<TestDatabase>(GetParam().From, folder, "source");
        target = std::make_unique<TestDatabase>(GetParam().To, folder, "target");
        // Both tables are dropped and recreated with each engine's own DDL; only the source is
        // filled.
        for (TestDatabase* db : {source.get(), target.get()}) {
            db->DropTable(kTable);
            db->Exec(createTable(db->Kind()));
        }
        fill(*source);
        run = std::make_unique<RunFixture>(source->Connection(), target->Connection(), folder);
        AddTable(run->Schema, kTable);
    }
    // Each pointer is checked because SetUp may stop before creating it.
    void TearDown() override {
        if (source)
            source->DropTable(kTable);
        if (target)
            target->DropTable(kTable);
    }
    // The rows of the source the target cannot hold.
    std::set<int> refused() const {
        std::set<int> ids;
        for (const Row& row : kRows) {
            if (holds(row, GetParam().From) && !holds(row, GetParam().To))
                ids.insert(row.Id);
        }
        return ids;
    }
    // The target must hold exactly the source's rows minus the refused ids, value for value after
    // normalization.
    void expectArrived(const std::set<int>& refusedIds) {
        auto expected = readRows(*source);
        for (int id : refusedIds)
            expected.erase(id);
        EXPECT_EQ(readRows(*target), expected);
    }

    std::filesystem::path folder;
    std::unique_ptr<TestDatabase> source;
    std::unique_ptr<TestDatabase> target;
    std::unique_ptr<RunFixture> run;
};

TEST_P(AwkwardValues, IntoTheTargetEachValueArrivesOrItsStatementIsCounted) {
    run->Info.ODBCDestination = true;
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    const std::set<int> ids = refused();
    // Each refused row costs exactly one failed statement, so the count equals the number of
    // refused ids; the error log is printed on mismatch.
    EXPECT_EQ(run->Run->FailedStatementCount(), static_cast<int>(ids.size()))
        << ReadFile(run->Run->ErrorLog().Path());
    expectArrived(ids);
}

TEST_P(AwkwardValues, TheScriptFileLoadsWithTheTargetsOwnClient) {
    // A file has nobody to count a refused statement: the rows the target cannot hold stay out.
    for (int id : refused())
        source->Exec("DELETE FROM awkward WHERE id = " + std::to_string(id));
    run->Info.ODBCDestination = false;
    run->Info.FileName = (folder / "copy.sql").string();
    run->Info.DBEngine = destinationEngine(GetParam().To);
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    // The SQLite connection is closed while the native client loads the file and reopened after,
    // so the comparison reads what the client wrote.
    if (GetParam().To == Engine::SQLite)
        target->Connection().Close();
    ASSERT_EQ(LoadWithNativeClient(*target, run->Info.FileName), 0) << ReadFile(run->Info.FileName);
    if (GetParam().To == Engine::SQLite)
        target->Connection().Open();
    // The refused rows were already deleted from the source, so nothing is excluded here.
    expectArrived({});
}

// All six ordered pairs of the three engines.
INSTANTIATE_TEST_SUITE_P(Directions, AwkwardValues,
                         ::testing::Values(Direction{Engine::SQLite, Engine::PostgreSQL},
                                           Direction{Engine::SQLite, Engine::MariaDB},
                                           Direction{Engine::PostgreSQL, Engine::SQLite},
                                           Direction{Engine::PostgreSQL, Engine::MariaDB},
                                           Direction{Engine::MariaDB, Engine::SQLite},
                                           Direction{Engine::MariaDB, Engine::PostgreSQL}),
                         directionName);

}  // namespace
}  // namespace vorlanex::testing
