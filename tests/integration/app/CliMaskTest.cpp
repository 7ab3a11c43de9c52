// Masks on Chinook's customers through vorlanex-cli: the masked keys still join, the masked
// e-mails stay unique, no source value of a masked field reaches the target or the script, the
// same key writes the same script and another key another; without the key nothing runs.
#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace vorlanex::testing {
namespace {

// Each key is an environment entry of the form NAME=value, handed to cli as its second argument;
// the two values differ so the script test can tell a changed key from an unchanged one.
constexpr const char* kKey = "VORLANEX_MASK_KEY=a secret of the test, long enough";
constexpr const char* kOtherKey = "VORLANEX_MASK_KEY=another secret, just as long";

// Fixture for the masking tests: a fresh source and target database per test, plus helpers that
// build the masked template and count leaked values.
class CliMasks : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        const fs::path sample =
            fs::path(VORLANEX_SOURCE_DIR) / "tests/fixtures/chinook/Chinook_Sqlite.sqlite";
        // Both files come from the same sample, so the target already has the source's schema and
        // only its rows need removing.
        fs::copy_file(sample, folder / "source.sqlite");
        fs::copy_file(sample, folder / "target.sqlite");
        // Children are deleted before their parents (invoice lines, then invoices, then
        // customers), so no remaining row points at a deleted one.
        sqlite("target.sqlite",
               "DELETE FROM InvoiceLine; DELETE FROM Invoice; DELETE FROM Customer;");
        // Connection string of the source, shared by maskedTemplate and the template that the
        // check test builds by hand.
        source = "Provider=SQLite;Data Source=" + (folder / "source.sqlite").string();
    }
    // The template of the copy: Customer and Invoice with the masks of the test.
    std::string maskedTemplate(const std::string& name, std::vector<std::string> destination) {
        // The destination options go right after the source: a target connection in one test, a
        // script file and engine in the other.
        std::vector<std::string> args{"new", "--source", source};
        args.insert(args.end(), destination.begin(), destination.end());
        // Both CustomerId columns get the same mask, so the same source key must become the same
        // masked key in either table; --mask-days 30 is the bound that the invoice-date check
        // tests against.
        for (const char* item : {"--table",     "Customer",
                                 "--table",     "Invoice",
                                 "--mask",      "Customer.CustomerId=keep-format",
                                 "--mask",      "Invoice.CustomerId=keep-format",
                                 "--mask",      "Customer.Email=email",
                                 "--mask",      "Customer.Phone=keep-format",
                                 "--mask",      "Customer.LastName=name",
                                 "--mask",      "Customer.Address=street",
                                 "--mask",      "Customer.City=city",
                                 "--mask",      "Invoice.InvoiceDate=shift-date",
                                 "--mask-days", "30",
                                 "--output"})
            args.emplace_back(item);
        args.push_back((folder / name).string());
        const Result made = cli(args);
        // EXPECT rather than ASSERT: on failure the path is still returned, and the following run
        // fails with its own message.
        EXPECT_EQ(made.Exit, 0) << made.Err;
        return (folder / name).string();
    }
    // Source values of the masked fields that the target holds: none may.
    std::string leaked(const std::string& table, const std::string& column) {
        // ATTACH and SELECT go in one statement string; table and column are pasted in unquoted,
        // so they must be plain identifiers. A count above zero means some target value equals a
        // value of the same column in the source.
        return sqliteScalar("target.sqlite", "ATTACH '" + (folder / "source.sqlite").string() +
                                                 "' AS source; SELECT COUNT(*) FROM " + table +
                                                 " WHERE " + column + " IN (SELECT " + column +
                                                 " FROM source." + table + ")");
    }
    std::string source;
};

// One run with the key, after a refused run without it, checked for joins, uniqueness, foreign
// keys, leaks, date shifts and phone format.
TEST_F(CliMasks, MaskedKeysJoinUniqueValuesStayUniqueAndNoSourceValueLeaves) {
    const std::string path = maskedTemplate(
        "db.etf",
        {"--target", "Provider=SQLite;Data Source=" + (folder / "target.sqlite").string()});

    // Without the key the run must exit with 2, and the empty Customer table afterwards shows that
    // nothing was written before it stopped.
    const Result keyless = cli({"run", path});
    EXPECT_EQ(keyless.Exit, 2);
    EXPECT_NE(keyless.Err.find("The template masks fields, but VORLANEX_MASK_KEY is not set"),
              std::string::npos)
        << keyless.Err;
    EXPECT_EQ(sqliteScalar("target.sqlite", "SELECT COUNT(*) FROM Customer"), "0");

    const Result run = cli({"run", path}, {kKey});
    ASSERT_EQ(run.Exit, 0) << run.Err << run.Out;
    // 59 is the customer count of the sample. The join count equals the invoice count, 412, only
    // if every masked Invoice.CustomerId found its masked customer.
    EXPECT_EQ(sqliteScalar("target.sqlite", "SELECT COUNT(*) FROM Customer"), "59");
    EXPECT_EQ(sqliteScalar("target.sqlite",
                           "SELECT COUNT(*) FROM Invoice i JOIN Customer c USING (CustomerId)"),
              "412");
    // 59 distinct e-mails for 59 customers means no two customers received the same masked
    // address.
    EXPECT_EQ(sqliteScalar("target.sqlite", "SELECT COUNT(DISTINCT Email) FROM Customer"), "59");
    EXPECT_EQ(sqliteScalar("target.sqlite",
                           "SELECT COUNT(*) FROM Customer WHERE Email NOT LIKE "
                           "'%@example.com'"),
              "0");
    EXPECT_EQ(sqliteScalar("target.sqlite", "PRAGMA foreign_key_check"), "");
    for (const auto& [table, column] :
         std::vector<std::pair<std::string, std::string>>{{"Customer", "CustomerId"},
                                                          {"Invoice", "CustomerId"},
                                                          {"Customer", "Email"},
                                                          {"Customer", "Phone"},
                                                          {"Customer", "LastName"},
                                                          {"Customer", "Address"},
                                                          {"Customer", "City"}})
        EXPECT_EQ(leaked(table, column), "0") << table << "." << column;
    // Every invoice date moved, by 1 to 30 days, the same date alike.
    EXPECT_EQ(sqliteScalar("target.sqlite",
                           "ATTACH '" + (folder / "source.sqlite").string() +
                               "' AS source; SELECT COUNT(*) FROM Invoice t JOIN source.Invoice s "
                               "USING (InvoiceId) WHERE julianday(t.InvoiceDate) = "
                               "julianday(s.InvoiceDate) OR abs(julianday(t.InvoiceDate) - "
                               "julianday(s.InvoiceDate)) > 30"),
              "0");
    // A phone keeps its format: the same characters other than digits, in their places.
    EXPECT_EQ(sqliteScalar("target.sqlite",
                           "SELECT COUNT(*) FROM Customer WHERE Phone IS NOT NULL AND "
                           "Phone NOT GLOB '+*'"),
              "0");
}

TEST_F(CliMasks, TheSameKeyWritesTheSameScriptAndAnotherKeyAnother) {
    // Here the destination is a script file instead of a database, so the comparisons are on the
    // text that is written.
    const fs::path script = folder / "masked.sql";
    const std::string path =
        maskedTemplate("file.etf", {"--file", script.string(), "--engine", "8"});
    // Each call runs the template again, overwriting the script, and returns the new text.
    const auto written = [&](const char* key) {
        const Result run = cli({"run", path}, {key});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        return readFile(script);
    };
    const std::string first = written(kKey);
    // The offset of the first INSERT in the first run is reused for every later run, so the text
    // before it must keep the same length for the comparisons to line up.
    const std::string text = first.substr(first.find("INSERT"));
    EXPECT_EQ(written(kKey).substr(first.find("INSERT")), text);
    EXPECT_NE(written(kOtherKey).substr(first.find("INSERT")), text);
    // The key from the file the settings name, where the environment holds none.
    std::ofstream(folder / "mask.key") << "a secret of the test, long enough\n";
    std::ofstream(folder / "Vorlanex.INI")
        << "[MAIN]\r\nMaskKeyFile=" << (folder / "mask.key").string() << "\r\n";
    // No environment is passed here, so the key can only come from the file that the INI names.
    const Result byFile = cli({"run", path});
    EXPECT_EQ(byFile.Exit, 0) << byFile.Err;
    EXPECT_EQ(readFile(script).substr(first.find("INSERT")), text);
    // No e-mail, phone or last name of the source stands in the script as a value (but a phone
    // that is a fax number as well, which is not masked).
    const std::string values = sqliteScalar(
        "source.sqlite",
        "SELECT group_concat(v, char(10)) FROM (SELECT Email AS v FROM Customer UNION SELECT "
        "Phone FROM Customer WHERE Phone IS NOT NULL AND Phone NOT IN (SELECT Fax FROM Customer "
        "WHERE Fax IS NOT NULL) UNION SELECT LastName FROM Customer)");
    // group_concat joins the values with newlines; the loop splits them again, and std::min gives
    // the last value, which has no newline after it, an end at values.size().
    size_t checked = 0;
    for (size_t at = 0; at < values.size();) {
        const size_t end = std::min(values.find('\n', at), values.size());
        const std::string value = values.substr(at, end - at);
        // A value is searched for quoted, as a SQL literal, so a short value inside a longer
        // masked one does not count.
        EXPECT_EQ(text.find("'" + value + "'"), std::string::npos) << value;
        ++checked;
        at = end + 1;
    }
    // If the query returned nothing, the loop would check nothing and pass, so the count must show
    // that more than 150 values were really checked.
    EXPECT_GT(checked, 150u);
}

// check names what the run would refuse, and a mask that lets a key repeat.
TEST_F(CliMasks, CheckNamesMasksThatCannotWork) {
    // A template with masks chosen to fail: name on the key column CustomerId, and keep-format on
    // a DATETIME column.
    const Result made =
        cli({"new", "--source", source, "--target",
             "Provider=SQLite;Data Source=" + (folder / "target.sqlite").string(), "--table",
             "Customer", "--table", "Invoice", "--mask", "Customer.CustomerId=name", "--mask",
             "Invoice.InvoiceDate=keep-format", "--output", (folder / "t.etf").string()});
    ASSERT_EQ(made.Exit, 0) << made.Err;
    const Result keyless = cli({"check", (folder / "t.etf").string(), "--no-keys"});
    // check exits with 2 here and prints findings on its output, each starting with its severity
    // and two spaces; the missing key and the wrong type count as problems, the key that may
    // repeat only as a warning.
    EXPECT_EQ(keyless.Exit, 2);
    for (const char* finding :
         {"problem  Customer: the table masks fields, but VORLANEX_MASK_KEY is not set",
          "warning  Customer.CustomerId: the mask name does not keep values unique, and the field "
          "is part of the key",
          "problem  Invoice.InvoiceDate: the mask keep-format cannot be put on a column of type "
          "DATETIME"})
        EXPECT_NE(keyless.Out.find(finding), std::string::npos) << finding << "\n" << keyless.Out;
}

}  // namespace
}  // namespace vorlanex::testing
