// One body of tests for the database layer, run against SQLite, PostgreSQL and MariaDB.
#include <gtest/gtest.h>

#include <fstream>

#include "DatabaseTestSupport.h"
#include "db/CatalogReader.h"

namespace vorlanex::db::testing {
namespace {

// One row per engine, its fields in the order of EngineSpellings; the last one is the catalog code
// the decimal column must report, which differs between SQLite and the two servers.
const EngineSpellings kDatabases[] = {
    {Engine::SQLite, "SQLite", "TIMESTAMP", "DOUBLE", "BOOLEAN", "BLOB", "1", "X'00FF1041'", 200},
    {Engine::PostgreSQL, "PostgreSQL", "TIMESTAMP", "DOUBLE PRECISION", "BOOLEAN", "BYTEA", "TRUE",
     "'\\x00ff1041'::bytea", 131},
    {Engine::MariaDB, "MariaDB", "DATETIME", "DOUBLE", "BIT(1)", "VARBINARY(64)", "b'1'",
     "X'00FF1041'", 131},
};

// Every test runs once per row of kDatabases on a connection that SetUp opens, and tables it
// leaves behind are dropped by TearDown.
class DatabaseAccess : public ::testing::TestWithParam<EngineSpellings> {
protected:
    // SQLite gets a new, empty file in a folder of its own for each test; the servers use the
    // shared database that ServerConnectionString names.
    void SetUp() override {
        const EngineSpellings& db = GetParam();
        if (db.Kind == Engine::SQLite) {
            m_file = FreshFolder("access") / "empty.sqlite";
            // The layer refuses to open a missing SQLite file (see
            // MissingSQLiteFileIsNamedAndNotCreated), so a zero-byte file has to exist before
            // OpenConnection.
            std::ofstream(m_file).close();
            // Kept as a member so a test can open a second connection to the same database.
            m_connectionString = "Provider=SQLite;Data Source=" + m_file.string();
        } else {
            m_connectionString = ServerConnectionString(db.Kind);
        }
        m_connection = OpenConnection(m_connectionString);
    }

    void TearDown() override {
        // m_connection stays null if SetUp threw before OpenConnection returned, so there is
        // nothing to drop.
        if (m_connection) {
            // ExecQuietly swallows the DatabaseError for a table this test never created; views
            // are not dropped here, so the catalog test drops its own.
            for (const char* table : {"vx_types", "vx_child", "vx_parent", "vx_counts"}) {
                ExecQuietly(*m_connection, std::string("DROP TABLE ") + table);
            }
        }
    }

    // Dropped first because a failed earlier run on a server may have left the table. Row 1 fills
    // all 11 columns, and row 2 sets only id and name, so columns 2 to 10 of row 2 are NULL.
    void CreateTypesTable() {
        const EngineSpellings& db = GetParam();
        ExecQuietly(*m_connection, "DROP TABLE vx_types");
        Exec(*m_connection,
             "CREATE TABLE vx_types (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, "
             "note TEXT, amount DECIMAL(18,4), ratio " +
                 db.DoubleType + ", flag " + db.BooleanType + ", born DATE, at_time TIME, stamp " +
                 db.TimestampType + ", data " + db.BinaryType + ", big BIGINT)");
        // The literals exercise multi-byte UTF-8 and 9007199254740993, which is 2^53 + 1 and has
        // no exact double, so it only reads back right if it never passes through a double.
        Exec(*m_connection,
             "INSERT INTO vx_types VALUES (1, 'Motörhead', 'Mötley Crüe – 東京', 1234.5678, 0.1, " +
                 db.TrueLiteral + ", '2011-03-05', '14:07:09', '2011-03-05 14:07:09', " +
                 db.BinaryLiteral + ", 9007199254740993)");
        // The doubled quote is SQL's escape; the test expects it to read back as O'Brien.
        Exec(*m_connection, "INSERT INTO vx_types (id, name) VALUES (2, 'O''Brien')");
    }

    // Returns a query already open and positioned on its first row, which is why callers read
    // fields straight away.
    std::unique_ptr<IQuery> OpenQuery(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->Prepare();
        query->Open();
        return query;
    }

    std::int64_t Count(const std::string& table) {
        auto query = OpenQuery("SELECT COUNT(*) FROM " + table);
        return query->AsInteger(0);
    }

    std::filesystem::path m_file;
    std::string m_connectionString;
    std::unique_ptr<IConnection> m_connection;
};

TEST_P(DatabaseAccess, ReadsEveryCommonTypeAsTextAndDateTime) {
    CreateTypesTable();
    auto query = OpenQuery("SELECT * FROM vx_types ORDER BY id");
    // The 11 columns that CreateTypesTable creates.
    ASSERT_EQ(query->FieldCount(), 11);
    EXPECT_EQ(query->FieldName(1), "name");
    ASSERT_FALSE(query->Eof());

    EXPECT_EQ(query->AsText(0), "1");
    EXPECT_EQ(query->AsText(1), "Motörhead");
    EXPECT_EQ(query->AsText(2), "Mötley Crüe – 東京");
    EXPECT_EQ(query->AsText(3), "1234.5678");
    EXPECT_EQ(query->AsText(4), "0.1");
    // A true value reads as "True" on every engine, including MariaDB's BIT(1).
    EXPECT_EQ(query->AsText(5), "True");
    // A DATE comes back as midnight of that day.
    EXPECT_EQ(query->AsDateTime(6), (DateTime{2011, 3, 5, 0, 0, 0, 0}));
    // A TIME comes back on the date 1899-12-30 with its clock part, while its text keeps only the
    // time.
    EXPECT_EQ(query->AsDateTime(7), (DateTime{1899, 12, 30, 14, 7, 9, 0}));
    EXPECT_EQ(query->AsText(7), "14:07:09");
    EXPECT_EQ(query->AsDateTime(8), (DateTime{2011, 3, 5, 14, 7, 9, 0}));
    EXPECT_EQ(query->AsText(8), "2011-03-05 14:07:09");
    EXPECT_TRUE(query->IsBinary(9));
    // The length is given explicitly because the first byte is NUL, which would end a plain C
    // string at once.
    EXPECT_EQ(query->AsText(9), std::string_view("\x00\xff\x10\x41", 4));
    EXPECT_EQ(query->AsText(10), "9007199254740993");
    EXPECT_EQ(query->AsInteger(10), 9007199254740993);
    EXPECT_TRUE(query->AsBoolean(5));

    EXPECT_EQ(query->FieldTypeOf(6), FieldType::Date);
    EXPECT_EQ(query->FieldTypeOf(7), FieldType::Time);
    EXPECT_EQ(query->FieldTypeOf(8), FieldType::DateTime);
    // Both DOUBLE and DOUBLE PRECISION map to Float.
    EXPECT_EQ(query->FieldTypeOf(4), FieldType::Float);
    EXPECT_FALSE(query->IsBinary(1));

    query->Next();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->AsText(1), "O'Brien");
    // Starts at 2 because row 2 set only id and name.
    for (int i = 2; i < query->FieldCount(); ++i)
        EXPECT_TRUE(query->IsNull(i)) << i;
    // Reading a NULL as a date throws rather than giving a default value.
    EXPECT_THROW(query->AsDateTime(8), DatabaseError);
    // The table holds two rows, so a second Next ends the result.
    query->Next();
    EXPECT_TRUE(query->Eof());
}

TEST_P(DatabaseAccess, LongTextComesThroughWhole) {
    CreateTypesTable();
    // Longer than one read piece of the layer, with a two-byte character across piece borders.
    std::string text;
    // Each pass adds 4 bytes ("ab" plus the two-byte é), so the loop stops at exactly 15000
    // repeats, 60000 bytes. The text holds no quote, so it can go into the literal as it is.
    while (text.size() < 60000)
        text += "ab\xc3\xa9";
    Exec(*m_connection, "UPDATE vx_types SET note = '" + text + "' WHERE id = 2");
    auto query = OpenQuery("SELECT note FROM vx_types WHERE id = 2");
    EXPECT_EQ(query->AsText(0), text);
}

TEST_P(DatabaseAccess, FirstRunsTheQueryAgainAndRecordCountIsExact) {
    CreateTypesTable();
    auto query = OpenQuery("SELECT id FROM vx_types ORDER BY id");
    // IsEmpty is checked before moving, on a result of two rows.
    EXPECT_FALSE(query->IsEmpty());
    query->Next();
    // Counting happens while positioned on row 2; the next line checks that this did not move the
    // cursor.
    EXPECT_EQ(query->RecordCount(), 2);
    EXPECT_EQ(query->AsText(0), "2");  // counting kept the position
    query->First();
    EXPECT_EQ(query->AsText(0), "1");

    // A result with no rows is still open, at Eof, with a count of 0.
    auto empty = OpenQuery("SELECT id FROM vx_types WHERE id < 0");
    EXPECT_TRUE(empty->IsOpen());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecordCount(), 0);
}

TEST_P(DatabaseAccess, CommandsReportRowsAffected) {
    CreateTypesTable();
    auto query = m_connection->CreateQuery();
    // The trailing semicolon is accepted by the layer.
    query->SetSQL("INSERT INTO vx_types (id, name) VALUES (3, 'three');");
    query->ExecSQL();
    EXPECT_EQ(query->RowsAffected(), 1);
    query->SetSQL("DELETE FROM vx_types WHERE id >= 2");
    query->ExecSQL();
    // Removes rows 2 and 3, since row 1 has id 1.
    EXPECT_EQ(query->RowsAffected(), 2);
    query->SetSQL("DELETE FROM vx_types WHERE id > 100");
    query->ExecSQL();
    // A statement that matches nothing reports 0.
    EXPECT_EQ(query->RowsAffected(), 0);
}

TEST_P(DatabaseAccess, TransactionCommitsAndAFailingStatementLeavesTheOthers) {
    CreateTypesTable();
    auto query = m_connection->CreateQuery();
    m_connection->BeginTrans();
    query->SetSQL("INSERT INTO vx_types (id, name) VALUES (10, 'ten')");
    query->ExecSQL();
    query->SetSQL("INSERT INTO vx_types (id, name) VALUES (1, 'duplicate key')");
    // The duplicate key fails only that statement: the transaction stays usable, so row 11 can
    // still go in and both 10 and 11 are committed.
    EXPECT_THROW(query->ExecSQL(), DatabaseError);
    query->SetSQL("INSERT INTO vx_types (id, name) VALUES (11, 'eleven')");
    query->ExecSQL();
    m_connection->CommitTrans();
    // With no transaction open, a second commit throws.
    EXPECT_THROW(m_connection->CommitTrans(), DatabaseError);

    // A second connection sees what was committed.
    auto other = OpenConnection(m_connectionString);
    // A separate connection only sees rows 10 and 11 if the commit really reached the database.
    auto check = other->CreateQuery();
    check->SetSQL("SELECT id FROM vx_types WHERE id >= 10 ORDER BY id");
    check->Open();
    EXPECT_EQ(check->RecordCount(), 2);
}

TEST_P(DatabaseAccess, SyntaxErrorRaisesTheDriversMessage) {
    auto query = m_connection->CreateQuery();
    query->SetSQL("SELEC nothing FROM nowhere");
    try {
        query->Open();
        FAIL() << "no error";
    } catch (const DatabaseAccessError& e) {
        // The error carries a non-empty SQL state, and its message includes that state.
        EXPECT_FALSE(e.SqlState().empty());
        EXPECT_NE(std::string(e.what()).find(e.SqlState()), std::string::npos) << e.what();
    }
    // A failed Open leaves the query closed, and the same bad SQL fails through ExecSQL as well.
    EXPECT_FALSE(query->IsOpen());
    EXPECT_THROW(query->ExecSQL(), DatabaseError);
    // The connection is still usable afterwards.
    EXPECT_EQ(OpenQuery("SELECT 1")->AsText(0), "1");
}

TEST_P(DatabaseAccess, CatalogListsTablesViewsColumnsAndKeys) {
    CreateTypesTable();
    Exec(*m_connection,
         "CREATE TABLE vx_parent (a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, "
         "c VARCHAR(10), PRIMARY KEY (a, b))");
    // Dropped first because a previous run may have left the view behind, and TearDown does not
    // drop views.
    ExecQuietly(*m_connection, "DROP VIEW vx_view");
    Exec(*m_connection, "CREATE VIEW vx_view AS SELECT a FROM vx_parent");

    // The cast gives both returns the same type, const TTableInfo*, so the lambda's return type
    // can be deduced.
    auto findTable = [](const TTableInfoArray& tables, const std::string& name) {
        for (const auto& t : tables)
            if (t.Name == name)
                return &t;
        return static_cast<const TTableInfo*>(nullptr);
    };
    TTableInfoArray tables;
    // The default MiscOptions leave views out; tables get ImageIndex 0.
    GetTableInfo(*m_connection, MiscOptions{}, DatabaseEngine::SybaseSQLAnywhere, tables);
    ASSERT_NE(findTable(tables, "vx_parent"), nullptr);
    EXPECT_EQ(findTable(tables, "vx_parent")->TableType, "TABLE");
    EXPECT_EQ(findTable(tables, "vx_parent")->ImageIndex, 0);
    EXPECT_EQ(findTable(tables, "vx_view"), nullptr);

    MiscOptions withViews;
    withViews.DisplayViews = true;
    tables.clear();
    // With DisplayViews set, the view is listed with ImageIndex 1.
    GetTableInfo(*m_connection, withViews, DatabaseEngine::SybaseSQLAnywhere, tables);
    ASSERT_NE(findTable(tables, "vx_view"), nullptr);
    EXPECT_EQ(findTable(tables, "vx_view")->ImageIndex, 1);

    // The stale entry, together with a size of exactly 11, shows that GetFieldTypeInfo replaces
    // the array instead of appending to it.
    TFieldTypeInfoArr columns{{"stale", 0, false}};
    GetFieldTypeInfo(*m_connection, "vx_types", DatabaseEngine::SybaseSQLAnywhere, columns);
    ASSERT_EQ(columns.size(), 11u);
    EXPECT_EQ(columns[0].Name, "id");
    EXPECT_EQ(FieldTypeFromDataType(columns[0].DataType), FieldType::Integer);
    EXPECT_FALSE(columns[0].IsNullable);
    EXPECT_FALSE(columns[1].IsNullable);
    EXPECT_TRUE(columns[2].IsNullable);
    EXPECT_EQ(FieldTypeFromDataType(columns[6].DataType), FieldType::Date);
    EXPECT_EQ(FieldTypeFromDataType(columns[8].DataType), FieldType::DateTime);
    // Compared with the raw code from the parameter row, because the engines disagree on it.
    EXPECT_EQ(columns[3].DataType, GetParam().DecimalCode);  // SQLite says VARCHAR
    EXPECT_EQ(columns[10].DataType, 20);

    // Prefilled with "old" so the check below shows the list is replaced, in key order a, b.
    PrimaryKeyList keys{"old"};
    int reports = 0;
    GetPrimaryKeys(*m_connection, "vx_parent", keys,
                   [&](const std::string&, const std::string&) { ++reports; });
    EXPECT_EQ(keys, (PrimaryKeyList{"a", "b"}));
    // A view has no key: the list comes back empty and nothing is reported as an error.
    GetPrimaryKeys(*m_connection, "vx_view", keys,
                   [&](const std::string&, const std::string&) { ++reports; });
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(reports, 0);
    // Dropped here because TearDown does not drop views.
    ExecQuietly(*m_connection, "DROP VIEW vx_view");
}

TEST_P(DatabaseAccess, LoadTableFieldsCreatesFieldsWithKeysAndNullability) {
    Exec(*m_connection,
         "CREATE TABLE vx_parent (a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, "
         "c VARCHAR(10), PRIMARY KEY (a, b))");
    TZTTable table;
    table.TableName = "vx_parent";
    TConnInfo info;
    info.SourceEngine = DatabaseEngine::SybaseSQLAnywhere;
    PrimaryKeyList keys;
    LoadFieldsOptions options;
    options.ReadPrimaryKeys = true;
    // The table has no fields yet, so each catalog column becomes a new field with its key flag
    // and nullability; new fields are exported.
    const auto columns = LoadTableFields(*m_connection, table, info, keys, options);
    EXPECT_EQ(columns.size(), 3u);
    ASSERT_EQ(table.FieldCount(), 3);
    EXPECT_TRUE(table.GetField(0)->PrimaryKey);
    EXPECT_TRUE(table.GetField(1)->PrimaryKey);
    EXPECT_FALSE(table.GetField(2)->PrimaryKey);
    EXPECT_FALSE(table.GetField(0)->Nullable);
    EXPECT_TRUE(table.GetField(2)->Nullable);
    EXPECT_TRUE(table.GetField(2)->Export);
}

TEST_P(DatabaseAccess, LoadTableFieldsUpdatesOnlyTheFieldsTheTableHolds) {
    Exec(*m_connection,
         "CREATE TABLE vx_parent (a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, "
         "c VARCHAR(10), PRIMARY KEY (a, b))");
    TZTTable table;
    table.TableName = "vx_parent";
    // The existing field is named "C" while the catalog says c, so the names are matched without
    // regard to case.
    TZTField& c = table.AddField();
    c.FieldName = "C";  // the catalog says c: the same field
    c.Export = false;
    c.ClearValue = true;
    c.ReplacementValue = "kept";
    c.PrimaryKey = true;
    TZTField& gone = table.AddField();
    gone.FieldName = "gone";
    gone.PrimaryKey = true;
    gone.Nullable = true;
    TConnInfo info;
    info.SourceEngine = DatabaseEngine::SybaseSQLAnywhere;
    PrimaryKeyList keys{"stale"};
    LoadFieldsOptions options;
    options.ReadPrimaryKeys = true;
    // An existing field keeps the user's Export, ClearValue and ReplacementValue, but its
    // PrimaryKey and Nullable are taken from the catalog.
    LoadTableFields(*m_connection, table, info, keys, options);
    EXPECT_EQ(keys, (PrimaryKeyList{"a", "b"}));
    // Catalog columns a and b are not added to a table that already has fields, and the field
    // "gone" is not removed.
    ASSERT_EQ(table.FieldCount(), 2);  // a and b are not added to a table that has fields
    EXPECT_EQ(table.GetField(0), &c);
    EXPECT_FALSE(c.Export);
    EXPECT_TRUE(c.ClearValue);
    EXPECT_EQ(c.ReplacementValue, "kept");
    EXPECT_FALSE(c.PrimaryKey);
    EXPECT_TRUE(c.Nullable);
    EXPECT_TRUE(gone.PrimaryKey && gone.Nullable);  // not listed: left as it was

    // An Access source keeps the key list of the last other source.
    info.SourceEngine = DatabaseEngine::Access;
    keys = {"c"};
    // With an Access source, the passed key list {"c"} is kept and c is marked as a key from it.
    LoadTableFields(*m_connection, table, info, keys, options);
    EXPECT_EQ(keys, PrimaryKeyList{"c"});
    EXPECT_TRUE(c.PrimaryKey);

    // A key request that fails is reported once and leaves the list as it was.
    m_connection->Close();
    int reports = 0;
    GetPrimaryKeys(*m_connection, "vx_parent", keys,
                   [&](const std::string& routine, const std::string& message) {
                       ++reports;
                       EXPECT_EQ(routine, "GetPrimaryKeys");
                       EXPECT_FALSE(message.empty());
                   });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(keys, PrimaryKeyList{"c"});
    // Reopened so that TearDown can drop the tables.
    m_connection->Open();
}

TEST_P(DatabaseAccess, ClosingTheConnectionLeavesQueriesFailingCleanly) {
    auto query = OpenQuery("SELECT 1");
    m_connection->Close();
    EXPECT_FALSE(m_connection->Connected());
    query->Close();
    // After the connection closes, reopening the query fails with DatabaseAccessError instead of
    // crashing.
    EXPECT_THROW(query->Open(), DatabaseAccessError);
    m_connection->Close();  // twice is harmless
    m_connection->Open();
    // The query is tied to its connection object, so it works again once that object reopens.
    EXPECT_NO_THROW(query->Open());  // the query belongs to the reopened connection again
}

// Each test is named after the engine's Name, for example SQLite.
INSTANTIATE_TEST_SUITE_P(Databases, DatabaseAccess, ::testing::ValuesIn(kDatabases),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace vorlanex::db::testing
