/*
 * Checks TZTTemplate, which stores a connection, misc options and a table schema as a sectioned
 * key=value text file with CRLF line ends. The file has [Database Options], [Misc Options], [Table
 * Info] holding the table count and names, and then one [TableNameN] section per table holding its
 * flags and one FieldNameN list per field. A template is used by setting FilePath, calling
 * OpenFile, then the Read or Write calls, then CloseFile. The tests cover byte-exact writing,
 * round trips of awkward texts, the list rules of FieldListValue and SplitListItems, defaults for
 * missing keys, damaged values and counts, password stripping and all-or-nothing writes.
 */
#include "storage/TemplateFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "StorageTestSupport.h"

namespace vorlanex {
namespace {

using ::testing::ElementsAreArray;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The reference file. Each field value is the name, then the export, clear and primary key flags
// as 0 or 1, then the replacement value; a name or value that holds a blank is quoted. Options
// left at their defaults, such as text trimming or the existing-row choice, do not appear, since
// BuildExample leaves them untouched and the bytes must match.
constexpr std::string_view kExampleFile =
    "[Database Options]\r\n"
    "DSNFrom=Provider=MSDASQL.1;Data Source=SalesDB\r\n"
    "DSNTo=\r\n"
    "FileName=C:\\Exports\\sales.sql\r\n"
    "DBEngine=2\r\n"
    "ODBCDestination=0\r\n"
    "[Misc Options]\r\n"
    "DeleteRecs=0\r\n"
    "DisplaySystem=0\r\n"
    "DisplayViews=1\r\n"
    "DisplaySystemViews=0\r\n"
    "DisplaySynonyms=0\r\n"
    "[Table Info]\r\n"
    "TableCount=2\r\n"
    "TableName1=CUSTOMER\r\n"
    "TableName2=ORDERS\r\n"
    "[TableName1]\r\n"
    "Export=1\r\n"
    "Grayed=0\r\n"
    "FieldCount=3\r\n"
    "FieldName1=CustNo,1,0,1,\r\n"
    "FieldName2=\"Contact Name\",1,0,0,\"n/a\"\r\n"
    "FieldName3=Phone,1,1,0,\r\n"
    "[TableName2]\r\n"
    "Export=0\r\n"
    "Grayed=0\r\n"
    "FieldCount=0\r\n";

// The schema as one line per table and field, so a mismatch shows where it is.
std::string Describe(const TZTDBSchema& schema) {
    std::ostringstream out;
    // Each loop ends where GetTable or GetField returns null. The three field flags print as one
    // run of digits, so 101 means exported, not cleared, and a key.
    for (int i = 0; const TZTTable* table = schema.GetTable(i); ++i) {
        out << "table [" << table->TableName << "] export=" << table->Export
            << " grayed=" << table->Grayed << " position=" << table->Position << "\n";
        for (int j = 0; const TZTField* field = table->GetField(j); ++j) {
            out << "  field [" << field->FieldName << "] " << field->Export << field->ClearValue
                << field->PrimaryKey << " [" << field->ReplacementValue << "]\n";
        }
    }
    return out.str();
}

// Returns the new field so a caller can change it further.
TZTField& AddField(TZTTable& table, std::string name, bool exportFlag, bool clear, bool key,
                   std::string replacement = {}) {
    TZTField& field = table.AddField();
    field.FieldName = std::move(name);
    field.Export = exportFlag;
    field.ClearValue = clear;
    field.PrimaryKey = key;
    field.ReplacementValue = std::move(replacement);
    return field;
}

// Builds in memory what kExampleFile holds. CUSTOMER keeps the table defaults, which the file
// shows as Export=1 and Grayed=0.
void BuildExample(TConnInfo& conn, MiscOptions& misc, TZTDBSchema& schema) {
    conn.DSNFrom = "Provider=MSDASQL.1;Data Source=SalesDB";
    conn.DSNTo = "";
    conn.FileName = "C:\\Exports\\sales.sql";
    conn.DBEngine = DatabaseEngine::MSSQLServer;
    conn.ODBCDestination = false;
    misc = MiscOptions{};
    misc.DisplayViews = true;
    TZTTable& customer = schema.AddTable();
    customer.TableName = "CUSTOMER";
    AddField(customer, "CustNo", true, false, true);
    AddField(customer, "Contact Name", true, false, false, "n/a");
    AddField(customer, "Phone", true, true, false);
    TZTTable& orders = schema.AddTable();
    orders.TableName = "ORDERS";
    orders.Export = false;
}

class TemplateFileTest : public ::testing::Test {
protected:
    // Each helper sets FilePath, opens, runs its sections and closes, in the order every template
    // operation needs.
    void Save(const TConnInfo& conn, const MiscOptions& misc, const TZTDBSchema& schema) {
        m_template.FilePath = m_path.string();
        m_template.OpenFile();
        m_template.WriteDatabaseOptions(conn);
        m_template.WriteMiscOptions(misc);
        m_template.WriteTables(schema);
        m_template.CloseFile();
    }
    void Load(TConnInfo& conn, MiscOptions& misc, TZTDBSchema& schema) {
        m_template.FilePath = m_path.string();
        m_template.OpenFile();
        m_template.ReadDatabaseOptions(conn);
        m_template.ReadMiscOptions(misc);
        m_template.ReadTables(schema);
        m_template.CloseFile();
    }
    std::string LoadTables(TZTDBSchema& schema) {
        m_template.FilePath = m_path.string();
        m_template.OpenFile();
        m_template.ReadTables(schema);
        m_template.CloseFile();
        return Describe(schema);
    }

    TempFolder m_folder;
    std::filesystem::path m_path = m_folder / "sales.etf";
    TZTTemplate m_template;
};

TEST_F(TemplateFileTest, WritesTheExampleByteForByte) {
    TConnInfo conn;
    MiscOptions misc;
    TZTDBSchema schema;
    BuildExample(conn, misc, schema);
    Save(conn, misc, schema);
    EXPECT_EQ(ReadBytes(m_path), kExampleFile);
}

TEST_F(TemplateFileTest, ReadsTheExampleIntoTheSchemaItDescribes) {
    WriteBytes(m_path, kExampleFile);
    TConnInfo conn;
    conn.SourceEngine = DatabaseEngine::Oracle;
    MiscOptions misc;
    misc.DeleteRecs = true;
    TZTDBSchema schema;
    schema.AddTable().TableName = "left over";
    // Load overwrites what the file holds, so DeleteRecs goes back to 0 and the left-over table is
    // replaced. SourceEngine is never named in the file, so it keeps Oracle.
    Load(conn, misc, schema);

    EXPECT_EQ(conn.DSNFrom, "Provider=MSDASQL.1;Data Source=SalesDB");
    EXPECT_EQ(conn.DSNTo, "");
    EXPECT_EQ(conn.FileName, "C:\\Exports\\sales.sql");
    EXPECT_EQ(conn.DBEngine, DatabaseEngine::MSSQLServer);
    EXPECT_FALSE(conn.ODBCDestination);
    EXPECT_EQ(conn.SourceEngine, DatabaseEngine::Oracle);
    EXPECT_FALSE(misc.DeleteRecs);
    EXPECT_TRUE(misc.DisplayViews);
    EXPECT_FALSE(misc.DisplaySystem || misc.DisplaySystemViews || misc.DisplaySynonyms);

    TConnInfo expectedConn;
    MiscOptions expectedMisc;
    TZTDBSchema expected;
    BuildExample(expectedConn, expectedMisc, expected);
    EXPECT_EQ(Describe(schema), Describe(expected));
}

TEST_F(TemplateFileTest, SelectionWithAwkwardTextsReadsBackTheSame) {
    // The texts below need the list rules: an empty field name, quotes, commas, a leading blank, a
    // tab, and bytes that are not UTF-8.
    TConnInfo conn;
    conn.DSNFrom = "Provider=SQLite;Data Source=/data/a b.db";
    conn.DSNTo = "Provider=MSDASQL.1;Data Source=Payroll Live";
    conn.FileName = "/tmp/out file.sql";
    conn.DBEngine = EngineFromValue(kNoEngineSelected);
    conn.ODBCDestination = true;
    MiscOptions misc;
    misc.DeleteRecs = misc.DisplaySystem = misc.DisplaySystemViews = misc.DisplaySynonyms = true;
    TZTDBSchema schema;
    TZTTable& first = schema.AddTable();
    first.TableName = "Order Lines";
    first.Grayed = true;
    AddField(first, "", false, false, false);
    AddField(first, "Say \"hi\"", true, false, false, "\"quoted\" text");
    AddField(first, "a,b", true, false, true, " leading blank");
    AddField(first, "\"lead", false, true, false, "x,y");
    AddField(first, "tab\there", true, false, false, "\xe4\xf6\xfc");
    schema.AddTable().TableName = "EMPTY";
    Save(conn, misc, schema);

    TConnInfo readConn;
    MiscOptions readMisc;
    TZTDBSchema read;
    Load(readConn, readMisc, read);
    EXPECT_EQ(readConn.DSNFrom, conn.DSNFrom);
    EXPECT_EQ(readConn.DSNTo, conn.DSNTo);
    EXPECT_EQ(readConn.FileName, conn.FileName);
    EXPECT_EQ(readConn.DBEngine, conn.DBEngine);
    EXPECT_TRUE(readConn.ODBCDestination);
    EXPECT_TRUE(readMisc.DeleteRecs && readMisc.DisplaySystem && readMisc.DisplaySystemViews &&
                readMisc.DisplaySynonyms);
    EXPECT_FALSE(readMisc.DisplayViews);
    EXPECT_FALSE(readMisc.TrimTextEnds);
    EXPECT_EQ(Describe(read), Describe(schema));

    // These options were never set, so they read back as their defaults: Fail, no key following
    // and one job.
    EXPECT_EQ(readMisc.Existing, ExistingRows::Fail);
    EXPECT_FALSE(readMisc.FollowKeys);
    EXPECT_EQ(readMisc.Jobs, 1);

    // The trimming of text ends and what becomes of rows whose key the target holds are written
    // where they are chosen, and read back.
    misc.TrimTextEnds = true;
    misc.Existing = ExistingRows::Update;
    misc.FollowKeys = true;
    misc.Jobs = 4;
    first.RowFilter = "Country = 'Germany' AND \"City\" <> ''";
    schema.GetTable(1)->Dependents = true;
    first.ReferencedOnly = true;
    // The second save reuses the same file. RowFilter, Dependents and ReferencedOnly are kept per
    // table, and a table without them reads them back as empty or false.
    Save(conn, misc, schema);
    Load(readConn, readMisc, read);
    EXPECT_TRUE(readMisc.TrimTextEnds);
    EXPECT_EQ(readMisc.Existing, ExistingRows::Update);
    EXPECT_EQ(read.GetTable(0)->RowFilter, first.RowFilter);
    EXPECT_EQ(read.GetTable(1)->RowFilter, "");
    EXPECT_TRUE(readMisc.FollowKeys);
    EXPECT_EQ(readMisc.Jobs, 4);
    EXPECT_FALSE(read.GetTable(0)->Dependents);
    EXPECT_TRUE(read.GetTable(1)->Dependents);
    EXPECT_TRUE(read.GetTable(0)->ReferencedOnly);
    EXPECT_FALSE(read.GetTable(1)->ReferencedOnly);
}

// A choice the program does not know is a clear error naming it, never a silent default: an
// unknown ExistingRows, a number of tables at once that no run can take.
TEST_F(TemplateFileTest, AnUnknownChoiceIsAnError) {
    MiscOptions keep;
    keep.Existing = ExistingRows::Keep;
    MiscOptions twoAtOnce;
    twoAtOnce.Jobs = 2;
    const struct {
        const MiscOptions& misc;
        std::string written;
        std::string bad;
    } cases[] = {{keep, "ExistingRows=keep", "ExistingRows=overwrite"},
                 {twoAtOnce, "Jobs=2", "Jobs=0"},
                 {twoAtOnce, "Jobs=2", "Jobs=17"},
                 {twoAtOnce, "Jobs=2", "Jobs=two"},
                 {twoAtOnce, "Jobs=2", "Jobs=-3"}};
    // Each case saves a valid value, swaps its written text in the file for the bad one, and
    // expects the load to fail with a message that quotes it. Jobs=2 and Jobs=4 load; 0, 17, a
    // word and a negative number do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        TConnInfo conn;
        TZTDBSchema schema;
        Save(conn, c.misc, schema);
        std::string text;
        {
            std::ifstream in(m_path, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const size_t at = text.find(c.written);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, c.written.size(), c.bad);
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
        TConnInfo readConn;
        MiscOptions readMisc;
        TZTDBSchema read;
        try {
            Load(readConn, readMisc, read);
            ADD_FAILURE() << "read without a word";
        } catch (const StorageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.bad), std::string::npos);
        }
    }
}

struct FieldCase {
    const char* name;
    const char* replacement;
    const char* written;
    const char* readReplacement;
};

TEST(FieldListValueTest, QuotesNamesAndReplacementValuesOnlyWhereNeeded) {
    // Names are quoted when they hold a blank or a comma or start with a quote, and inner quotes
    // are doubled; a"b is written bare because its quote is not at the start. A replacement is
    // quoted for a leading blank, a comma or a quote. A replacement made only of blanks, a tab or
    // a vertical tab is written bare and reads back empty, because splitting drops it.
    const FieldCase cases[] = {
        {"CustNo", "", "CustNo,1,0,0,", ""},
        {"Contact Name", "n/a", "\"Contact Name\",1,0,0,\"n/a\"", "n/a"},
        {"A", "   ", "A,1,0,0,   ", ""},
        {"A", " x", "A,1,0,0,\" x\"", " x"},
        {"A", "\t", "A,1,0,0,\t", ""},
        {"A", "\v", "A,1,0,0,\v", ""},
        {"a\"b", "say \"hi\"", "a\"b,1,0,0,\"say \"\"hi\"\"\"", "say \"hi\""},
        {"x,y", "1,2", "\"x,y\",1,0,0,\"1,2\"", "1,2"},
        {"\"q", "", "\"\"\"q\",1,0,0,", ""},
    };
    TempFolder folder;
    TZTDBSchema schema;
    TZTTable& table = schema.AddTable();
    for (const FieldCase& c : cases) {
        const TZTField& field = AddField(table, c.name, true, false, false, c.replacement);
        EXPECT_EQ(FieldListValue(field), c.written) << c.name;
    }
    TZTTemplate file;
    file.FilePath = (folder / "t.etf").string();
    file.OpenFile();
    file.WriteTables(schema);
    TZTDBSchema read;
    file.ReadTables(read);
    ASSERT_EQ(read.GetTable(0)->FieldCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; const FieldCase& c : cases) {
        const TZTField& field = *read.GetTable(0)->GetField(i++);
        EXPECT_EQ(field.FieldName, c.name);
        EXPECT_EQ(field.ReplacementValue, c.readReplacement) << c.name;
    }
}

struct SplitCase {
    std::string value;
    std::vector<std::string> items;
};

TEST(SplitListItemsTest, FollowsTheListRule) {
    // A value splits on commas and also on blanks, tabs and control bytes outside quotes, so an
    // unquoted Contact Name gives two items. Blanks around items are dropped. A comma at the very
    // end adds an empty item, but "a , " gives only a.
    const SplitCase cases[] = {
        {"CustNo,1,0,1,", {"CustNo", "1", "0", "1", ""}},
        {"\"Contact Name\",1,0,0,\"n/a\"", {"Contact Name", "1", "0", "0", "n/a"}},
        {"Contact Name,1,0,0,", {"Contact", "Name", "1", "0", "0", ""}},
        {"A,1,0,0", {"A", "1", "0", "0"}},
        {"A,1,0,0,x,y", {"A", "1", "0", "0", "x", "y"}},
        {"", {}},
        {"   ", {}},
        {",", {"", ""}},
        {",,", {"", "", ""}},
        {"  a , b ,", {"a", "b", ""}},
        {"a , ", {"a"}},
        {"\"x\"\"y\",z", {"x\"y", "z"}},
        {"\"open, never closed", {"open, never closed"}},
        {"\"a\"b,c", {"a", "b", "c"}},
        {"a\"b\",c", {"a\"b\"", "c"}},
        {"a\tb", {"a", "b"}},
        {std::string("a\0,b", 4), {"a"}},
        {"\x01\x02x", {"x"}},
        {"\xff\xfe,\x80", {"\xff\xfe", "\x80"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_THAT(SplitListItems(c.value), ElementsAreArray(c.items)) << "value: " << c.value;
    }
}

TEST_F(TemplateFileTest, FieldValuesAreReadByTheFieldRules) {
    // FieldName1 has only four items and is skipped, and FieldName4 is missing. Six takes x and
    // drops y, and the quoted blanks of NoReplace read as empty. Bits shows 2 reading as true, 256
    // as false and the hex 0x1 as true.
    WriteBytes(m_path,
               "[Table Info]\r\nTableCount=1\r\nTableName1=T\r\n"
               "[TableName1]\r\nExport=1\r\nGrayed=1\r\nFieldCount=6\r\n"
               "FieldName1=Short,1,0,0\r\n"
               "FieldName2=Six,1,0,0,x,y\r\n"
               "FieldName3=Bits,2,256,0x1,\r\n"
               "FieldName5=  C , 0 , 1 , 0 ,   \r\n"
               "FieldName6=NoReplace,1,0,0,\"   \"\r\n");
    TZTDBSchema schema;
    EXPECT_EQ(LoadTables(schema),
              "table [T] export=1 grayed=1 position=0\n"
              "  field [Six] 100 [x]\n"
              "  field [Bits] 101 []\n"
              "  field [C] 010 []\n"
              "  field [NoReplace] 100 []\n");
}

TEST_F(TemplateFileTest, FlagThatIsNoIntegerEndsTheReadingAndKeepsWhatWasRead) {
    // Reading stops at the flag "yes" in SECOND's second field. FIRST and SECOND's first field
    // stay, and THIRD is never added.
    WriteBytes(m_path,
               "[Table Info]\r\nTableCount=3\r\nTableName1=FIRST\r\nTableName2=SECOND\r\n"
               "TableName3=THIRD\r\n"
               "[TableName1]\r\nExport=1\r\nFieldCount=1\r\nFieldName1=A,1,0,0,\r\n"
               "[TableName2]\r\nExport=1\r\nFieldCount=2\r\nFieldName1=B,1,0,0,\r\n"
               "FieldName2=C,yes,0,0,\r\n"
               "[TableName3]\r\nExport=1\r\n");
    TZTDBSchema schema;
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    try {
        m_template.ReadTables(schema);
        FAIL() << "no error";
    } catch (const StorageError& e) {
        EXPECT_STREQ(e.what(), "'yes' is not a valid integer value");
    }
    EXPECT_EQ(Describe(schema),
              "table [FIRST] export=1 grayed=0 position=0\n"
              "  field [A] 100 []\n"
              "table [SECOND] export=1 grayed=0 position=1\n"
              "  field [B] 100 []\n");
}

TEST_F(TemplateFileTest, MissingFileSectionsAndKeysGiveTheDefaults) {
    // Without a file every option takes its default and the old schema is emptied. The engine
    // default is SybaseSQLAnywhere, and the ODBC destination default is true.
    TConnInfo conn;
    conn.DSNFrom = "stale";
    conn.DBEngine = DatabaseEngine::Access;
    conn.ODBCDestination = false;
    MiscOptions misc;
    misc.DeleteRecs = misc.DisplaySystem = misc.DisplayViews = misc.DisplaySystemViews =
        misc.DisplaySynonyms = true;
    TZTDBSchema schema;
    schema.AddTable();
    Load(conn, misc, schema);  // no file at all
    EXPECT_EQ(conn.DSNFrom, "");
    EXPECT_EQ(conn.DBEngine, DatabaseEngine::SybaseSQLAnywhere);
    EXPECT_TRUE(conn.ODBCDestination);
    EXPECT_FALSE(misc.DeleteRecs || misc.DisplaySystem || misc.DisplayViews ||
                 misc.DisplaySystemViews || misc.DisplaySynonyms);
    EXPECT_EQ(schema.CountTables(kCountAll), 0);

    WriteBytes(m_path,
               "[Database Options]\r\nDSNFrom=x\r\n"
               "[Table Info]\r\nTableCount=2\r\nTableName1=ONE\r\n");
    conn.DBEngine = DatabaseEngine::Access;
    conn.ODBCDestination = false;
    Load(conn, misc, schema);
    EXPECT_EQ(conn.DBEngine, DatabaseEngine::SybaseSQLAnywhere);
    EXPECT_TRUE(conn.ODBCDestination);
    // TableCount=2 with only TableName1 yields a second table with an empty name. A table without
    // an Export key reads as not exported, unlike a table made by AddTable.
    EXPECT_EQ(Describe(schema),
              "table [ONE] export=0 grayed=0 position=0\n"
              "table [] export=0 grayed=0 position=1\n");
}

TEST_F(TemplateFileTest, EngineKeepsTheLowEightBits) {
    // 300 reads as 44, which is 300 minus 256, and -1 reads as 255. The hex 0x3 reads as 3, and
    // the word five as 4.
    const std::pair<const char*, int> cases[] = {
        {"300", 44}, {"-1", 255}, {"0x3", 3}, {"five", 4}, {"5", 5}};
    for (const auto& [text, engine] : cases) {
        WriteBytes(m_path, std::string("[Database Options]\r\nDBEngine=") + text + "\r\n");
        TConnInfo conn;
        m_template.FilePath = m_path.string();
        m_template.OpenFile();
        m_template.ReadDatabaseOptions(conn);
        m_template.CloseFile();
        EXPECT_EQ(EngineValue(conn.DBEngine), engine) << text;
    }
}

TEST_F(TemplateFileTest, EmptySchemaWritesACountOfZeroAndReadsEmpty) {
    TZTDBSchema empty;
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    m_template.WriteTables(empty);
    // The bytes are checked before any CloseFile, so each write reaches the file at once. Reading
    // the zero count then also removes the schema's existing table.
    EXPECT_EQ(ReadBytes(m_path), "[Table Info]\r\nTableCount=0\r\n");
    TZTDBSchema schema;
    schema.AddTable();
    m_template.ReadTables(schema);
    EXPECT_EQ(schema.CountTables(kCountAll), 0);
}

TEST_F(TemplateFileTest, SavingFewerTablesKeepsTheOldSectionsButReadsTheNewCount) {
    TConnInfo conn;
    MiscOptions misc;
    TZTDBSchema seven;
    for (int i = 1; i <= 7; ++i) {
        TZTTable& table = seven.AddTable();
        table.TableName = "OLD" + std::to_string(i);
        AddField(table, "F1", true, false, false);
        AddField(table, "F2", true, false, false);
    }
    // Seven tables of two fields are saved first; then five tables of one field go over the same
    // file.
    Save(conn, misc, seven);
    TZTDBSchema five;
    for (int i = 1; i <= 5; ++i) {
        TZTTable& table = five.AddTable();
        table.TableName = "NEW" + std::to_string(i);
        AddField(table, "G1", false, true, false);
    }
    Save(conn, misc, five);

    const std::string bytes = ReadBytes(m_path);
    // The sixth and seventh sections remain, but [Table Info] no longer names them, so reading
    // stops at five.
    EXPECT_NE(bytes.find("[TableName6]\r\nExport=1\r\nGrayed=0\r\nFieldCount=2\r\n"), bytes.npos);
    EXPECT_NE(bytes.find("[TableName7]"), bytes.npos);
    EXPECT_EQ(bytes.find("TableName6="), bytes.npos);
    // The shorter table's section lost the field keys of its longer predecessor.
    EXPECT_NE(bytes.find("[TableName1]\r\nExport=1\r\nGrayed=0\r\nFieldCount=1\r\n"
                         "FieldName1=G1,0,1,0,\r\n["),
              bytes.npos);
    TZTDBSchema read;
    EXPECT_EQ(LoadTables(read), Describe(five));
}

TEST_F(TemplateFileTest, ConnectionStringsAreWrittenWithoutPasswords) {
    TConnInfo conn;
    // Password keys, the Jet database password included, are removed from the written strings,
    // even inside a quoted part. Reading a file that still holds a password keeps it.
    conn.DSNFrom = "Provider=MSDASQL.1;Password=secret;User ID=u1;Data Source=Payroll";
    conn.DSNTo = "Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=db;Password=p2";
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    m_template.WriteDatabaseOptions(conn);
    m_template.CloseFile();
    const std::string bytes = ReadBytes(m_path);
    EXPECT_NE(bytes.find("DSNFrom=Provider=MSDASQL.1;User ID=u1;Data Source=Payroll\r\n"),
              bytes.npos);
    EXPECT_NE(bytes.find("DSNTo=Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=db\r\n"),
              bytes.npos);
    EXPECT_EQ(bytes.find("secret"), bytes.npos);
    EXPECT_EQ(StoredConnectionString("Password=a;Jet OLEDB:Database Password=b;Data Source=x"),
              "Data Source=x");
    // A password inside the quoted ODBC string goes, the quotes and the rest stay.
    EXPECT_EQ(StoredConnectionString(
                  "Provider=MSDASQL.1;Extended Properties=\"Password=a;DSN=x\";User ID=u"),
              "Provider=MSDASQL.1;Extended Properties=\"DSN=x\";User ID=u");

    // Files written with passwords still open with them.
    WriteBytes(m_path, "[Database Options]\r\nDSNFrom=Data Source=x;Password=old\r\n");
    TConnInfo read;
    m_template.OpenFile();
    m_template.ReadDatabaseOptions(read);
    EXPECT_EQ(read.DSNFrom, "Data Source=x;Password=old");
}

TEST_F(TemplateFileTest, FailedWriteLeavesTheFileAsItWas) {
    WriteBytes(m_path, kExampleFile);
    TZTDBSchema schema;
    schema.AddTable().TableName = "fine";
    schema.AddTable().TableName = "bad\nname";
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    // A table name with a line break makes WriteTables fail, and the example file stays byte for
    // byte.
    EXPECT_THROW(m_template.WriteTables(schema), StorageError);
    EXPECT_EQ(ReadBytes(m_path), kExampleFile);

    // A folder that does not exist makes the write fail with a message naming the path.
    const std::filesystem::path missing = m_folder / "no folder" / "t.etf";
    m_template.FilePath = missing.string();
    m_template.OpenFile();
    try {
        m_template.WriteMiscOptions(MiscOptions{});
        FAIL() << "no error";
    } catch (const StorageError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missing.string());
    }
}

TEST_F(TemplateFileTest, AWholeTemplateIsWrittenInOnePieceOrNotAtAll) {
    TConnInfo conn;
    MiscOptions misc;
    TZTDBSchema schema;
    BuildExample(conn, misc, schema);
    // Names a template cannot hold are refused before anything is written, the name told.
    struct Case {
        const char* table;
        const char* field;
        const char* replacement;
        const char* message;
    };
    const Case cases[] = {
        {"two\nlines", "a", "", "The table \"two\nlines\" holds a line break"},
        {"t", "a\rb", "", "The field \"t.a\rb\" holds a line break"},
        {"t", "a", "x\r\ny", "The replacement value of the field \"t.a\" holds a line break"},
    };
    // WriteTemplate checks every name before writing and creates no file when one is refused. The
    // message is matched as a prefix, since it may go on after the name.
    for (const auto& c : cases) {
        TZTDBSchema bad;
        AddField(bad.AddTable(), c.field, true, false, false, c.replacement).FieldName = c.field;
        bad.GetTable(0)->TableName = c.table;
        std::filesystem::remove(m_path);
        m_template.FilePath = m_path.string();
        m_template.OpenFile();
        try {
            m_template.WriteTemplate(conn, misc, bad);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const StorageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        m_template.CloseFile();
        EXPECT_FALSE(std::filesystem::exists(m_path)) << c.message;
    }
    m_template.OpenFile();
    m_template.WriteTemplate(conn, misc, schema);
    m_template.CloseFile();
    // The valid schema written in one call gives the same bytes as the separate section writes.
    EXPECT_EQ(ReadBytes(m_path), kExampleFile);
}

TEST_F(TemplateFileTest, OnlyARegularFileOpensAsATemplate) {
    const auto fifo = m_folder / "pipe.etf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO and a directory are both refused at OpenFile, with the path in the message.
    for (const auto& path : {fifo, m_folder.Path()}) {
        m_template.FilePath = path.string();
        try {
            m_template.OpenFile();
            ADD_FAILURE() << "opened " << path;
        } catch (const StorageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The template " + path.string() + " is not a regular file");
        }
    }
    // A missing file is no error: it reads as the defaults.
    m_template.FilePath = (m_folder / "missing.etf").string();
    EXPECT_NO_THROW(m_template.OpenFile());
}

TEST_F(TemplateFileTest, CountsBeyondTheStoredKeysReadAsDefaults) {
    // TableCount=3 with no names yields three tables with empty names, not exported. FieldCount=2
    // with no FieldName keys yields no fields.
    WriteBytes(m_path, "[Table Info]\r\nTableCount=3\r\n[TableName2]\r\nFieldCount=2\r\n");
    TZTDBSchema schema;
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    m_template.ReadTables(schema);
    ASSERT_EQ(schema.CountTables(kCountAll), 3);
    EXPECT_EQ(schema.GetTable(2)->TableName, "");
    EXPECT_FALSE(schema.GetTable(2)->Export);
    EXPECT_EQ(schema.GetTable(1)->FieldCount(), 0);  // empty field values are skipped
}

TEST_F(TemplateFileTest, DamagedCountsAreReportedInsteadOfRead) {
    // A count larger than the file can hold is refused before any table is built; here a
    // TableCount of two billion.
    WriteBytes(m_path, "[Table Info]\r\nTableCount=2000000000\r\nTableName1=A\r\n");
    TZTDBSchema schema;
    m_template.FilePath = m_path.string();
    m_template.OpenFile();
    try {
        m_template.ReadTables(schema);
        FAIL() << "no error";
    } catch (const StorageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "TableCount=2000000000 in [Table Info] is more than "
                  "the template file " +
                      m_path.string() + " holds");
    }
    WriteBytes(m_path,
               "[Table Info]\r\nTableCount=1\r\nTableName1=A\r\n"
               "[TableName1]\r\nFieldCount=0x7FFFFFFF\r\n");
    m_template.OpenFile();
    EXPECT_THROW(m_template.ReadTables(schema), StorageError);
    // After the FieldCount failure, the schema holds the one table read before it.
    EXPECT_EQ(schema.CountTables(kCountAll), 1);

    // Each count alone is near the keys held; together they claim far more.
    std::string many = "[Table Info]\r\nTableCount=400\r\n";
    // 400 tables of 3000 fields claim 1,200,000 fields, against a file of 400 short sections.
    for (int i = 1; i <= 400; ++i)
        many += "[TableName" + std::to_string(i) + "]\r\nFieldCount=3000\r\n";
    WriteBytes(m_path, many);
    m_template.OpenFile();
    EXPECT_THROW(m_template.ReadTables(schema), StorageError);
}

TEST(TemplateFileStateTest, OperationsNeedAnOpenFile) {
    // Reading or writing outside an OpenFile and CloseFile pair throws logic_error, and IsOpen
    // follows that pair.
    TZTTemplate file;
    TConnInfo conn;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_THROW(file.ReadDatabaseOptions(conn), std::logic_error);
    file.OpenFile();
    EXPECT_TRUE(file.IsOpen());
    file.CloseFile();
    EXPECT_THROW(file.WriteDatabaseOptions(conn), std::logic_error);
}

}  // namespace
}  // namespace vorlanex
