// vorlanex-cli check: what a target lacks or refuses is told before anything is written, on
// each real target.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CliDatabases.h"
#include "CliTestSupport.h"

namespace vorlanex::testing {
namespace {

// Fixture run once per target engine: each test gets a connection string for that target and an
// open connection to it. The SQLite target is a new file holding one table of its own, while
// PostgreSQL and MariaDB targets are shared servers. The chk_ tables are dropped both before and
// after a test, because server tables outlive the run.
class CliCheck : public Cli, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        Cli::SetUp();
        // The SQLite target is made in the test folder, while the servers come from the shared
        // connection strings, so only the SQLite case starts from an empty database.
        targetString = GetParam() == Engine::SQLite
                           ? sqlite("target.db", "CREATE TABLE placeholder (id INTEGER);")
                           : ServerConnectionString(GetParam());
        target = std::make_unique<Db>(targetString);
        // Clears what an earlier run on the same server may have left, such as a run stopped
        // partway by a failed ASSERT.
        dropTables();
    }
    void TearDown() override {
        dropTables();
        Cli::TearDown();
    }
    // The blocking index or domain is dropped first; MariaDB has none, because its blocked name is
    // refused for its length alone. The table list puts chk_track before chk_album before
    // chk_artist before chk_label, so each table that holds a foreign key is dropped before the
    // table it references.
    void dropTables() {
        if (GetParam() != Engine::MariaDB)
            target->Exec(GetParam() == Engine::SQLite ? "DROP INDEX IF EXISTS chk_blocked"
                                                      : "DROP DOMAIN IF EXISTS chk_blocked");
        for (const std::string& table :
             std::vector<std::string>{"chk_track", "chk_album", "chk_artist", "chk_label",
                                      "chk_clean", "chk_genre", "chk_bad", blocked()})
            target->ExecQuietly("DROP TABLE IF EXISTS " + table);
    }
    // A table the target refuses to create: an index (SQLite) or a type (PostgreSQL) holds its
    // name; MariaDB refuses a name of more than 64 characters.
    std::string blocked() const {
        // On MariaDB, 65 characters is one more than the 64 the comment above gives as its limit,
        // so CREATE TABLE fails there for the name itself.
        return GetParam() == Engine::MariaDB ? std::string(65, 'b') : "chk_blocked";
    }
    // Runs `new` from the given source to this fixture's target for the listed tables. Every call
    // writes the same t.etf, so a template must be checked before the next call replaces it.
    // EXPECT rather than ASSERT lets the test go on, and the later check then reports what went
    // wrong.
    std::string newTemplate(const std::string& source, const std::vector<std::string>& tables) {
        const std::string path = (folder / "t.etf").string();
        std::vector<std::string> args{"new", "--source", source, "--target", targetString};
        for (const std::string& table : tables)
            args.insert(args.end(), {"--table", table});
        args.insert(args.end(), {"--output", path});
        const Result made = cli(args);
        EXPECT_EQ(made.Exit, 0) << made.Err;
        return path;
    }

    // Passed to `new` as the target and used to open the connection below.
    std::string targetString;
    // Used to set up and inspect the target directly, outside the CLI.
    std::unique_ptr<Db> target;
};

// "severity kind table.column" of each JSON line.
std::vector<std::string> findingsOf(const std::string& jsonLines) {
    // Matches one finding with its keys in this exact order and spacing. Group 5 is set only when
    // the column is a quoted name, not null. The message may hold no double quote. For example,
    // {"severity": "problem", "kind": "too-long", "table": "chk_track", "column": "name",
    // "message": "..."} becomes "problem too-long chk_track.name", and a null column gives
    // "problem missing-table chk_genre".
    static const std::regex line(
        R"re(\{"severity": "(\w+)", "kind": "([\w-]+)", "table": "(\w+)", "column": (null|"(\w+)"), "message": "[^"]*"\})re");
    std::vector<std::string> findings;
    std::istringstream lines(jsonLines);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        // A line in any other shape fails the test but is skipped, so the findings after it are
        // still compared.
        if (!std::regex_match(text, match, line)) {
            ADD_FAILURE() << "not a finding: " << text;
            continue;
        }
        findings.push_back(match[1].str() + " " + match[2].str() + " " + match[3].str() +
                           (match[5].matched ? "." + match[5].str() : ""));
    }
    return findings;
}

// The source and target differ on purpose. The target chk_album lacks note and adds rating NOT
// NULL. Its chk_track has name VARCHAR(10) and code INTEGER, and already holds ids 1 and 2. The
// target has no chk_genre. Its chk_artist references chk_label, which is not exported.
TEST_P(CliCheck, TellsWhatWouldFailBeforeAnythingIsWritten) {
    const std::string source = sqlite(
        "source.db",
        "CREATE TABLE chk_artist (id INTEGER PRIMARY KEY, name VARCHAR(40), label_id INTEGER);"
        "CREATE TABLE chk_album (id INTEGER PRIMARY KEY, artist_id INTEGER, title VARCHAR(100),"
        "  note TEXT);"
        "CREATE TABLE chk_genre (id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE chk_track (id INTEGER PRIMARY KEY, album_id INTEGER, name TEXT, code TEXT);"
        "CREATE TABLE chk_clean (id INTEGER PRIMARY KEY, v TEXT);"
        "CREATE TABLE chk_bad (id INTEGER PRIMARY KEY, \"order\" INTEGER);"
        "CREATE TABLE chk_blocked (id INTEGER PRIMARY KEY);"
        "CREATE TABLE " +
            std::string(65, 'b') +
            " (id INTEGER PRIMARY KEY);"
            "INSERT INTO chk_track VALUES (1, NULL, 'one', '1'), (2, NULL, 'fifteen chars!!', '2'),"
            "  (3, NULL, 'three', '3'), (4, NULL, 'four', '4'), (5, NULL, 'five', '5');"
            "INSERT INTO chk_clean VALUES (1, 'a');");
    // Tables are created in the order their foreign keys need: label, artist, album, track. The
    // two rows have a NULL album_id, so the track foreign key holds without any album.
    for (const char* ddl : {
             "CREATE TABLE chk_label (id INTEGER PRIMARY KEY)",
             "CREATE TABLE chk_artist (id INTEGER PRIMARY KEY, name VARCHAR(40), label_id "
             "INTEGER, FOREIGN KEY (label_id) REFERENCES chk_label (id))",
             "CREATE TABLE chk_album (id INTEGER PRIMARY KEY, artist_id INTEGER, title "
             "VARCHAR(100), rating INTEGER NOT NULL, FOREIGN KEY (artist_id) REFERENCES "
             "chk_artist (id))",
             "CREATE TABLE chk_track (id INTEGER PRIMARY KEY, album_id INTEGER, name VARCHAR(10), "
             "code INTEGER, FOREIGN KEY (album_id) REFERENCES chk_album (id))",
             "INSERT INTO chk_track (id) VALUES (1), (2)",
             "CREATE TABLE chk_clean (id INTEGER PRIMARY KEY, v TEXT)",
         })
        target->Exec(ddl);

    // The export order puts albums before the artists they reference.
    const std::string path =
        newTemplate(source, {"chk_album", "chk_track", "chk_genre", "chk_artist"});
    // Exit 2 marks problems. Off SQLite, the count is 6 problems: missing-column, not-null,
    // foreign-key-order, too-long, keys-exist and missing-table. The 2 warnings are
    // text-into-number and foreign-key-not-exported.
    const Result json = cli({"check", path, "--json"}, targetPassword(GetParam()));
    EXPECT_EQ(json.Exit, 2) << json.Out << json.Err;
    EXPECT_EQ(json.Err, "4 tables checked: " + std::string(GetParam() == Engine::SQLite
                                                               ? "4 problems, 0 warnings\n"
                                                               : "6 problems, 2 warnings\n"));
    // Findings come in template order (album, track, genre, artist), with table-wide findings
    // after the column ones of the same table.
    std::vector<std::string> expected{
        "problem missing-column chk_album.note", "problem not-null-without-value chk_album.rating",
        "problem foreign-key-order chk_album",   "warning text-into-number chk_track.code",
        "problem too-long chk_track.name",       "problem keys-exist chk_track",
        "problem missing-table chk_genre",       "warning foreign-key-not-exported chk_artist",
    };
    if (GetParam() == Engine::SQLite) {
        // SQLite keeps longer text and text in a number column, and this connection does not
        // check foreign keys: none of those would fail.
        expected = {expected[0], expected[1], expected[5], expected[6]};
    }
    // Keeps only entries 0, 1, 5 and 6: the missing column, the NOT NULL column, the existing keys
    // and the missing table.
    EXPECT_EQ(findingsOf(json.Out), expected) << json.Out;

    // The lines a person reads say what and where.
    const Result text = cli({"check", path}, targetPassword(GetParam()));
    // Severity words are followed by two spaces in the text form.
    EXPECT_EQ(text.Exit, 2);
    for (const std::string& line : {
             // Source ids 1 to 5 against target ids 1 and 2 give "2 of 5". Only 'fifteen chars!!'
             // (15 characters) passes the 10 of the target, which gives "1 value" and "the longest
             // has 15".
             std::string(
                 "problem  chk_album.note: the target table chk_album has no column note\n"),
             std::string("problem  chk_album.rating: the target column rating is NOT NULL without "
                         "a default, and the export gives it no value\n"),
             std::string("problem  chk_track: 2 of 5 source rows have a key (id) that the target "
                         "holds already\n"),
             std::string("problem  chk_genre: the target has no table chk_genre\n"),
         })
        EXPECT_NE(text.Out.find(line), std::string::npos) << line << text.Out;
    if (GetParam() != Engine::SQLite) {
        EXPECT_NE(text.Out.find("problem  chk_track.name: 1 value is longer than the 10 "
                                "characters of the target column name (the longest has 15)\n"),
                  std::string::npos)
            << text.Out;
        EXPECT_NE(text.Out.find("problem  chk_album: the foreign key (artist_id) references "
                                "chk_artist, which is exported later: chk_artist must come "
                                "before chk_album\n"),
                  std::string::npos)
            << text.Out;
    }
    // Nothing was written.
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM chk_track"), "2");
    // The target chk_album was made empty and stays empty, and chk_track still holds only its two
    // rows.
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM chk_album"), "0");

    // A table the target takes as it stands: nothing to say, exit 0.
    const std::string clean = newTemplate(source, {"chk_clean"});
    // chk_clean has the same columns in source and target, and the target table is empty, so the
    // source row with id 1 clashes with nothing.
    const Result fine = cli({"check", clean}, targetPassword(GetParam()));
    EXPECT_EQ(fine.Exit, 0) << fine.Out << fine.Err;
    EXPECT_EQ(fine.Out, "");
    EXPECT_EQ(fine.Err, "1 table checked: 0 problems, 0 warnings\n");

    // --create makes what the target lacks from the source catalog; a column named by a
    // reserved word is quoted. A table the target refuses to create (another object holds its
    // name) is told with the driver's message, and the next one is created all the same.
    if (GetParam() != Engine::MariaDB)
        target->Exec(GetParam() == Engine::SQLite ? "CREATE INDEX chk_blocked ON chk_clean(v)"
                                                  : "CREATE DOMAIN chk_blocked AS INTEGER");
    // On MariaDB, blocked() names the 65-character table that the source also holds. Of the 3
    // tables, chk_bad and chk_genre are created, and the blocked one gives the single problem.
    // That problem alone keeps the exit at 2, even though the others were created.
    const std::string missing = newTemplate(source, {blocked(), "chk_bad", "chk_genre"});
    const Result created = cli({"check", missing, "--create"}, targetPassword(GetParam()));
    EXPECT_EQ(created.Exit, 2) << created.Out << created.Err;
    EXPECT_EQ(created.Err, "3 tables checked, 2 created: 1 problem, 0 warnings\n");
    EXPECT_NE(created.Out.find("created  chk_genre: CREATE TABLE chk_genre (id "),
              std::string::npos)
        << created.Out;
    // A reserved word is quoted with backticks on MariaDB and with double quotes on the other two
    // targets.
    const std::string order = GetParam() == Engine::MariaDB ? "`order`" : "\"order\"";
    EXPECT_NE(created.Out.find("created  chk_bad: CREATE TABLE chk_bad (id "), std::string::npos)
        << created.Out;
    EXPECT_NE(created.Out.find(", " + order + " "), std::string::npos) << created.Out;
    EXPECT_NE(created.Out.find("problem  " + blocked() + ": the target has no table " + blocked() +
                               ", and it could not be created: "),
              std::string::npos)
        << created.Out;
    // The new tables are empty, and counting over the quoted column also shows that the column
    // exists under its reserved name.
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM chk_genre"), "0");
    EXPECT_EQ(target->Scalar("SELECT COUNT(" + order + ") FROM chk_bad"), "0");
    // Existing tables are never touched: the track rows are still there.
    EXPECT_EQ(target->Scalar("SELECT COUNT(*) FROM chk_track"), "2");
}

// Each case is named after its engine, so a failure shows which target it ran on.
INSTANTIATE_TEST_SUITE_P(Targets, CliCheck,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// Server sources declare their sizes: only the columns whose declaration is wider than the
// target's are measured, and each finding names what the source holds.
// Type rules of the template decide the types check --create gives, and --ddl prints the
// statements without running them.
TEST_F(Cli, TypeRulesAreStoredAndShownByDdl) {
    // The test works on its own copy of the fixture database in the test folder.
    fs::copy_file(fs::path(VORLANEX_SOURCE_DIR) / "tests/fixtures/chinook/Chinook_Sqlite.sqlite",
                  folder / "chinook.sqlite");
    const std::string target = ServerConnectionString(Engine::PostgreSQL);
    // PostgreSQL folds the unquoted name to customer, which is the name later looked up in
    // pg_tables.
    Db(target).Exec("DROP TABLE IF EXISTS customer");
    const std::string path = (folder / "t.etf").string();
    // As stored below, "*@Customer.Email=JSONB" becomes the pattern *, the column Customer.Email
    // and the type JSONB. "NVARCHAR(*)=TEXT" has no part after @, so it is stored with an empty
    // column.
    ASSERT_EQ(cli({"new", "--source", "Provider=SQLite;Data Source=" + (folder / "chinook.sqlite").string(),
                   "--target", target, "--table", "Customer", "--type-rule",
                   "*@Customer.Email=JSONB", "--type-rule", "NVARCHAR(*)=TEXT", "--output", path})
                  .Exit,
              0);
    const std::string stored = readFile(path);
    EXPECT_NE(stored.find("[Type Rules]\r\nRuleCount=2\r\nRule1=\"*\",\"Customer.Email\",\"JSONB\"\r\n"
                          "Rule2=\"NVARCHAR(*)\",\"\",\"TEXT\"\r\n"),
              std::string::npos)
        << stored;
    const Result ddl = cli({"check", path, "--ddl"}, targetPassword(Engine::PostgreSQL));
    EXPECT_EQ(ddl.Exit, 0) << ddl.Err;
    // Email takes JSONB from the rule that names its column, while FirstName and LastName take
    // TEXT.
    EXPECT_NE(ddl.Out.find("CREATE TABLE Customer (CustomerId BIGINT NOT NULL GENERATED BY DEFAULT "
                           "AS IDENTITY, FirstName TEXT NOT NULL, LastName TEXT NOT NULL"),
              std::string::npos)
        << ddl.Out;
    EXPECT_NE(ddl.Out.find(", Email JSONB NOT NULL, SupportRepId "), std::string::npos) << ddl.Out;
    EXPECT_EQ(ddl.Out.back(), '\n');
    // Nothing was run.
    EXPECT_EQ(Db(target).Rows("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'customer'")
                  .at(0)
                  .at(0),
              "0");
}

// The same two tables are used in both directions. id 5000000000 is past INTEGER's 2147483647. The
// name has 23 characters against 10. 123456.78 needs six digits before the point, where
// NUMERIC(6,2) allows four. qty 70000 is past SMALLINT's 32767. A NULL note goes into NOT NULL.
// fits is declared the same width on both sides, so it gives no finding.
TEST_F(Cli, CheckMeasuresWhatAServerSourceDeclaresWider) {
    const std::string pg = ServerConnectionString(Engine::PostgreSQL);
    const std::string maria = ServerConnectionString(Engine::MariaDB);
    const std::string wide =
        " (id BIGINT PRIMARY KEY, name VARCHAR(30), price NUMERIC(12,2), qty INTEGER, note "
        "TEXT, fits VARCHAR(5))";
    const std::string narrow =
        " (id INTEGER PRIMARY KEY, name VARCHAR(10), price NUMERIC(6,2), qty SMALLINT, note TEXT "
        "NOT NULL, fits VARCHAR(5))";
    const std::string rows =
        "INSERT INTO chk_items VALUES (1, 'abc', 123456.78, 5, NULL, 'a'), "
        "(5000000000, 'a much longer name here', 1.5, 70000, 'x', 'b')";
    for (const bool fromPg : {true, false}) {
        SCOPED_TRACE(fromPg ? "PostgreSQL to MariaDB" : "MariaDB to PostgreSQL");
        Db source(fromPg ? pg : maria);
        Db target(fromPg ? maria : pg);
        source.Exec("DROP TABLE IF EXISTS chk_items");
        target.Exec("DROP TABLE IF EXISTS chk_items");
        source.Exec("CREATE TABLE chk_items" + wide);
        source.Exec(rows);
        target.Exec("CREATE TABLE chk_items" + narrow);
        const std::string path = (folder / "t.etf").string();
        ASSERT_EQ(cli({"new", "--source", fromPg ? pg : maria, "--target", fromPg ? maria : pg,
                       "--table", "chk_items", "--output", path})
                      .Exit,
                  0);
        // Both ends are servers, so both passwords are passed, and their roles swap with the
        // direction.
        const std::string pgPassword = RequiredEnv("VORLANEX_TEST_PG_PASSWORD");
        const std::string mariaPassword = RequiredEnv("VORLANEX_TEST_MARIADB_PASSWORD");
        const Result check =
            cli({"check", path, "--json"},
                {"VORLANEX_SOURCE_PASSWORD=" + (fromPg ? pgPassword : mariaPassword),
                 "VORLANEX_TARGET_PASSWORD=" + (fromPg ? mariaPassword : pgPassword)});
        EXPECT_EQ(check.Exit, 2) << check.Out << check.Err;
        EXPECT_EQ(findingsOf(check.Out),
                  (std::vector<std::string>{
                      "problem out-of-range chk_items.id", "problem too-long chk_items.name",
                      "problem out-of-range chk_items.price", "problem out-of-range chk_items.qty",
                      "problem null-into-not-null chk_items.note"}))
            << check.Out;
        // The qty finding quotes the smallest and largest values the source holds, 5 and 70000.
        EXPECT_NE(check.Out.find("the source holds 5 to 70000"), std::string::npos) << check.Out;
        // Dropped again at the end, and a run stopped by the ASSERT above is also covered by the
        // drops at the start of the next pass.
        source.Exec("DROP TABLE IF EXISTS chk_items");
        target.Exec("DROP TABLE IF EXISTS chk_items");
    }
}

// Values whose kind a target cannot keep are told before the run: SQLite keeps them as text in a
// typed column (a warning), a typed column elsewhere refuses them (a problem), a decimal rounds
// digits away (a warning).
TEST_F(Cli, CheckTellsOfValuesWhoseKindTheTargetCannotKeep) {
    // One conversion: the source engine, its table and the statements that fill it, the target
    // engine and its table, and the findings expected in order.
    struct Case {
        Engine From;
        std::string SourceTable;
        std::vector<std::string> Rows;
        Engine To;
        std::string TargetTable;
        std::vector<std::string> Findings;
    };
    // The statements of a case run in order on one connection, so the empty sql_mode applies to
    // the INSERT after it and lets the zero dates in. 18446744073709551615 is 2^64−1, past
    // SQLite's signed 64-bit integers. 1e-40 needs 40 decimal places where DECIMAL(65,30) keeps
    // 30. The second row of each case holds ordinary values that give no finding.
    const std::vector<Case> cases = {
        {Engine::MariaDB,
         "(id INTEGER PRIMARY KEY, t TIME, d DATE, u BIGINT UNSIGNED)",
         {"SET SESSION sql_mode = ''",
          "INSERT INTO chk_odd VALUES (1, '100:00:00', '0000-00-00', 18446744073709551615), "
          "(2, '10:00:00', '2024-01-01', 1)"},
         Engine::SQLite,
         "(id INTEGER PRIMARY KEY, t TIME, d DATE, u INTEGER)",
         {"warning time-beyond-a-day chk_odd.t", "warning zero-date chk_odd.d",
          "warning wide-integer chk_odd.u"}},
        {Engine::PostgreSQL,
         "(id INTEGER PRIMARY KEY, d DATE, f DOUBLE PRECISION)",
         {"INSERT INTO chk_odd VALUES (1, 'infinity', 'NaN'), (2, '2024-01-01', 1.5)"},
         Engine::SQLite,
         "(id INTEGER PRIMARY KEY, d DATE, f REAL)",
         {"warning infinite-date chk_odd.d", "warning not-a-number chk_odd.f"}},
        {Engine::PostgreSQL,
         "(id INTEGER PRIMARY KEY, d DATE, n NUMERIC)",
         {"INSERT INTO chk_odd VALUES (1, '0044-03-15 BC', 1e-40), (2, '2024-01-01', 1)"},
         Engine::MariaDB,
         "(id INTEGER PRIMARY KEY, d DATE, n DECIMAL(65,30))",
         {"problem infinite-date chk_odd.d", "warning rounded chk_odd.n"}},
        {Engine::MariaDB,
         "(id INTEGER PRIMARY KEY, t TIME, d DATETIME)",
         {"SET SESSION sql_mode = ''",
          "INSERT INTO chk_odd VALUES (1, '-05:00:00', '0000-00-00 00:00:00'), (2, '10:00:00', "
          "'2024-01-01 10:00:00')"},
         Engine::PostgreSQL,
         "(id INTEGER PRIMARY KEY, t TIME, d TIMESTAMP)",
         {"problem time-beyond-a-day chk_odd.t", "problem zero-date chk_odd.d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EngineName(c.From)) + " to " + EngineName(c.To));
        const std::string sourceString = ServerConnectionString(c.From);
        Db source(sourceString);
        source.Exec("DROP TABLE IF EXISTS chk_odd");
        source.Exec("CREATE TABLE chk_odd " + c.SourceTable);
        for (const std::string& statement : c.Rows)
            source.Exec(statement);
        std::string targetString;
        // The SQLite file is removed first, so sqlite() makes it anew with just this case's table.
        if (c.To == Engine::SQLite) {
            std::filesystem::remove(folder / "odd.db");
            targetString = sqlite("odd.db", "CREATE TABLE chk_odd " + c.TargetTable + ";");
        } else {
            targetString = ServerConnectionString(c.To);
            // This connection lives only inside the block and is closed before the CLI runs.
            Db target(targetString);
            target.Exec("DROP TABLE IF EXISTS chk_odd");
            target.Exec("CREATE TABLE chk_odd " + c.TargetTable);
        }
        const std::string path = (folder / "odd.etf").string();
        ASSERT_EQ(cli({"new", "--source", sourceString, "--target", targetString, "--table",
                       "chk_odd", "--output", path})
                      .Exit,
                  0);
        // Only a server target needs a password; the SQLite file has none.
        std::vector<std::string> env{"VORLANEX_SOURCE_PASSWORD=" + ServerPassword(c.From)};
        if (c.To != Engine::SQLite)
            env.push_back("VORLANEX_TARGET_PASSWORD=" + ServerPassword(c.To));
        const Result check = cli({"check", path, "--json"}, env);
        EXPECT_EQ(findingsOf(check.Out), c.Findings) << check.Out << check.Err;
        source.Exec("DROP TABLE IF EXISTS chk_odd");
        // A SQLite target needs no drop here, because its file is removed at the start of the next
        // SQLite case.
        if (c.To != Engine::SQLite)
            Db(targetString).Exec("DROP TABLE IF EXISTS chk_odd");
    }
}

}  // namespace
}  // namespace vorlanex::testing
