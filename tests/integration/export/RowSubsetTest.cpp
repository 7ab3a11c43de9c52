// Subsets that keep their foreign keys whole, read out of Chinook held by each engine with the
// sample's eleven foreign keys: the German customers, their invoices and invoice lines as
// dependents, and every row those refer to, against a closure written by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ExportTestSupport.h"
#include "db/CatalogReader.h"
#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex::testing {
namespace {

// Checks row subsets that keep foreign keys whole. The source is the Chinook sample held by
// SQLite, PostgreSQL or MariaDB, and the target is an emptied SQLite copy of the same sample.
// SetUp gives each engine the sample: SQLite reads the copied fixture directly, while the servers
// get it copied by the program and then have the sample's foreign keys added. runOf builds a run
// over every sample table as the source's catalog names it, ticking only the given ones, and table
// finds a run's table by name. expectedSubset computes the closure in plain SQL on the sample, and
// the tests compare the target or the check's findings with it. kKeys pairs each table with the
// column whose values are compared.
const std::vector<std::pair<std::string, std::string>> kKeys = {
    {"Artist", "ArtistId"},          {"Album", "AlbumId"},
    {"Employee", "EmployeeId"},      {"Customer", "CustomerId"},
    {"Invoice", "InvoiceId"},        {"Genre", "GenreId"},
    {"MediaType", "MediaTypeId"},    {"Track", "TrackId"},
    {"Playlist", "PlaylistId"},      {"PlaylistTrack", "PlaylistId"},
    {"InvoiceLine", "InvoiceLineId"}};

// Children first, so that each can be dropped while its foreign keys stand.
const std::vector<std::string> kDropOrder = {"PlaylistTrack", "InvoiceLine", "Invoice",  "Customer",
                                             "Employee",      "Track",       "Playlist", "Album",
                                             "Artist",        "Genre",       "MediaType"};

// Each instance copies this file into its own folder before opening anything, so the fixture file
// itself is only read.
std::filesystem::path fixture() {
    return std::string(VORLANEX_FIXTURES_DIR) + "/chinook/Chinook_Sqlite.sqlite";
}

// Only the first column of each row is kept, and equal values collapse into one, so results from
// engines that return rows in different orders compare equal as sets.
std::set<std::string> keysOf(TestConnection& db, const std::string& sql) {
    std::set<std::string> keys;
    for (const auto& row : db.Rows(sql))
        keys.insert(row.at(0));
    return keys;
}

// The closure written by hand on the sample itself.
std::map<std::string, std::set<std::string>> expectedSubset(TestConnection& sample) {
    const std::string customers = "SELECT CustomerId FROM Customer WHERE Country = 'Germany'";
    const std::string invoices =
        "SELECT InvoiceId FROM Invoice WHERE CustomerId IN (" + customers + ")";
    // Each query nests the previous one, so a row is expected only if references lead to it from
    // the German customers: the lines of their invoices, the tracks those lines name, then the
    // albums of those tracks.
    const std::string lines = "SELECT * FROM InvoiceLine WHERE InvoiceId IN (" + invoices + ")";
    const std::string tracks =
        "SELECT * FROM Track WHERE TrackId IN (SELECT TrackId FROM (" + lines + "))";
    const std::string albums =
        "SELECT * FROM Album WHERE AlbumId IN (SELECT AlbumId FROM (" + tracks + "))";
    std::map<std::string, std::set<std::string>> expected;
    expected["Customer"] = keysOf(sample, customers);
    expected["Invoice"] = keysOf(sample, invoices);
    expected["InvoiceLine"] = keysOf(sample, "SELECT InvoiceLineId FROM (" + lines + ")");
    expected["Track"] = keysOf(sample, "SELECT TrackId FROM (" + tracks + ")");
    expected["Album"] = keysOf(sample, "SELECT AlbumId FROM (" + albums + ")");
    // Artists, genres and media types are only those referred to by the albums and tracks already
    // reached, not every row of their tables.
    expected["Artist"] = keysOf(sample, "SELECT DISTINCT ArtistId FROM (" + albums + ")");
    expected["Genre"] = keysOf(sample, "SELECT DISTINCT GenreId FROM (" + tracks + ")");
    expected["MediaType"] = keysOf(sample, "SELECT DISTINCT MediaTypeId FROM (" + tracks + ")");
    // The support representatives of the customers, and everyone up their chain.
    expected["Employee"] = keysOf(
        sample,
        "WITH RECURSIVE chain(id) AS (SELECT SupportRepId FROM Customer WHERE Country = "
        "'Germany' UNION SELECT e.ReportsTo FROM Employee e JOIN chain ON e.EmployeeId = chain.id "
        "WHERE e.ReportsTo IS NOT NULL) SELECT id FROM chain");
    // The playlist tables are expected empty: no reference followed out of the chosen rows reaches
    // them.
    expected["Playlist"] = {};
    expected["PlaylistTrack"] = {};
    return expected;
}

// Parameterised by the source engine; each instance works in its own folder named after that
// engine.
class RowSubsets : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        m_folder = FreshFolder(std::string("subset-") + EngineName(GetParam()));
        std::filesystem::copy_file(fixture(), m_folder / "sample.sqlite");
        m_sample = std::make_unique<TestConnection>("Provider=SQLite;Data Source=" +
                                                    (m_folder / "sample.sqlite").string());
        // For SQLite the TestDatabase is only a shell: its connection is closed, pointed at the
        // copied sample and opened again, so the source is the sample file itself and nothing is
        // copied.
        if (GetParam() == Engine::SQLite) {
            m_source = std::make_unique<TestDatabase>(Engine::SQLite, m_folder, "unused");
            m_source->Connection().Close();
            m_source->Connection().SetConnectionString("Provider=SQLite;Data Source=" +
                                                       (m_folder / "sample.sqlite").string());
            m_source->Connection().Open();
        } else {
            // On a server, tables left by an earlier run are dropped first, and then the program
            // copies the sample in.
            m_source = std::make_unique<TestDatabase>(GetParam(), m_folder, "source");
            dropSample(*m_source);
            copySample();
        }
        // The target: the sample's own tables and foreign keys, without rows.
        std::filesystem::copy_file(fixture(), m_folder / "target.sqlite");
        m_target = std::make_unique<TestConnection>("Provider=SQLite;Data Source=" +
                                                    (m_folder / "target.sqlite").string());
        // Rows are deleted children first, in kDropOrder, so no delete removes a row that another
        // table still refers to.
        for (const std::string& table : kDropOrder)
            m_target->Exec("DELETE FROM " + table);
    }
    void TearDown() override {
        // Only the servers keep tables between runs; m_source is null if SetUp stopped before
        // creating it.
        if (GetParam() != Engine::SQLite && m_source)
            dropSample(*m_source);
    }

    void dropSample(TestDatabase& db) {
        // MariaDB will not drop a table that others refer to while its foreign key checks are on,
        // so the checks are off for the drops and back on afterwards; PostgreSQL gets CASCADE
        // instead.
        if (db.Kind() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 0");
        for (const std::string& table : kDropOrder)
            db.Exec("DROP TABLE IF EXISTS " + table +
                    (db.Kind() == Engine::PostgreSQL ? " CASCADE" : ""));
        if (db.Kind() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 1");
    }

    // The sample into the server by the program, then its foreign keys as the sample declares
    // them.
    void copySample() {
        TestConnection& sample = *m_sample;
        RunFixture run(sample.Connection(), m_source->Connection(), m_folder);
        for (const auto& [table, key] : kKeys)
            AddTable(run.Schema, table);
        // CreateMissingTables makes all eleven tables on the server from the sample's catalog, and
        // the export then fills them; any failed statement stops the copy here.
        const CheckReport report = CreateMissingTables(run);
        ASSERT_EQ(report.Created.size(), kKeys.size());
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        ASSERT_EQ(run.Run->FailedStatementCount(), 0);
        int declared = 0;
        for (const auto& [table, key] : kKeys) {
            for (const auto& fk : sample.Rows("SELECT \"from\", \"table\", \"to\" FROM "
                                              "pragma_foreign_key_list('" +
                                              table + "')")) {
                m_source->Exec("ALTER TABLE " + table + " ADD FOREIGN KEY (" + fk.at(0) +
                               ") REFERENCES " + fk.at(1) + " (" + fk.at(2) + ")");
                ++declared;
            }
        }
        ASSERT_EQ(declared, 11);
    }

    // A run of the sample's tables as the source names them, into the target database.
    std::unique_ptr<RunFixture> runOf(const std::set<std::string>& ticked) {
        auto run =
            std::make_unique<RunFixture>(m_source->Connection(), m_target->Connection(), m_folder);
        // The catalog gives each table's name as this engine holds it, so a name that PostgreSQL
        // has folded is still found by SameName and used as the catalog spells it.
        TTableInfoArray catalog;
        db::GetTableInfo(m_source->Connection(), MiscOptions{},
                         GetConnectionEngine(m_source->ConnectionString()), catalog);
        for (const auto& [table, key] : kKeys) {
            for (const auto& entry : catalog) {
                // Every sample table is put in the run, but only the ticked ones start with Export
                // set; the run itself may tick the others.
                if (SameName(entry.Name, table))
                    AddTable(run->Schema, entry.Name).Export = ticked.count(table) > 0;
            }
        }
        // The run writes straight into the target database rather than into a script file.
        run->Info.ODBCDestination = true;
        return run;
    }

    // Searches every table, whatever its tick, by SameName, and throws when none matches, so a
    // mistyped name fails the test.
    static TZTTable& table(RunFixture& run, const std::string& name) {
        for (int i = 0; i < run.Schema.CountTables(kCountAll); ++i) {
            if (SameName(run.Schema.GetTable(i)->TableName, name))
                return *run.Schema.GetTable(i);
        }
        throw std::runtime_error("no table " + name);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<TestConnection> m_sample;
    std::unique_ptr<TestDatabase> m_source;
    std::unique_ptr<TestConnection> m_target;
};

TEST_P(RowSubsets, DependentsWithTheirKeysFollowedGiveTheClosureAndKeepEveryKeyWhole) {
    // Customer is filtered to Germany, and Invoice and InvoiceLine take the rows that depend on
    // the chosen ones; FollowKeys then has the run add the rows those refer to.
    std::unique_ptr<RunFixture> run = runOf({"Customer", "Invoice", "InvoiceLine"});
    table(*run, "Customer").RowFilter = "Country = 'Germany'";
    table(*run, "Invoice").Dependents = true;
    table(*run, "InvoiceLine").Dependents = true;
    run->Misc.FollowKeys = true;
    ASSERT_EQ(run->Export(), ExportOutcome::Complete);
    EXPECT_EQ(run->Run->FailedStatementCount(), 0) << ReadFile(run->Run->ErrorLog().Path());

    // kKeys gives the column compared for each table, for example InvoiceLineId for InvoiceLine.
    for (const auto& [name, keys] : expectedSubset(*m_sample)) {
        const std::string key = std::find_if(kKeys.begin(), kKeys.end(), [&](const auto& k) {
                                    return k.first == name;
                                })->second;
        EXPECT_EQ(keysOf(*m_target, "SELECT " + key + " FROM " + name), keys) << name;
        // Ticked by following the keys, and said so.
        const bool followed = name != "Customer" && name != "Invoice" && name != "InvoiceLine" &&
                              name != "Playlist" && name != "PlaylistTrack";
        // The hand-ticked tables have rows expected and must stay ticked, the playlist tables
        // expect none and must stay unticked, and every other table must have been ticked by the
        // run.
        EXPECT_EQ(table(*run, name).Export, followed || !keys.empty()) << name;
        if (followed) {
            const auto lines = run->LogLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                // A log line must say that this table was ticked for chosen rows, with the table's
                // name matched by SameName at a fixed place in the line.
                return line.find(" was ticked: chosen rows of ") != std::string::npos &&
                       SameName(line.substr(6, name.size()), name);
            })) << name;
        }
    }
    // SQLite's foreign_key_check lists each row whose reference finds no row; an empty result
    // means every key of the copy is whole.
    EXPECT_TRUE(m_target->Rows("PRAGMA foreign_key_check").empty());
}

// Without the keys followed, check counts the chosen rows whose foreign keys refer to rows the
// copy leaves behind, per key; a table copied whole leaves none.
TEST_P(RowSubsets, CheckCountsTheRowsAFilteredCopyOrphans) {
    // Invoice and Employee go whole while Customer is filtered, so invoices of customers outside
    // Germany refer to customers the copy leaves behind. The customers' references to Employee all
    // find their rows, so exactly one orphan finding is expected.
    std::unique_ptr<RunFixture> run = runOf({"Customer", "Invoice", "Employee"});
    table(*run, "Customer").RowFilter = "Country = 'Germany'";
    CheckOptions options;
    options.CountExistingKeys = false;
    // CheckTarget reads the source engine through run->Info, so it is set before the call.
    run->Info.SourceEngine = GetConnectionEngine(m_source->ConnectionString());
    const CheckReport report = CheckTarget(m_source->Connection(), m_target->Connection(),
                                           run->Schema, run->Info, run->Misc, options);
    std::vector<std::string> orphans;
    for (const CheckFinding& finding : report.Findings) {
        if (finding.Kind == "orphan-rows")
            orphans.push_back(FindingLine(finding));
    }
    // Each orphan finding is rendered by FindingLine; the single expected one names Invoice and
    // the count of its chosen rows that refer to missing customers.
    ASSERT_EQ(orphans.size(), 1u) << ::testing::PrintToString(orphans);
    EXPECT_NE(orphans[0].find("384 chosen rows refer through the foreign key"), std::string::npos)
        << orphans[0];
    EXPECT_TRUE(SameName(orphans[0].substr(9, 7), "Invoice")) << orphans[0];
}

// ODBC's catalog of keys, which engines without a catalog of their own are read by, gives the
// keys the engine's own catalog gives.
TEST_P(RowSubsets, OdbcsCatalogGivesTheKeysOfTheEnginesOwn) {
    const DatabaseEngine engine = GetConnectionEngine(m_source->ConnectionString());
    // Renders a table's keys as sorted lowercase text, one line for the primary key and one per
    // foreign key, so the two readers compare equal whatever order or case they report. For
    // example: primary artistid, and artist (artistid->artistid ).
    const auto described = [](const db::TableDetails& table) {
        std::vector<std::string> keys;
        std::string primary;
        for (const std::string& column : table.PrimaryKey)
            primary += LowerAZ(column) + ",";
        keys.push_back("primary " + primary);
        for (const db::ForeignKeyDetails& key : table.ForeignKeys) {
            std::string line = LowerAZ(key.ReferencedTable) + " (";
            // A referenced column missing from the list is written as empty rather than read past
            // the end of the list.
            for (size_t i = 0; i < key.Columns.size(); ++i)
                line +=
                    LowerAZ(key.Columns[i]) + "->" +
                    (i < key.ReferencedColumns.size() ? LowerAZ(key.ReferencedColumns[i]) : "") +
                    " ";
            keys.push_back(line + ")");
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // No table is ticked: runOf still lists every sample table, which is all this test needs.
    std::unique_ptr<RunFixture> run = runOf({});
    int foreignKeys = 0;
    for (int i = 0; i < run->Schema.CountTables(kCountAll); ++i) {
        const std::string name = run->Schema.GetTable(i)->TableName;
        // The engine's own reader takes the quoted name and ODBC's takes the plain one; if the own
        // reader gives nothing, the test fails for that table.
        const auto own =
            db::ReadTableDetails(m_source->Connection(), engine, QuoteName(name, engine));
        ASSERT_TRUE(own.has_value()) << name;
        const db::TableDetails odbc = db::ReadCatalogKeys(m_source->Connection(), name);
        EXPECT_EQ(described(odbc), described(*own)) << name;
        foreignKeys += static_cast<int>(odbc.ForeignKeys.size());
    }
    // Summed over all tables, ODBC must report the eleven foreign keys the sample declares.
    EXPECT_EQ(foreignKeys, 11);
}

// Each instance is named after its engine, so a failure names the source that produced it.
INSTANTIATE_TEST_SUITE_P(Engines, RowSubsets,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
}  // namespace vorlanex::testing
