// The INSERT lines read back from real databases: every value a source row holds must arrive
// unchanged in the target table, through each engine's literals and quoting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "db/Database.h"
#include "export/SqlText.h"
#include "support/TestServers.h"

namespace vorlanex {
namespace {

// One engine's spelling of the column types and literals the test needs; Server chooses which test
// server to connect to, and Engine drives quoting and the exporter's value text.
struct Target {
    testing::Engine Server;
    DatabaseEngine Engine;
    const char* DoubleType;
    const char* BooleanType;
    const char* TimestampType;
    const char* BinaryType;
    const char* TrueLiteral;
    const char* BinaryLiteral;  // of the bytes 00 FF 10 27 5C
    const char* EmptyBinary;
};

// MariaDB is reached through DatabaseEngine::MySQL, so its rows exercise the MySQL quoting rules.
// Each row's BinaryLiteral must name the same bytes, and EmptyBinary a zero-length value, so that
// every engine holds identical source data.
const Target kTargets[] = {
    {testing::Engine::SQLite, DatabaseEngine::SQLite, "DOUBLE", "BOOLEAN", "TIMESTAMP", "BLOB", "1",
     "X'00FF10275C'", "X''"},
    {testing::Engine::PostgreSQL, DatabaseEngine::PostgreSQL, "DOUBLE PRECISION", "BOOLEAN",
     "TIMESTAMP", "BYTEA", "TRUE", "'\\x00ff10275c'::bytea", "'\\x'::bytea"},
    {testing::Engine::MariaDB, DatabaseEngine::MySQL, "DOUBLE", "BIT(1)", "DATETIME",
     "VARBINARY(64)", "b'1'", "X'00FF10275C'", "X''"},
};

// gtest calls this to name a failing parameter by its server instead of dumping the struct's
// bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << testing::EngineName(target.Server);
}

// The order matches createTable's columns, so kColumns[i] names field i in the comparison traces;
// "at time" holds a space so the exporter must quote it.
const char* const kColumns[] = {"id",   "name",    "note",  "amount", "ratio", "flag",
                                "born", "at time", "stamp", "data",   "big"};

class InsertLines : public ::testing::TestWithParam<Target> {
protected:
    // SQLite gets a private folder with an empty database file per test; the other servers share
    // one database, so tables left over from an earlier run are dropped first.
    void SetUp() override {
        const Target& target = GetParam();
        std::string connectionString;
        if (target.Server == testing::Engine::SQLite) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "sqltext-db-XXXXXX").string();
            // mkdtemp rewrites the XXXXXX in place, which is why the pattern's own buffer is
            // passed.
            m_folder = ::mkdtemp(pattern.data());
            const auto file = m_folder / "copy.sqlite";
            std::ofstream(file).close();
            connectionString = "Provider=SQLite;Data Source=" + file.string();
        } else {
            connectionString = testing::ServerConnectionString(target.Server);
        }
        m_connection = db::CreateConnection();
        m_connection->SetConnectionString(connectionString);
        m_connection->Open();
        dropTables();
    }

    // m_connection is null if SetUp threw before creating it, and m_folder stays empty for server
    // targets.
    void TearDown() override {
        if (m_connection)
            dropTables();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    // A failing DROP is ignored because either table may not exist yet.
    void dropTables() {
        for (const char* table : {"vx_source", "vx copy"}) {
            try {
                exec("DROP TABLE " + QuoteName(table, GetParam().Engine));
            } catch (const db::DatabaseError&) {
            }
        }
    }

    void exec(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->ExecSQL();
    }

    std::unique_ptr<db::IQuery> open(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->Prepare();
        query->Open();
        return query;
    }

    // Source and copy get identical schemas; only "at time" needs quoting, so it alone goes
    // through QuoteName.
    void createTable(const std::string& name) {
        const Target& t = GetParam();
        const auto q = [&](const char* column) { return QuoteName(column, t.Engine); };
        exec("CREATE TABLE " + QuoteName(name, t.Engine) +
             " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(60), note TEXT, amount "
             "DECIMAL(18,4), ratio " +
             t.DoubleType + ", flag " + t.BooleanType + ", born DATE, " + q("at time") +
             " TIME, stamp " + t.TimestampType + ", data " + t.BinaryType + ", big BIGINT)");
    }

    std::filesystem::path m_folder;
    std::unique_ptr<db::IConnection> m_connection;
};

TEST_P(InsertLines, CopyEveryValueUnchanged) {
    const Target& t = GetParam();
    createTable("vx_source");
    createTable("vx copy");
    // The source rows are written by hand, in each engine's own spelling.
    const auto literal = [&](std::string text) {
        std::string quoted = "'";
        for (char c : text) {
            quoted += c;
            if (c == '\'' || (c == '\\' && t.Engine == DatabaseEngine::MySQL))
                quoted += c;
        }
        return quoted + "'";
    };
    const std::string insert = "INSERT INTO vx_source VALUES ";
    // Row 1 carries quotes, backslashes, CRLF, 0.1 (not exact in binary) and 2^53+1, which a
    // double cannot hold exactly.
    exec(insert + "(1, " + literal("O'Brien \\ back\\'") + ", " +
         literal("line one\r\nline 'two' \\x41") + ", 1234.5678, 0.1, " + t.TrueLiteral +
         ", '2011-03-05', '14:07:09', '2011-03-05 14:07:09', " + t.BinaryLiteral +
         ", 9007199254740993)");
    // Row 2 is NULL in every column but the key.
    exec(insert + "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // Row 3 covers an empty string, statement-like text, negative numbers, midnight and empty
    // binary.
    exec(insert +
         "(3, '', '; DROP TABLE vx_source; --', -0.5, -1.5e-7, NULL, '1999-12-31', "
         "'00:00:00', '2000-01-01 00:00:00', " +
         t.EmptyBinary + ", -1)");

    TZTTable table;
    table.TableName = "vx_source";
    for (const char* column : kColumns)
        table.AddField().FieldName = column;
    TConnInfo info;
    info.SourceEngine = t.Engine;
    info.DBEngine = t.Engine;
    const ColumnLists lists = BuildColumnLists(table, info);
    // Everything before the column list is dropped so that the same list targets "vx copy".
    const std::string head = "INSERT INTO " + QuoteName("vx copy", t.Engine) +
                             lists.InsertHead.substr(lists.InsertHead.find('('));

    // The header's lines are CRLF-separated; lines starting with '-' or '\' are skipped, and the
    // rest run on this connection before any values are read.
    const std::string header = DateFormatHeader(EngineValue(t.Engine));
    // The block's statements, as the executor runs them: the lines after its comment, but the
    // separator and psql's own meta-commands.
    for (size_t start = 0; start < header.size();) {
        const size_t end = std::min(header.find("\r\n", start), header.size());
        const std::string line = header.substr(start, end - start);
        if (!line.empty() && line[0] != '-' && line[0] != '\\')
            exec(line);
        // Skipping two characters passes the CRLF; on the last line end equals the size, so start
        // passes it and the loop ends.
        start = end + 2;
    }

    auto source = open(lists.SelectText + " ORDER BY id");
    TRowValueText values(table, t.Engine, LocaleFormats{});
    std::string line;
    int rows = 0;
    for (source->First(); !source->Eof(); source->Next(), ++rows) {
        line.assign(head);
        values.Append(*source, line);
        SCOPED_TRACE(line);
        exec(line);
    }
    ASSERT_EQ(rows, 3);

    auto original = open("SELECT * FROM vx_source ORDER BY id");
    auto copy = open("SELECT * FROM " + QuoteName("vx copy", t.Engine) + " ORDER BY id");
    for (int row = 0; row < 3; ++row, original->Next(), copy->Next()) {
        ASSERT_FALSE(copy->Eof());
        if (row == 0) {
            // Checking the hand-written literal first separates a bad source literal from a bad
            // export.
            ASSERT_EQ(original->AsText(1), "O'Brien \\ back\\'");
        }
        for (int i = 0; i < original->FieldCount(); ++i) {
            SCOPED_TRACE(std::string(kColumns[i]) + " of row " + std::to_string(row + 1));
            // NULL-ness is compared before the text, since AsText of a NULL would not show the
            // difference.
            ASSERT_EQ(copy->IsNull(i), original->IsNull(i));
            if (!original->IsNull(i)) {
                EXPECT_EQ(copy->AsText(i), original->AsText(i));
            }
        }
    }
    // After three rows the copy must hold no extra row.
    EXPECT_TRUE(copy->Eof());
}

// Instances are named by server, e.g. Databases/InsertLines.CopyEveryValueUnchanged/SQLite.
INSTANTIATE_TEST_SUITE_P(Databases, InsertLines, ::testing::ValuesIn(kTargets),
                         [](const auto& info) {
                             return std::string(testing::EngineName(info.param.Server));
                         });

}  // namespace
}  // namespace vorlanex
