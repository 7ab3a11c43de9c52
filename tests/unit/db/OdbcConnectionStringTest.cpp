/*
 * Exercises the connection-string code from three directions: the OLE DB and ODBC parsers and the
 * ODBC formatter; TranslateToOdbc, which turns a provider-style string into an ODBC one; and two
 * readers of ODBC strings, PgSetupFromOdbc and CodeRunOnConnect. Translation tests pass a driver
 * lookup built by FakeMachine, so their results do not depend on the drivers installed on the
 * machine running them. Failures are checked by exact message text. Wherever a password could be
 * echoed, the tests check that the message leaves it out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/ConnectionCode.h"
#include "db/Database.h"
#include "db/OdbcConnectionString.h"
#include "db/PgBulkSession.h"

namespace vorlanex::db {
namespace {

// The segments split as " Provider = MSDASQL.1 ", the quoted properties, the single-quoted
// password, "Key==Name=v", the data source, "X={a;b}" and two empty ones. Keys and values lose the
// blanks around them, and a doubled "=" in a key reads as one "=".
TEST(OleDbParser, QuotesBracesAndBlanks) {
    const auto items = ParseOleDbConnectionString(
        " Provider = MSDASQL.1 ;Extended Properties=\"DSN=a;PWD=x\"\"y\";Password='it''s';"
        "Key==Name=v;Data Source=Payroll Live;X={a;b};;");
    // Six items, because the two empty segments at the end produce none.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].Key, "Provider");
    EXPECT_EQ(items[0].Value, "MSDASQL.1");
    // Inside double quotes a ";" stays in the value and a doubled quote stands for one quote; the
    // outer quotes are dropped.
    EXPECT_EQ(items[1].Value, "DSN=a;PWD=x\"y");
    EXPECT_EQ(items[2].Value, "it's");
    EXPECT_EQ(items[3].Key, "Key=Name");
    EXPECT_EQ(items[4].Value, "Payroll Live");
    // For this parser braces only keep the ";" inside the value; the braces themselves stay part
    // of it.
    EXPECT_EQ(items[5].Value, "{a;b}");
    // Keys are matched without regard to letter case; a key that is absent gives a result that
    // tests false.
    EXPECT_EQ(FindItem(items, "data source"), "Payroll Live");
    EXPECT_FALSE(FindItem(items, "User ID"));
}

TEST(OleDbParser, MalformedStringsAreRejectedWithAMessage) {
    // An unterminated quote, a segment with no "=", and an unclosed brace.
    for (const char* text :
         {"Provider=SQLite;Data Source=\"unterminated", "Provider=x;justtext", "DRIVER={open"}) {
        EXPECT_THROW(ParseOleDbConnectionString(text), DatabaseError) << text;
    }
    // The message is shown to people: it never repeats what may be a password.
    for (const char* text : {"Provider=MSDASQL;Password=\"s3cret;DSN=x", "Password=s3;cret"}) {
        try {
            ParseOleDbConnectionString(text);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << text;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()).find("cret"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ParseOdbcConnectionString("DRIVER={PostgreSQL"), DatabaseError);
}

TEST(OdbcParser, BracedValuesRoundTrip) {
    // In ODBC a braced value keeps its ";" and "}}" stands for one "}". So "{a;b}}c}" reads as
    // "a;b}c", and formatting puts the braces and the doubling back, giving the input text again.
    const auto items = ParseOdbcConnectionString("DRIVER={PostgreSQL Unicode};PWD={a;b}}c};UID=u");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Value, "PostgreSQL Unicode");
    EXPECT_EQ(items[1].Value, "a;b}c");
    EXPECT_EQ(FormatOdbcConnectionString(items), "DRIVER={PostgreSQL Unicode};PWD={a;b}}c};UID=u");
}

// DriverInstalled is true only for an exact, case-sensitive match with one of the given names.
// DriverOfDataSource knows just "pgdsn" and returns an empty string for any other name. The lambda
// holds its own copy of the list, so the lookup does not depend on the argument after this
// returns.
OdbcDriverLookup FakeMachine(std::vector<std::string> drivers) {
    OdbcDriverLookup lookup;
    lookup.DriverInstalled = [drivers](std::string_view name) {
        for (const auto& d : drivers)
            if (d == name)
                return true;
        return false;
    };
    lookup.DriverOfDataSource = [](std::string_view dsn) -> std::string {
        return dsn == "pgdsn" ? "PostgreSQL Unicode" : "";
    };
    return lookup;
}

TEST(Translation, OdbcRoutes) {
    const auto machine = FakeMachine({"SQLite3"});
    struct Case {
        const char* input;
        const char* expected;
    };
    // Persist Security Info is dropped and User ID becomes UID. A UID inside Extended Properties
    // beats the outer User ID. Initial Catalog becomes DATABASE. A MariaDB driver gets CHARSET
    // appended, and a data source resolved to PostgreSQL Unicode gets the fetch settings. A quoted
    // value that holds ";" comes out braced.
    const Case cases[] = {
        {"Provider=MSDASQL.1;Persist Security Info=False;User ID=u1;Data Source=Payroll Live",
         "DSN=Payroll Live;UID=u1"},
        {"Provider=msdasql;Data Source=x;Extended Properties=\"UID=own\";User ID=u;Password=p",
         "DSN=x;UID=own;PWD=p"},
        {"Provider=MSDASQL;Extended Properties=\"DRIVER={MariaDB Unicode};SERVER=h\";"
         "Initial Catalog=shop",
         "DRIVER={MariaDB Unicode};SERVER=h;DATABASE=shop;CHARSET=utf8mb4"},
        {"Provider=MSDASQL;Data Source=pgdsn;Password=ab",
         "DSN=pgdsn;PWD=ab;BoolsAsChar=0;UseDeclareFetch=1;Fetch=1000;Protocol=7.4-2"},
        {"DSN=plain;UID=u", "DSN=plain;UID=u"},
        // Without a provider the values are ODBC's: the braces are not part of them.
        {"DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}}c}",
         "DRIVER={MariaDB Unicode};SERVER=h;PWD={a;b}}c};CHARSET=utf8mb4"},
        {"Provider=MSDASQL;Data Source=d;Password=\"p;w\"", "DSN=d;PWD={p;w}"},
        // The login typed into a string that held an empty one is appended: it wins.
        {"Provider=MSDASQL;Data Source=d;User ID=;Password=;User ID=typed;Password=pw",
         "DSN=d;UID=typed;PWD=pw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateToOdbc(c.input, machine), c.expected) << c.input;
}

// The file name contains ";", so the quoted Data Source must keep it as one item and the DATABASE
// value must be braced.
TEST(Translation, SQLiteFileMustExist) {
    const auto folder = std::filesystem::temp_directory_path() / "vorlanex-translation";
    std::filesystem::create_directories(folder);
    const auto file = folder / "a;b.db";
    // An empty file is enough for the path to be accepted.
    std::ofstream(file).close();
    const auto machine = FakeMachine({"SQLite3"});
    EXPECT_EQ(
        TranslateToOdbc("Provider=SQLite;Data Source=\"" + file.string() + "\"", machine),
        "DRIVER={SQLite3};DATABASE={" + file.string() + "};NoCreat=1;StepAPI=1;Timeout=10000");
    try {
        TranslateToOdbc("Provider=SQLite;Data Source=" + folder.string() + "/none.db", machine);
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database file \"" + folder.string() + "/none.db\" does not exist");
    }
    // A path that names a folder is refused as well.
    EXPECT_THROW(TranslateToOdbc("Provider=SQLite;Data Source=" + folder.string(), machine),
                 DatabaseError);
    std::filesystem::remove_all(folder);
}

TEST(Translation, UnusableStringsGiveClearMessages) {
    // Only SQLite3 is installed, so every route through FreeTDS fails.
    const auto noTds = FakeMachine({"SQLite3"});
    struct Case {
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"", "The connection string is empty"},
        {"Provider=MSDASQL.1", "The connection string names no ODBC data source or driver"},
        {"Provider=OraOLEDB.Oracle.1;Data Source=x",
         "The provider \"OraOLEDB.Oracle.1\" is not available on this machine"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb",
         "The provider \"Microsoft.Jet.OLEDB.4.0\" is not available on this machine"},
        {"Provider=SQLOLEDB.1;Data Source=srv",
         "The provider \"SQLOLEDB.1\" is not available on this machine: "
         "The ODBC driver \"FreeTDS\" is not installed"},
        {"Provider=SQLite", "The connection string names no SQLite database file"},
        // An open brace makes the provider swallow the items after it, a password among them:
        // the name is then not repeated (found by the fuzzer).
        {"Provider=ora{x;Password=s3cret}",
         "The provider named in the connection string is not available on this machine"},
    };
    // Every input must throw, and the whole message is compared.
    for (const auto& c : cases) {
        try {
            TranslateToOdbc(c.input, noTds);
            ADD_FAILURE() << "translated: " << c.input;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.input;
        }
    }
}

TEST(Translation, SqlServerGoesThroughFreeTDS) {
    // "db1,1433" splits at the comma into SERVER and PORT. Login and catalog are mapped, and
    // ClientCharset is appended.
    EXPECT_EQ(TranslateToOdbc("Provider=SQLOLEDB.1;Data Source=db1,1433;Initial Catalog=sales;"
                              "User ID=sa;Password=pw",
                              FakeMachine({"FreeTDS"})),
              "DRIVER={FreeTDS};SERVER=db1;PORT=1433;UID=sa;PWD=pw;DATABASE=sales;"
              "ClientCharset=UTF-8");
}

}  // namespace
}  // namespace vorlanex::db

namespace vorlanex::db {
namespace {

TEST(PgSetupFromOdbc, ReachesTheServerTheDriverReached) {
    // PWD is percent-decoded: %2d gives "-", %3b gives ";" and %25 gives "%". SSLmode becomes
    // sslmode. ConnSettings loses its braces and goes to Settings rather than to the parameters.
    const auto setup = PgSetupFromOdbc(
        "DRIVER={PostgreSQL Unicode};DATABASE=shop;SERVER=db.example;PORT=5433;UID=ann;"
        "PWD=se%2dcr%3bet%25;SSLmode=require;ConnSettings={SET search_path TO sales};Fetch=1000;");
    ASSERT_TRUE(setup);
    const PgParameters expected{{"host", "db.example"},    {"port", "5433"},
                                {"dbname", "shop"},        {"user", "ann"},
                                {"password", "se-cr;et%"}, {"sslmode", "require"}};
    // Only the first six parameters are compared, so the mapped keys must come first and in this
    // order.
    EXPECT_EQ(PgParameters(setup->Parameters.begin(), setup->Parameters.begin() + 6), expected);
    EXPECT_EQ(setup->Settings, "SET search_path TO sales");
    // A data source's own key names.
    const auto dsn = PgSetupFromOdbc("DSN=shop;Servername=h;Username=u;Password=p");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->Parameters[0], (std::pair<std::string, std::string>{"host", "h"}));
    // No server (a local socket the session would not find the same way), libpq options of
    // the string's own, or a string that cannot be read: statements go through the driver.
    EXPECT_FALSE(PgSetupFromOdbc("DRIVER={PostgreSQL Unicode};DATABASE=shop;UID=ann"));
    EXPECT_FALSE(PgSetupFromOdbc("SERVER=h;pqopt={options=-csearch_path=x}"));
    EXPECT_FALSE(PgSetupFromOdbc("SERVER={h"));
}

}  // namespace
}  // namespace vorlanex::db

namespace vorlanex::db {
namespace {

// What a connection string would load or run when it connects, at either level of the string.
TEST(CodeRunOnConnect, NamesWhatWouldLoadCodeOrRunStatements) {
    // Keys are reported as "key=value" in their original letter case, with braces dropped, from
    // either the outer items or Extended Properties. A key that is never named produces nothing.
    const struct {
        const char* Text;
        std::vector<std::string> Code;
    } cases[] = {
        {"Provider=SQLite;Data Source=/srv/shop.db", {}},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=h\"", {}},
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER=/tmp/evil.so;SERVER=h\"",
         {"DRIVER=/tmp/evil.so"}},
        {"Provider=MSDASQL.1;Extended Properties=\"DSN=x;InitStmt={DROP TABLE t}\"",
         {"InitStmt=DROP TABLE t"}},
        {"Provider=MSDASQL.1;Extended Properties=\"DSN=x;connsettings=SET a=1;LoadExt=/l.so\"",
         {"connsettings=SET a=1", "LoadExt=/l.so"}},
        {"Provider=MSDASQL.1;Data Source=x;Plugin_Dir=/tmp/p", {"Plugin_Dir=/tmp/p"}},
        {"Provider=MSDASQL.1;Extended Properties=\"unclosed", {}},
    };
    // The unclosed quote in the last case gives an empty list rather than an exception.
    for (const auto& c : cases)
        EXPECT_EQ(CodeRunOnConnect(c.Text), c.Code) << c.Text;
}

}  // namespace
}  // namespace vorlanex::db
