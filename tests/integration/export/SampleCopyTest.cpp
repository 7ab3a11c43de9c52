// The Chinook and Northwind samples copied whole out of SQLite into PostgreSQL and MariaDB, each
// through both destinations, and between all three engines into tables the check creates: every
// table arrives with every value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <regex>

#include "ExportTestSupport.h"
#include "db/CatalogReader.h"
#include "db/TableDetails.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex::testing {
namespace {

// Copies the Chinook and Northwind SQLite samples into PostgreSQL and MariaDB, and between all
// three engines, then compares every row of each copy with the sample. columnsOf reads a sample
// table's columns; from these, targetType and createStatement write the hand-made target tables of
// SampleCopies, while SampleCreation lets CreateMissingTables make its tables from the catalog.
// rowsOf reads a table as canonical text through quoted and canonical, sorted so that rows compare
// as sets. SampleCreation reads the fixture's columns, rows and keys once into m_tables, m_rows
// and m_keys, and every later copy, however many engines it has passed through, is compared with
// those. keysOf and nameIn keep that comparison free of how each engine spells and indexes names.
struct SampleColumn {
    std::string Name;
    // Upper-cased, so the type tests below compare against capitals whatever case the sample
    // declares.
    std::string Declared;
    int KeyOrder = 0;
};

std::vector<SampleColumn> columnsOf(TestDatabase& db, const std::string& table) {
    auto query = db.Connection().CreateQuery();
    query->SetSQL("SELECT name, type, pk FROM pragma_table_info('" + table + "') ORDER BY cid");
    query->Open();
    std::vector<SampleColumn> columns;
    for (; !query->Eof(); query->Next())
        columns.push_back({std::string(query->AsText(0)), UpperAZ(query->AsText(1)),
                           static_cast<int>(query->AsInteger(2))});
    return columns;
}

// The target column type for a declared SQLite type of the samples.
std::string targetType(Engine engine, const SampleColumn& column) {
    // Maps by prefix and size. For example, INTEGER becomes BIGINT, NUMERIC(10,2) stays
    // NUMERIC(10,2), NUMERIC(10) becomes NUMERIC(30,10) because the pattern needs a scale, and
    // NVARCHAR(40) becomes VARCHAR(40).
    const bool pg = engine == Engine::PostgreSQL;
    const std::string& t = column.Declared;
    std::smatch size;
    if (t.rfind("INT", 0) == 0)
        return "BIGINT";
    // Tested before the single-size pattern below, which would otherwise turn NUMERIC(10) into
    // VARCHAR(10).
    if (t.rfind("NUMERIC", 0) == 0)
        return std::regex_search(t, size, std::regex(R"(\(\d+,\d+\))")) ? "NUMERIC" + size.str()
                                                                        : "NUMERIC(30,10)";
    if (t == "REAL" || t == "DOUBLE")
        return pg ? "DOUBLE PRECISION" : "DOUBLE";
    if (t == "DATE")
        return "DATE";
    if (t == "DATETIME")
        return pg ? "TIMESTAMP(6)" : "DATETIME(6)";
    if (t == "BLOB")
        return pg ? "BYTEA" : "LONGBLOB";
    // size.str() is the whole match, parentheses included, so the size is carried over exactly as
    // written.
    if (std::regex_search(t, size, std::regex(R"(\((\d+)\))")))
        return "VARCHAR" + size.str();
    // Text without a length; MariaDB keys need one.
    return pg ? "TEXT" : column.KeyOrder > 0 ? "VARCHAR(255)" : "LONGTEXT";
}

// A name as the script writes it: quoted only when it holds a blank, so that PostgreSQL folds
// the others to lower case, in its tables as in the statements.
std::string quoted(Engine engine, const std::string& name) {
    // A name such as Order Details is quoted, with backticks on MariaDB and double quotes
    // elsewhere, while a name such as Orders stays bare.
    if (name.find(' ') == std::string::npos)
        return name;
    return engine == Engine::MariaDB ? "`" + name + "`" : "\"" + name + "\"";
}

std::string createStatement(Engine engine, const std::string& table,
                            const std::vector<SampleColumn>& columns) {
    std::string sql = "CREATE TABLE " + quoted(engine, table) + " (";
    // Key columns are collected with their pk position and sorted by it, so a two-column key is
    // declared in the sample's key order rather than in column order.
    std::vector<std::pair<int, std::string>> keys;
    for (const auto& column : columns) {
        sql += quoted(engine, column.Name) + " " + targetType(engine, column) + ", ";
        if (column.KeyOrder > 0)
            keys.emplace_back(column.KeyOrder, quoted(engine, column.Name));
    }
    std::sort(keys.begin(), keys.end());
    std::string key;
    for (const auto& [order, name] : keys)
        key += (key.empty() ? "" : ", ") + name;
    return sql + "PRIMARY KEY (" + key + "))";
}

std::string canonical(db::IQuery& query, int index, const std::string& declared) {
    if (query.IsNull(index))
        return "NULL";
    std::string text(query.AsText(index));
    // The sample's declared type decides, not the target's, so a value read from a TIMESTAMP(6) or
    // DATETIME(6) column is formatted the same as one read from SQLite.
    if (declared == "DATE" || declared == "DATETIME") {
        const DateTime v = query.AsDateTime(index);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06d", v.Year, v.Month,
                      v.Day, v.Hour, v.Minute, v.Second, v.Microsecond);
        return buffer;
    }
    if (declared.rfind("NUMERIC", 0) == 0 || declared == "REAL" || declared == "DOUBLE") {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", std::strtod(text.c_str(), nullptr));
        return buffer;
    }
    // Text arrives exactly, the blanks at its ends too.
    return text;
}

std::vector<std::vector<std::string>> rowsOf(TestDatabase& db, const std::string& table,
                                             const std::vector<SampleColumn>& columns) {
    std::string list;
    std::string order;
    for (const auto& column : columns) {
        list += (list.empty() ? "" : ", ") + quoted(db.Kind(), column.Name);
        if (column.KeyOrder > 0)
            order += (order.empty() ? "" : ", ") + quoted(db.Kind(), column.Name);
    }
    auto query = db.Connection().CreateQuery();
    // ORDER BY on the key columns gives each engine a definite order, but text keys still sort by
    // each server's collation, hence the sort below.
    query->SetSQL("SELECT " + list + " FROM " + quoted(db.Kind(), table) + " ORDER BY " + order);
    query->Open();
    std::vector<std::vector<std::string>> rows;
    for (; !query->Eof(); query->Next()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < columns.size(); ++i)
            row.push_back(canonical(*query, static_cast<int>(i), columns[i].Declared));
        rows.push_back(std::move(row));
    }
    // The servers order text by their collations; the rows are compared as sets.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// One case of SampleCopies: Fixture is a path under the fixtures folder, Target is the server
// copied into, and IntoDatabase chooses the direct destination over a script file.
struct Sample {
    const char* Fixture;
    Engine Target;
    bool IntoDatabase;
};

// For example, chinook/Chinook_Sqlite.sqlite into PostgreSQL by script gives chinook, To, the
// engine's name and ScriptFile run together; the test also uses this name for its folder.
std::string sampleName(const ::testing::TestParamInfo<Sample>& info) {
    const std::string fixture =
        std::string(info.param.Fixture).substr(0, std::string(info.param.Fixture).find('/'));
    return fixture + "To" + EngineName(info.param.Target) +
           (info.param.IntoDatabase ? "Database" : "ScriptFile");
}

class SampleCopies : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleCopies, EveryTableArrivesWithEveryValue) {
    const Sample sample = GetParam();
    // A TestParamInfo with index 0 is built here only so that sampleName can name the folder.
    const auto folder = FreshFolder(sampleName({sample, 0}));
    std::filesystem::copy_file(std::string(VORLANEX_FIXTURES_DIR) + "/" + sample.Fixture,
                               folder / "source.sqlite");
    // The TestDatabase only lends its connection, which is closed, pointed at the copied fixture
    // and opened again.
    TestDatabase source(Engine::SQLite, folder, "unused");
    source.Connection().Close();
    source.Connection().SetConnectionString("Provider=SQLite;Data Source=" +
                                            (folder / "source.sqlite").string());
    source.Connection().Open();
    TestDatabase target(sample.Target, folder, "target");

    TTableInfoArray catalog;
    db::GetTableInfo(source.Connection(), MiscOptions{}, DatabaseEngine::SQLite, catalog);
    // A catalog with fewer than eight tables fails the test before any copy is made.
    ASSERT_GE(catalog.size(), 8u);
    std::map<std::string, std::vector<SampleColumn>> tables;
    RunFixture run(source.Connection(), target.Connection(), folder);
    for (const auto& entry : catalog) {
        tables[entry.Name] = columnsOf(source, entry.Name);
        // Each target table is dropped and then made from the sample's columns, so tables left by
        // other runs cannot change the comparison.
        target.Exec("DROP TABLE IF EXISTS " + quoted(sample.Target, entry.Name));
        target.Exec(createStatement(sample.Target, entry.Name, tables[entry.Name]));
        AddTable(run.Schema, entry.Name);
    }
    if (sample.IntoDatabase) {
        run.Info.ODBCDestination = true;
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
    } else {
        run.Info.ODBCDestination = false;
        run.Info.FileName = (folder / "copy.sql").string();
        run.Info.DBEngine = sample.Target == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                                                                : DatabaseEngine::MySQL;
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        // The shell expands the environment variables. psql with ON_ERROR_STOP=1 exits nonzero at
        // the first failing statement, and any nonzero exit fails the test.
        const std::string command =
            sample.Target == Engine::PostgreSQL
                ? "PGPASSWORD=\"$VORLANEX_TEST_PG_PASSWORD\" psql -q -X -v ON_ERROR_STOP=1 -h "
                  "127.0.0.1 -p \"$VORLANEX_TEST_PG_PORT\" -U \"$VORLANEX_TEST_PG_USER\" -d "
                  "\"$VORLANEX_TEST_PG_DB\" -f '" +
                      run.Info.FileName + "' >/dev/null"
                : "mariadb --no-defaults -h 127.0.0.1 -P \"$VORLANEX_TEST_MARIADB_PORT\" -u "
                  "\"$VORLANEX_TEST_MARIADB_USER\" -p\"$VORLANEX_TEST_MARIADB_PASSWORD\" "
                  "\"$VORLANEX_TEST_MARIADB_DB\" < '" +
                      run.Info.FileName + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    for (const auto& [table, columns] : tables) {
        // The source is read with the same columns and the same canonical form, so the two sides
        // differ only where a value changed on the way.
        const auto expected = rowsOf(source, table, columns);
        EXPECT_EQ(rowsOf(target, table, columns), expected) << table;
        // Dropped after the comparison, so the servers keep none of this sample's tables.
        target.Exec("DROP TABLE " + quoted(sample.Target, table));
    }
}

// Each sample goes into each server once, and each server is reached once directly and once by
// script.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleCopies,
    ::testing::Values(Sample{"chinook/Chinook_Sqlite.sqlite", Engine::PostgreSQL, true},
                      Sample{"chinook/Chinook_Sqlite.sqlite", Engine::MariaDB, false},
                      Sample{"northwind/northwind.sqlite", Engine::PostgreSQL, false},
                      Sample{"northwind/northwind.sqlite", Engine::MariaDB, true}),
    sampleName);

// The sample's table names as a database holds them: folded by PostgreSQL, kept by the others.
std::string nameIn(TestDatabase& db, const std::string& name) {
    // Reads the whole catalog on each call and returns the first name SameName matches, or the
    // name as given when none matches, as for a table not yet created.
    TTableInfoArray catalog;
    db::GetTableInfo(db.Connection(), MiscOptions{}, GetConnectionEngine(db.ConnectionString()),
                     catalog);
    for (const auto& entry : catalog) {
        if (SameName(entry.Name, name))
            return entry.Name;
    }
    return name;
}

// MariaDB maps to the MySQL engine setting, as it does for the script runs above.
DatabaseEngine engineOf(const TestDatabase& db) {
    return db.Kind() == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
           : db.Kind() == Engine::MariaDB  ? DatabaseEngine::MySQL
                                           : DatabaseEngine::SQLite;
}

// A sample with the table of its own that takes a new row without an id.
struct CreationSample {
    // Fixture works as in Sample. NumberedTable is the table whose NumberColumn the engine numbers
    // when an insert leaves it out, and ValueColumn is the text column such an insert fills.
    const char* Fixture;
    const char* NumberedTable;
    const char* NumberColumn;
    const char* ValueColumn;
};

// A table's foreign keys and indexes as comparable text: "(ArtistId) -> artist" and
// "unique (Name)".
std::multiset<std::string> keysOf(TestDatabase& db, const std::string& table,
                                  const std::multiset<std::string>& source = {}) {
    // Only the plain indexes of the given list are gathered, by their column text; for example,
    // index (ARTISTID) gives (ARTISTID).
    std::set<std::string> sourceIndexes;
    for (const std::string& key : source) {
        if (key.rfind("index ", 0) == 0)
            sourceIndexes.insert(key.substr(6));
    }
    const DatabaseEngine engine = engineOf(db);
    const auto details = db::ReadTableDetails(db.Connection(), engine, QuoteName(table, engine));
    std::multiset<std::string> keys;
    // A table the engine cannot describe gives an empty multiset, which equals only an expected
    // list that is empty too.
    if (!details)
        return keys;
    // Names are upper-cased and joined, so ArtistId and a folded artistid both read (ARTISTID).
    const auto columns = [](const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + UpperAZ(name);
        return "(" + list + ")";
    };
    std::set<std::string> keyColumns;
    // A multiset keeps two equal keys apart, so a key declared twice does not compare equal to one
    // declared once.
    for (const auto& key : details->ForeignKeys) {
        keys.insert(columns(key.Columns) + " -> " + UpperAZ(key.ReferencedTable));
        keyColumns.insert(columns(key.Columns));
    }
    for (const auto& index : details->Indexes) {
        // MariaDB indexes a foreign key's columns itself where no index serves them, and a copy
        // out of MariaDB carries that index on.
        if (!index.Unique &&
            keyColumns.count(columns(index.Columns)) && !sourceIndexes.count(columns(index.Columns)))
            continue;
        keys.insert(std::string(index.Unique ? "unique " : "index ") + columns(index.Columns));
    }
    return keys;
}

class SampleCreation : public ::testing::TestWithParam<CreationSample> {
protected:
    // Creates every table of the source in the empty target from the source catalog, then
    // copies them: no DDL written by hand. The first copy goes by a script file into the empty
    // tables, the second into the database, deleting first and adding the source's indexes and
    // foreign keys once its rows have arrived.
    void createAndCopy(TestDatabase& from, TestDatabase& to, const std::filesystem::path& folder) {
        SCOPED_TRACE(std::string(EngineName(from.Kind())) + " to " + EngineName(to.Kind()));
        // The sample's tables only: other tests leave theirs on the servers.
        RunFixture run(from.Connection(), to.Connection(), folder);
        for (const auto& [table, columns] : m_tables)
            AddTable(run.Schema, nameIn(from, table));
        run.Misc.CreateKeys = true;
        const CheckReport report = CreateMissingTables(run);
        EXPECT_EQ(report.Created.size(), m_tables.size());
        // Every finding of the check fails the test, since the target starts with none of these
        // tables.
        for (const CheckFinding& finding : report.Findings)
            ADD_FAILURE() << FindingLine(finding);
        copyByScript(from, to, folder);
        expectSameAsSample(to);
        // The script's rows are already in the tables; DeleteRecs clears them first, so the
        // export's rows do not meet the same primary keys a second time.
        run.Misc.DeleteRecs = true;
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        EXPECT_EQ(run.Run->FailedStatementCount(), 0) << ReadFile(run.Run->ErrorLog().Path());
        expectSameAsSample(to);
        // Each table's keys are compared with the sample's own list, which is passed in so that
        // its indexes decide which indexes over foreign-key columns count.
        for (const auto& [table, columns] : m_tables)
            EXPECT_EQ(keysOf(to, nameIn(to, table), m_keys[table]), m_keys[table]) << table;
        expectNextNumber(to);
    }
    // The copy as a script file, loaded by the target's own client.
    void copyByScript(TestDatabase& from, TestDatabase& to, const std::filesystem::path& folder) {
        SCOPED_TRACE("by a script file");
        RunFixture run(from.Connection(), to.Connection(), folder);
        for (const auto& [table, columns] : m_tables)
            AddTable(run.Schema, nameIn(from, table));
        run.Info.ODBCDestination = false;
        run.Info.FileName = (folder / "copy.sql").string();
        run.Info.DBEngine = to.Kind() == Engine::PostgreSQL ? DatabaseEngine::PostgreSQL
                            : to.Kind() == Engine::MariaDB  ? DatabaseEngine::MySQL
                                                            : DatabaseEngine::SQLite;
        ASSERT_EQ(run.Export(), ExportOutcome::Complete);
        // A nonzero return from the target's own client fails the test before any row is compared.
        ASSERT_EQ(LoadWithNativeClient(to, run.Info.FileName), 0);
    }
    void expectSameAsSample(TestDatabase& copy) {
        SCOPED_TRACE(std::string("in ") + EngineName(copy.Kind()));
        // m_rows comes from the fixture, so a value changed on any earlier hop shows up here too.
        for (const auto& [table, columns] : m_tables)
            EXPECT_EQ(rowsOf(copy, nameIn(copy, table), columns), m_rows[table]) << table;
    }
    // A row inserted without its id takes the number after the copied ones, and goes again.
    void expectNextNumber(TestDatabase& copy) {
        const CreationSample sample = GetParam();
        const std::string table = quoted(copy.Kind(), nameIn(copy, sample.NumberedTable));
        // For example, a copied maximum of 275 requires the new row to get 276, which shows that
        // the target's numbering was set past the copied ids.
        const std::string max = copy.Scalar("SELECT MAX(" + std::string(sample.NumberColumn) +
                                            ") FROM " + table);
        copy.Exec("INSERT INTO " + table + " (" + sample.ValueColumn + ") VALUES ('new row')");
        const std::string added = copy.Scalar("SELECT " + std::string(sample.NumberColumn) +
                                              " FROM " + table + " WHERE " + sample.ValueColumn +
                                              " = 'new row'");
        EXPECT_EQ(added, std::to_string(std::stoll(max) + 1)) << sample.NumberedTable;
        // The new row is deleted again because this table is copied on from here and compared with
        // the sample.
        copy.Exec("DELETE FROM " + table + " WHERE " + sample.ValueColumn + " = 'new row'");
    }
    void dropSample(TestDatabase& db) {
        // Referenced tables go with the keys that refer to them.
        if (db.Kind() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 0");
        for (const auto& [table, columns] : m_tables) {
            const std::string name = nameIn(db, table);
            // On PostgreSQL, a catalog name that differs from the sample's, such as a folded one,
            // is quoted as it stands so that the drop finds it; CASCADE removes other tables' keys
            // along with it.
            db.Exec("DROP TABLE IF EXISTS " +
                    (db.Kind() == Engine::PostgreSQL && name != table ? "\"" + name + "\""
                                                                      : quoted(db.Kind(), name)) +
                    (db.Kind() == Engine::PostgreSQL ? " CASCADE" : ""));
        }
        if (db.Kind() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 1");
    }

    // Keyed by the sample catalog's names; each column list also gives the key order that rowsOf
    // uses.
    std::map<std::string, std::vector<SampleColumn>> m_tables;
    // Each table's canonical rows, sorted, as read from the fixture.
    std::map<std::string, std::vector<std::vector<std::string>>> m_rows;
    // Each table's foreign keys and indexes, as keysOf writes them for the fixture.
    std::map<std::string, std::multiset<std::string>> m_keys;
};

TEST_P(SampleCreation, CopiesInEveryDirectionIntoTablesTheCheckCreates) {
    const std::string fixture = GetParam().Fixture;
    const auto folder = FreshFolder("create-" + fixture.substr(0, fixture.find('/')));
    std::filesystem::copy_file(std::string(VORLANEX_FIXTURES_DIR) + "/" + fixture,
                               folder / "sample.sqlite");
    TestDatabase sample(Engine::SQLite, folder, "unused");
    sample.Connection().Close();
    sample.Connection().SetConnectionString("Provider=SQLite;Data Source=" +
                                            (folder / "sample.sqlite").string());
    sample.Connection().Open();
    // A unique constraint too, which neither sample declares.
    sample.Exec("CREATE UNIQUE INDEX UX_" + std::string(GetParam().NumberedTable) + " ON " +
                quoted(Engine::SQLite, GetParam().NumberedTable) + " (" + GetParam().ValueColumn +
                ")");
    TTableInfoArray catalog;
    db::GetTableInfo(sample.Connection(), MiscOptions{}, DatabaseEngine::SQLite, catalog);
    size_t foreignKeys = 0;
    for (const auto& entry : catalog) {
        m_tables[entry.Name] = columnsOf(sample, entry.Name);
        m_rows[entry.Name] = rowsOf(sample, entry.Name, m_tables[entry.Name]);
        // Read with no source list, the sample's own plain indexes over foreign-key columns are
        // left out, and passing this list on at each copy leaves them out there too.
        m_keys[entry.Name] = keysOf(sample, entry.Name);
        foreignKeys += static_cast<size_t>(std::count_if(
            m_keys[entry.Name].begin(), m_keys[entry.Name].end(),
            [](const std::string& key) { return key.find(" -> ") != std::string::npos; }));
    }
    // Chinook declares eleven foreign keys and Northwind thirteen; the count confirms that keysOf
    // read the sample fully before any copy is judged against it.
    EXPECT_EQ(foreignKeys, fixture.find("chinook") == 0 ? 11u : 13u);
    TestDatabase pg(Engine::PostgreSQL, folder, "pg");
    TestDatabase maria(Engine::MariaDB, folder, "maria");
    // The servers may still hold these tables from an earlier run, and the check creates only
    // tables that are missing.
    dropSample(pg);
    dropSample(maria);

    // SQLite to PostgreSQL to MariaDB to SQLite, then MariaDB to PostgreSQL to SQLite, and at
    // last SQLite to MariaDB: each pair of engines in each direction, into the database and by
    // a script file, each copy compared with the sample itself.
    createAndCopy(sample, pg, folder);
    createAndCopy(pg, maria, folder);
    // A fresh SQLite database receives the copy from MariaDB.
    TestDatabase fromMaria(Engine::SQLite, folder, "from-maria");
    createAndCopy(maria, fromMaria, folder);
    // PostgreSQL still holds the first copy, so it is emptied before it receives the copy from
    // MariaDB; MariaDB is emptied the same way before its last copy.
    dropSample(pg);
    createAndCopy(maria, pg, folder);
    TestDatabase fromPg(Engine::SQLite, folder, "from-pg");
    createAndCopy(pg, fromPg, folder);
    dropSample(maria);
    createAndCopy(sample, maria, folder);
    dropSample(pg);
    // Both servers are left without the sample's tables.
    dropSample(maria);
}

// The numbered table and value column also name the unique index added to the fixture; for
// example, Artist is numbered by ArtistId with Name filled.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleCreation,
    ::testing::Values(
        CreationSample{"chinook/Chinook_Sqlite.sqlite", "Artist", "ArtistId", "Name"},
        CreationSample{"northwind/northwind.sqlite", "Shippers", "ShipperID", "CompanyName"}),
    [](const auto& info) {
        // Named by the folder part of the fixture path, giving chinook or northwind.
        const std::string fixture = info.param.Fixture;
        return fixture.substr(0, fixture.find('/'));
    });

}  // namespace
}  // namespace vorlanex::testing
