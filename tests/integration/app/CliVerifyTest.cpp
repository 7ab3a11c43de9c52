// vorlanex-cli verify after copies of Chinook into each engine: it names exactly the rows changed,
// deleted and added by hand, with a changed row's first differing column, and a copy with
// cleared, replaced, masked and filtered fields verifies equal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "CliDatabases.h"
#include "CliTestSupport.h"

namespace vorlanex::testing {
namespace {

// The four tables of the first test; verify reports them in this order.
const std::vector<std::string> kTables = {"Artist", "Album", "Customer", "Invoice"};

// Runs each test once per engine. The source is always a fresh copy of the Chinook SQLite fixture.
// The target is either an empty SQLite file in the test folder or a server database whose test
// tables are dropped before and after each test.
class CliVerify : public Cli, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        Cli::SetUp();
        fs::copy_file(
            fs::path(VORLANEX_SOURCE_DIR) / "tests/fixtures/chinook/Chinook_Sqlite.sqlite",
            folder / "chinook.sqlite");
        source = "Provider=SQLite;Data Source=" + (folder / "chinook.sqlite").string();
        if (GetParam() == Engine::SQLite) {
            // SELECT 1 makes sqlite3 create the file without any table in it.
            target = sqlite("target.sqlite", "SELECT 1;");
        } else {
            target = ServerConnectionString(GetParam());
            drop();
        }
        env = targetPassword(GetParam());
        // The same mask key goes to every run, check and verify of a test.
        env.emplace_back("VORLANEX_MASK_KEY=the key of the verify test");
    }
    void TearDown() override {
        if (GetParam() != Engine::SQLite)
            drop();
        Cli::TearDown();
    }
    // Drops every table any test here makes, including Big, kc, kp and dflt. MariaDB's foreign key
    // checks are off for the drops and PostgreSQL cascades, so the order of the list cannot block
    // a drop.
    void drop() {
        Db db(target);
        if (GetParam() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 0");
        for (const char* table :
             {"PlaylistTrack", "InvoiceLine", "Invoice", "Customer", "Employee", "Track",
              "Playlist", "Album", "Artist", "Genre", "MediaType", "Big", "kc", "kp", "dflt"})
            db.Exec(std::string("DROP TABLE IF EXISTS ") + table +
                    (GetParam() == Engine::PostgreSQL ? " CASCADE" : ""));
        if (GetParam() == Engine::MariaDB)
            db.Exec("SET FOREIGN_KEY_CHECKS = 1");
    }
    std::string foreignKeys() {
        if (GetParam() == Engine::SQLite)
            return Db(target)
                .Rows("SELECT COUNT(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) "
                      "WHERE m.type = 'table'")
                .at(0)
                .at(0);
        return Db(target)
            .Rows(std::string("SELECT COUNT(*) FROM information_schema.table_constraints WHERE "
                              "constraint_type = 'FOREIGN KEY' AND table_schema = ") +
                  (GetParam() == Engine::PostgreSQL ? "current_schema()" : "DATABASE()"))
            .at(0)
            .at(0);
    }
    // Creates the template's tables in the target and copies them.
    void copy(const std::string& path) {
        // Exit 1 means warnings only, such as a default left out, so anything below 2 counts as
        // created.
        const Result create = cli({"check", path, "--create", "--no-keys"}, env);
        ASSERT_LT(create.Exit, 2) << create.Out << create.Err;
        // With --quiet nothing goes to standard output; only the exit status matters here.
        const Result run = cli({"run", path, "--quiet"}, env);
        ASSERT_EQ(run.Exit, 0) << run.Err;
    }
    std::string source;
    std::string target;
    std::vector<std::string> env;
};

TEST_P(CliVerify, NamesExactlyTheRowsChangedDeletedAndAddedByHand) {
    const std::string path = (folder / "t.etf").string();
    std::vector<std::string> args{"new", "--source", source, "--target", target};
    for (const std::string& table : kTables)
        args.insert(args.end(), {"--table", table});
    args.insert(args.end(), {"--output", path});
    ASSERT_EQ(cli(args).Exit, 0);
    copy(path);
    // 275, 347, 59 and 412 are the fixture's row counts; an all-equal verify exits 0.
    const Result same = cli({"verify", path}, env);
    EXPECT_EQ(same.Exit, 0) << same.Out << same.Err;
    EXPECT_EQ(same.Out,
              "Artist: equal (275 rows)\nAlbum: equal (347 rows)\nCustomer: equal (59 rows)\n"
              "Invoice: equal (412 rows)\n");

    // Four edits by hand: one changed customer, one changed invoice, two deleted invoices and one
    // added artist.
    Db db(target);
    db.Exec("UPDATE Customer SET City = 'Nowhere' WHERE CustomerId = 5");
    db.Exec("UPDATE Invoice SET Total = 99.5 WHERE InvoiceId = 10");
    db.Exec("DELETE FROM Invoice WHERE InvoiceId IN (7, 9)");
    db.Exec("INSERT INTO Artist (ArtistId, Name) VALUES (9999, 'Extra')");
    // --json prints one object per line. Invoice therefore reads 412 source and 410 target rows,
    // with 2 missing and 1 differing, and the change shows its first differing column with both
    // values.
    const Result differs = cli({"verify", path, "--json"}, env);
    EXPECT_EQ(differs.Exit, 1) << differs.Err;
    const std::vector<std::string> expected = {
        R"({"table": "Artist", "equal": false, "sourceRows": 275, "targetRows": 276, "missing": 0, "onlyInTarget": 1, "differing": 0, "missingKeys": [], "onlyInTargetKeys": ["ArtistId=9999"], "differences": [], "error": null})",
        R"({"table": "Album", "equal": true, "sourceRows": 347, "targetRows": 347, "missing": 0, "onlyInTarget": 0, "differing": 0, "missingKeys": [], "onlyInTargetKeys": [], "differences": [], "error": null})",
        R"({"table": "Customer", "equal": false, "sourceRows": 59, "targetRows": 59, "missing": 0, "onlyInTarget": 0, "differing": 1, "missingKeys": [], "onlyInTargetKeys": [], "differences": [{"key": "CustomerId=5", "column": "City", "source": "Prague", "target": "Nowhere"}], "error": null})",
        R"({"table": "Invoice", "equal": false, "sourceRows": 412, "targetRows": 410, "missing": 2, "onlyInTarget": 0, "differing": 1, "missingKeys": ["InvoiceId=7", "InvoiceId=9"], "onlyInTargetKeys": [], "differences": [{"key": "InvoiceId=10", "column": "Total", "source": "5.94", "target": "99.5"}], "error": null})",
    };
    std::string all;
    for (const std::string& line : expected)
        all += line + "\n";
    EXPECT_EQ(differs.Out, all);

    // A run that updates the rows the target holds mends the changed and deleted ones; its
    // verify finds the row added by hand, and says so in the summary and the exit status.
    const Result mended = cli({"run", path, "--existing", "update", "--verify", "--summary",
                               (folder / "summary.json").string()},
                              env);
    EXPECT_EQ(mended.Exit, 1) << mended.Err;
    EXPECT_NE(mended.Err.find("only in the target: ArtistId=9999"), std::string::npos)
        << mended.Err;
    const std::string summary = readFile(folder / "summary.json");
    // The summary carries a verified entry per table: Artist's names its one extra row, and the
    // others read equal.
    for (const char* verdict : {"\"table\": \"Artist\"", "\"verified\": \"1 only in the target\"",
                                "\"verified\": \"equal\""})
        EXPECT_NE(summary.find(verdict), std::string::npos) << verdict << summary;
}

TEST_P(CliVerify, ACopyWithClearedReplacedMaskedAndFilteredFieldsIsEqual) {
    const std::string path = (folder / "t.etf").string();
    // Leaves out Brazil's customers and masks two columns: 59 rows less the 5 from Brazil leaves
    // the 54 that verify and the count below expect.
    ASSERT_EQ(cli({"new", "--source", source, "--target", target, "--table", "Customer", "--where",
                   "Customer=Country <> 'Brazil'", "--mask", "Customer.Email=email", "--mask",
                   "Customer.CustomerId=keep-format", "--output", path})
                  .Exit,
              0);
    // The field list by hand: Company cleared, Fax replaced, Phone left out.
    std::string fields;
    const std::string columns = sqliteScalar(
        "chinook.sqlite",
        "SELECT group_concat(name || ',' || pk, ' ') FROM pragma_table_info('Customer')");
    int count = 0;
    for (size_t at = 0; at < columns.size();) {
        // find returns npos after the last item, and min turns that into the string's end, so the
        // last item is cut as well.
        const size_t end = std::min(columns.find(' ', at), columns.size());
        const std::string item = columns.substr(at, end - at);
        const std::string name = item.substr(0, item.find(','));
        // pk holds the column's position in the primary key, so any value but 0 marks a key
        // column.
        const std::string key = item.substr(item.find(',') + 1) == "0" ? "0" : "1";
        const std::string exported = name == "Phone" ? "0" : "1";
        const std::string cleared = name == "Company" ? "1" : "0";
        const std::string replaced = name == "Fax" ? "none" : "";
        // Each line reads FieldNameN=name,exported,cleared,key,replacement, numbered from 1: Phone
        // is not exported, Company is cleared and Fax is replaced by "none".
        fields += "FieldName" + std::to_string(++count) + "=" + name + "," + exported + "," +
                  cleared + "," + key + "," + replaced + "\r\n";
        at = end + 1;
    }
    std::string text = readFile(path);
    const size_t at = text.find("FieldCount=0\r\n");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "FieldCount=0\r\n", the line that new wrote; it gives way to the real
    // count followed by the field lines.
    text.replace(at, 14, "FieldCount=" + std::to_string(count) + "\r\n" + fields);
    // Binary mode writes the CR LF line ends unchanged.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    copy(path);
    const Result verified = cli({"verify", path}, env);
    EXPECT_EQ(verified.Exit, 0) << verified.Out << verified.Err;
    EXPECT_EQ(verified.Out, "Customer: equal (54 rows)\n");
    // The target holds what the settings made of the rows.
    Db db(target);
    // Either a NULL or an empty Company counts as cleared.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM Customer WHERE Fax = 'none' AND (Company IS NULL OR "
                      "Company = '')")
                  .at(0)
                  .at(0),
              "54");
}

// A run of three tables killed once the second has committed; run --resume copies only the
// third, and the copy verifies equal.
TEST_P(CliVerify, AKilledRunResumesWithTheTablesItDidNotCommit) {
    // Adds a 300000-row table to the source copy, so the third table takes long enough for the
    // kill to land before it commits.
    sqlite("chinook.sqlite",
           "CREATE TABLE Big (id INTEGER PRIMARY KEY, note TEXT);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
           "INSERT INTO Big SELECT i, 'note ' || i FROM n;");
    const std::string path = (folder / "t.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--target", target, "--table", "Artist", "--table",
                   "Album", "--table", "Big", "--output", path})
                  .Exit,
              0);
    const Result create = cli({"check", path, "--create", "--no-keys"}, env);
    ASSERT_LT(create.Exit, 2) << create.Out << create.Err;

    const fs::path journal = folder / "Vorlanex.journal";
    // The journal in the test folder records each committed table as a "committed=" line.
    const pid_t pid = start({"run", path, "--quiet"}, env);
    bool albumCommitted = false;
    // Polls about every millisecond, up to 30000 times, for Album's commit. SIGKILL cannot be
    // caught, so the run leaves its journal behind.
    for (int i = 0; i < 30000 && !albumCommitted; ++i) {
        albumCommitted = readFile(journal).find("committed=Album\n") != std::string::npos;
        if (!albumCommitted)
            ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    finish(pid);
    ASSERT_TRUE(albumCommitted);
    const std::string left = readFile(journal);
    EXPECT_NE(left.find("committed=Artist\n"), std::string::npos) << left;
    EXPECT_EQ(left.find("committed=Big"), std::string::npos) << left;

    // Another selection is not resumed.
    const std::string other = (folder / "other.etf").string();
    ASSERT_EQ(
        cli({"new", "--source", source, "--target", target, "--table", "Artist", "--output", other})
            .Exit,
        0);
    // The journal belongs to the first template, so resuming with another one exits 2 and names
    // the template that ran.
    const Result refused = cli({"run", other, "--resume"}, env);
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("The stopped run was another: it ran the template"),
              std::string::npos)
        << refused.Err;

    const Result resumed =
        cli({"run", path, "--resume", "--summary", (folder / "summary.json").string()}, env);
    EXPECT_EQ(resumed.Exit, 0) << resumed.Err;
    const std::string summary = readFile(folder / "summary.json");
    // Artist was committed before the kill, so the resumed run reads none of its rows and runs no
    // statements for it; the journal is gone once the run succeeds.
    EXPECT_NE(summary.find("{\"table\": \"Artist\", \"rows_read\": 0, \"statements\": null"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("committed by the run that stopped"), std::string::npos) << summary;
    EXPECT_FALSE(fs::exists(journal));
    const Result verified = cli({"verify", path}, env);
    EXPECT_EQ(verified.Exit, 0) << verified.Out;
    EXPECT_EQ(verified.Out,
              "Artist: equal (275 rows)\nAlbum: equal (347 rows)\nBig: equal (300000 rows)\n");
    // Nothing is left to resume.
    EXPECT_EQ(cli({"run", path, "--resume"}, env).Exit, 2);
}

// A table check --create makes from Chinook numbers itself in the target, so a new row without
// its id takes the next number; into PostgreSQL the sequence of a table made by hand moves past
// the copied ids, and the summary says so.
TEST_P(CliVerify, NewRowsTakeTheNextNumberAfterACopy) {
    const std::string path = (folder / "t.etf").string();
    ASSERT_EQ(
        cli({"new", "--source", source, "--target", target, "--table", "Artist", "--output", path})
            .Exit,
        0);
    copy(path);
    Db db(target);
    // A new row without an id gets 276, one past the 275 copied artists, so the created table
    // numbers new rows after the copied ids.
    db.Exec("INSERT INTO Artist (Name) VALUES ('A new artist')");
    EXPECT_EQ(db.Rows("SELECT ArtistId FROM Artist WHERE Name = 'A new artist'").at(0).at(0),
              "276");
    if (GetParam() != Engine::PostgreSQL)
        return;
    // In PostgreSQL, inserting explicit ids does not move a SERIAL column's sequence, so the run
    // moves it past 25, the highest copied GenreId, and reports this. Unquoted names fold to lower
    // case, hence genre_genreid_seq.
    db.Exec("CREATE TABLE Genre (GenreId SERIAL PRIMARY KEY, Name VARCHAR(120))");
    const std::string genres = (folder / "g.etf").string();
    ASSERT_EQ(
        cli({"new", "--source", source, "--target", target, "--table", "Genre", "--output", genres})
            .Exit,
        0);
    const Result run = cli({"run", genres}, env);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(
        run.Err.find("Genre: the counter of genreid (public.genre_genreid_seq) moved past 25"),
        std::string::npos)
        << run.Err;
    db.Exec("INSERT INTO Genre (Name) VALUES ('A new genre')");
    EXPECT_EQ(db.Rows("SELECT GenreId FROM Genre WHERE Name = 'A new genre'").at(0).at(0), "26");
}

// With --create-keys the copy of Chinook gets the source's 11 foreign keys once its rows have
// arrived; a key a filtered copy violates is reported with its count, never dropped silently.
TEST_P(CliVerify, TheSourcesForeignKeysFollowTheRows) {
    const std::string path = (folder / "t.etf").string();
    // --create-keys asks that the source's foreign keys and their indexes follow the rows.
    std::vector<std::string> args{"new", "--source", source, "--target", target, "--create-keys"};
    for (const char* table : {"Artist", "Album", "Employee", "Customer", "Invoice", "InvoiceLine",
                              "Track", "Genre", "MediaType", "Playlist", "PlaylistTrack"})
        args.insert(args.end(), {"--table", table});
    args.insert(args.end(), {"--output", path});
    ASSERT_EQ(cli(args).Exit, 0);
    // --ddl shows what the run will add after the rows, SQLite's keys inside its tables.
    const Result ddl = cli({"check", path, "--create", "--ddl", "--no-keys"}, env);
    EXPECT_NE(ddl.Out.find("-- Once the rows have arrived:\nCREATE INDEX"), std::string::npos)
        << ddl.Out;
    // SQLite takes foreign keys only inside CREATE TABLE, so there the key is a table clause; the
    // servers get an ALTER TABLE ... ADD FOREIGN KEY after the rows.
    EXPECT_NE(ddl.Out.find(GetParam() == Engine::SQLite
                               ? ", FOREIGN KEY (TrackId) REFERENCES Track (TrackId)"
                               : " ADD FOREIGN KEY (TrackId) REFERENCES Track (TrackId);"),
              std::string::npos)
        << ddl.Out;
    const Result create = cli({"check", path, "--create", "--no-keys"}, env);
    ASSERT_LT(create.Exit, 2) << create.Out << create.Err;
    const Result run = cli({"run", path}, env);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // Chinook's eleven indexes on its foreign key columns, under their names.
    const std::string indexes =
        GetParam() == Engine::SQLite
            ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'IFK\\_%' "
              "ESCAPE '\\'"
        : GetParam() == Engine::PostgreSQL
            ? "SELECT COUNT(*) FROM pg_indexes WHERE indexname LIKE 'ifk\\_%' ESCAPE '\\'"
            : "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
              "TABLE_SCHEMA = DATABASE() AND INDEX_NAME LIKE 'IFK|_%' ESCAPE '|'";
    EXPECT_EQ(Db(target).Rows(indexes).at(0).at(0), "11") << run.Err;
    EXPECT_NE(run.Err.find("Album: the index IFK_AlbumArtistId (ArtistId) was added"),
              std::string::npos)
        << run.Err;
    // SQLite takes them with the tables the check creates.
    EXPECT_EQ(foreignKeys(), "11") << run.Err;
    // Only the servers add foreign keys after the rows; SQLite's came with check --create.
    if (GetParam() != Engine::SQLite) {
        EXPECT_NE(run.Err.find("InvoiceLine: the foreign key (TrackId) -> Track was added"),
                  std::string::npos)
            << run.Err;
    }
    // A second run finds them there and adds none.
    const Result again = cli({"run", path, "--existing", "keep"}, env);
    EXPECT_EQ(again.Err.find("was added"), std::string::npos) << again.Err;

    drop();
    const std::string filtered = (folder / "f.etf").string();
    // Only German customers are copied, but every invoice is, so 384 invoices point to customers
    // the target lacks. Each engine handles the broken key its own way, and each reports the
    // count.
    ASSERT_EQ(
        cli({"new", "--source", source, "--target", target, "--create-keys", "--table", "Customer",
             "--table", "Invoice", "--where", "Customer=Country = 'Germany'", "--output", filtered})
            .Exit,
        0);
    ASSERT_LT(cli({"check", filtered, "--create", "--no-keys"}, env).Exit, 2);
    const Result orphaned = cli({"run", filtered}, env);
    const std::string expected =
        GetParam() == Engine::PostgreSQL
            ? "Invoice: the foreign key (CustomerId) -> Customer was added NOT VALID: 384 copied "
              "rows violate it"
        : GetParam() == Engine::SQLite
            ? "Invoice: the foreign key (CustomerId) -> Customer is declared, and 384 copied rows "
              "violate it"
            : "Invoice: the foreign key (CustomerId) -> Customer was not added: 384 copied rows "
              "violate it";
    EXPECT_NE(orphaned.Err.find(expected), std::string::npos) << orphaned.Err;
}

// A foreign key keeps its action: deleting a parent in the target deletes its children there.
TEST_P(CliVerify, ForeignKeysKeepTheirActions) {
    // Appends a parent and a child with ON DELETE CASCADE to the source copy: kp 1 has children 1
    // and 2, and kp 2 has child 3.
    sqlite("chinook.sqlite",
           "CREATE TABLE kp (id INTEGER PRIMARY KEY);"
           "CREATE TABLE kc (id INTEGER PRIMARY KEY, kp_id INTEGER REFERENCES kp (id) ON DELETE "
           "CASCADE);"
           "INSERT INTO kp VALUES (1), (2); INSERT INTO kc VALUES (1, 1), (2, 1), (3, 2);");
    const std::string path = (folder / "t.etf").string();
    ASSERT_EQ(cli({"new", "--source", source, "--target", target, "--create-keys", "--table", "kp",
                   "--table", "kc", "--output", path})
                  .Exit,
              0);
    copy(path);
    Db db(target);
    // SQLite keeps its keys only on a connection that asks for them.
    if (GetParam() == Engine::SQLite)
        db.Exec("PRAGMA foreign_keys = ON");
    // Deleting kp 1 takes kc 1 and 2 with it, leaving only kc 3.
    db.Exec("DELETE FROM kp WHERE id = 1");
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM kc").at(0).at(0), "1");
}

// Defaults that mean the same on the target come with the tables check --create makes; one that
// is a function of the source engine is named and left out.
TEST_P(CliVerify, CreatedTablesKeepTheDefaultsThatMeanTheSame) {
    // Four defaults: a number, a string, CURRENT_TIMESTAMP and an expression calling a function;
    // only the last is expected to be left out.
    sqlite("chinook.sqlite",
           "CREATE TABLE dflt (id INTEGER PRIMARY KEY, qty INTEGER DEFAULT 7, label VARCHAR(20) "
           "DEFAULT 'none', made DATETIME DEFAULT CURRENT_TIMESTAMP, odd VARCHAR(20) DEFAULT "
           "(lower('X')));");
    const std::string path = (folder / "t.etf").string();
    ASSERT_EQ(
        cli({"new", "--source", source, "--target", target, "--table", "dflt", "--output", path})
            .Exit,
        0);
    const Result create = cli({"check", path, "--create", "--no-keys"}, env);
    // Exit 1 marks the warning about odd; the table is created all the same.
    EXPECT_EQ(create.Exit, 1) << create.Out << create.Err;
    EXPECT_NE(create.Out.find("warning  dflt.odd: the default lower('X') does not mean the same on "
                              "the target and was left out"),
              std::string::npos)
        << create.Out;
    Db db(target);
    // Inserting only the id lets every default act.
    db.Exec("INSERT INTO dflt (id) VALUES (1)");
    const auto row = db.Rows("SELECT qty, label, made IS NOT NULL, odd IS NULL FROM dflt").at(0);
    EXPECT_EQ(row.at(0), "7");
    EXPECT_EQ(row.at(1), "none");
    // Engines render the comparison's truth as 1 or as True, so either passes.
    EXPECT_TRUE(row.at(2) == "1" || row.at(2) == "True") << row.at(2);
    EXPECT_TRUE(row.at(3) == "1" || row.at(3) == "True") << row.at(3);
}

// Each test's name ends in EngineName's text for its engine.
INSTANTIATE_TEST_SUITE_P(Engines, CliVerify,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

}  // namespace
}  // namespace vorlanex::testing
