/*
 * Runs the command-line tool: RunCli picks the command from the first word, and each handler
 * parses its arguments against the option table and validates their values. It then reads a
 * template or builds one and connects source and target, with logins from options and the
 * environment. run and exec go through hostedRun, which wraps a TExportRun in a TerminalHost. The
 * host prints finished status lines to standard output and a live progress line to standard error,
 * and a signal reaches the run through global cancel state. Thrown UsageErrors end with the usage
 * text and kExitUsage; any other exception ends with a one-line message and kExitStopped.
 */
#include "app/CliRunner.h"
#include "app/CliOptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "db/CatalogReader.h"
#include "db/ConnectionCode.h"
#include "db/Database.h"
#include "db/EngineDetection.h"
#include "export/ExportRun.h"
#include "export/KeyOrder.h"
#include "export/Masking.h"
#include "export/RowSubset.h"
#include "export/SqlText.h"
#include "export/TableProgress.h"
#include "export/TargetCheck.h"
#include "export/ThreadPriority.h"
#include "export/Verify.h"
#include "model/CatalogSchema.h"
#include "model/ConnectionString.h"
#include "model/NameCompare.h"
#include "storage/SettingsFile.h"
#include "storage/TemplateFile.h"

namespace vorlanex::cli {

namespace {

// Written after every usage error and, with kHelp, when help is asked for.
constexpr const char* kUsage =
    "usage: vorlanex-cli run TEMPLATE.etf [--file PATH] [--engine N] [--source-user USER]\n"
    "                        [--target-user USER] [--summary FILE] [--quiet] [--max-errors N]\n"
    "                        [--progress auto|plain] [--existing fail|keep|update]\n"
    "                        [--trust-template] [--verify] [--resume] [--stream] [--jobs N]\n"
    "       vorlanex-cli tables CONNECTION [--views] [--system-tables] [--system-views]\n"
    "                        [--synonyms]\n"
    "       vorlanex-cli new --source CONNECTION (--target CONNECTION | --file PATH [--engine N])\n"
    "                        [--delete] [--max-errors N] [--existing fail|keep|update]\n"
    "                        [--table NAME]... [--where TABLE=CONDITION]...\n"
    "                        [--dependents TABLE]... [--follow-keys] [--order-by-keys]\n"
    "                        [--mask TABLE.FIELD=METHOD]... [--mask-domain DOMAIN]\n"
    "                        [--mask-days N] [--keep-sequences] [--create-keys] [--stream]\n"
    "                        [--jobs N]\n"
    "                        [--type-rule TYPE[@COLUMN]=TARGET_TYPE]...\n"
    "                        --output TEMPLATE.etf\n"
    "       vorlanex-cli exec SCRIPT.sql --target CONNECTION [--target-user USER]\n"
    "                        [--summary FILE] [--quiet] [--max-errors N] [--progress auto|plain]\n"
    "       vorlanex-cli check TEMPLATE.etf [--create] [--ddl] [--json] [--no-keys]\n"
    "                        [--source-user USER] [--target-user USER] [--trust-template]\n"
    "       vorlanex-cli verify TEMPLATE.etf [--json] [--keys N] [--source-user USER]\n"
    "                        [--target-user USER] [--trust-template]\n"
    "       vorlanex-cli --help | --version\n";

// The engine numbers listed for --engine are passed to EngineFromValue; parseEngine itself accepts
// any number from 0 to 255.
constexpr const char* kHelp =
    "Copies the rows of chosen tables from one database into another, without a window.\n"
    "\n"
    "  run      runs a template: exports its ticked tables into its SQL script file or its\n"
    "           target database. --file and --engine write a script file instead, with that\n"
    "           destination engine (0 Access, 1 DB2, 2 MS SQL Server, 3 Oracle,\n"
    "           4 Sybase SQL Anywhere, 5 Sybase, 6 PostgreSQL, 7 MySQL / MariaDB, 8 SQLite).\n"
    "           --verify verifies the copy after a complete run; --resume copies only the\n"
    "           tables the last run, stopped, did not commit (its journal must match).\n"
    "           --stream hands the rows to the target database as they are read, with no\n"
    "           script on disk (Stream=1 in the template does the same). --jobs N copies\n"
    "           up to N tables at once, each streamed on connections of its own and in a\n"
    "           transaction of its own, a table after those its foreign keys refer to;\n"
    "           into SQLite tables go one at a time (Jobs=N in the template).\n"
    "  tables   lists the tables of a connection: name, a tab, type.\n"
    "  new      writes a template: the named tables ticked in the order given, then the\n"
    "           other tables of the source unticked; --where TABLE=CONDITION gives a\n"
    "           table a row filter in the source's SQL (\"Country = 'Germany'\");\n"
    "           --dependents TABLE takes only the table's rows that refer, through its\n"
    "           foreign keys, to rows chosen in other tables; --follow-keys copies every\n"
    "           row a chosen row refers to as well, ticking the tables they are in;\n"
    "           --order-by-keys puts each ticked table after those its foreign keys\n"
    "           refer to; --mask TABLE.FIELD=METHOD masks a field's values on the way\n"
    "           (keep-format, email, hash, name, city, street, shift-date) with the key\n"
    "           in VORLANEX_MASK_KEY.\n"
    "  exec     executes a script of Vorlanex's format on a target as a run into a database\n"
    "           does: a transaction per table block, failed statements logged, counted,\n"
    "           skipped and written to DidiDovezidRejects.sql, which exec runs once fixed.\n"
    "  check    reads the template's source and target and tells, before anything is\n"
    "           written, what would make its statements fail: missing tables and columns,\n"
    "           NOT NULL columns left without a value, values too long or too large, keys\n"
    "           the target holds already (--no-keys skips reading them), foreign keys whose\n"
    "           table comes later or not at all. One line per finding, or one JSON object\n"
    "           per line with --json; exit status 0 clean, 1 warnings, 2 problems.\n"
    "           --create first creates the ticked tables the target lacks from the source\n"
    "           catalog (exported columns, nearest types, NOT NULL, primary key); existing\n"
    "           tables are never altered.\n"
    "  verify   compares the rows the template chooses from the source, as the run writes\n"
    "           them, with the target's, matched by the key fields: per table equal, or the\n"
    "           rows missing in the target, only in the target and differing, with up to\n"
    "           --keys N keys of each (10) and a differing row's first differing column.\n"
    "           Exit status 0 equal, 1 differences, 2 error.\n"
    "\n"
    "After run and exec, a table on standard error gives per table the rows read, the\n"
    "statements executed and failed, the target's rows after the run and the time;\n"
    "--summary FILE writes it as JSON instead, --quiet leaves it out. --max-errors N stops a run\n"
    "into a database once N statements have failed (0, the default: never).\n"
    "--existing tells what becomes of a row whose key (the template's key fields) the target\n"
    "holds already: fail (the default: the statement fails, logged and counted), keep (the\n"
    "target's row stays) or update (it takes the source row's values); the summary then gives\n"
    "per table the rows inserted, kept and updated.\n"
    "On a terminal, standard error shows the table under way: its rows so far of its total\n"
    "(counted at its start, or the catalog's estimate for a large server table), the rate and\n"
    "the time left; --progress=plain prints instead a line per table and per tenth of it, for\n"
    "logs, terminal or not.\n"
    "A template whose connections would load code or run statements when they connect (a\n"
    "driver named by a path, InitStmt, ConnSettings, LoadExt) is refused unless run and check\n"
    "are given --trust-template.\n"
    "Passwords come from VORLANEX_SOURCE_PASSWORD and VORLANEX_TARGET_PASSWORD, never from\n"
    "the command line, where other users could read them. Options may stand anywhere; \"--\"\n"
    "ends them.\n"
    "Connections are strings such as \"Provider=SQLite;Data Source=shop.db\" or\n"
    "\"Provider=MSDASQL.1;Extended Properties=\\\"DSN=sales\\\"\".\n"
    "Exit status: 0 complete, 1 complete with failed statements, 2 stopped by an error,\n"
    "3 cancelled, 64 bad usage; check: 0 clean, 1 warnings, 2 problems or an error.\n";

// Environment variables withLogin reads the passwords from; no option carries a password.
constexpr const char* kSourcePassword = "VORLANEX_SOURCE_PASSWORD";
constexpr const char* kTargetPassword = "VORLANEX_TARGET_PASSWORD";

// Set by RequestCancelFromSignal and cleared at the start of each RunCli. TerminalHost polls it at
// event points, so a signal that arrives before a run's flag is registered still cancels that run.
volatile std::sig_atomic_t g_cancelSignalled = 0;
// The cancel flag of the run under way, for the signal handler; none outside a run.
std::atomic<CancelFlag*> g_activeCancel{nullptr};
// The handler loads this pointer, so the build fails unless the atomic needs no lock.
static_assert(std::atomic<CancelFlag*>::is_always_lock_free);

// The one operand a command takes, or nothing; more than one is the error given.
std::optional<std::string> oneOperand(const CliArguments& parsed, const char* moreThanOne) {
    // Example: "run a.etf b.etf" gives two operands and throws the given message, while "run"
    // alone returns nothing and leaves the caller to report the missing template.
    const std::vector<std::string>& operands = parsed.Operands();
    if (operands.size() > 1)
        throw UsageError(moreThanOne);
    return operands.empty() ? std::nullopt : std::optional<std::string>(operands.front());
}

// --max-errors: a whole number of 0 or more (0: no bound).
std::optional<int> parseMaxErrors(const CliArguments& parsed) {
    const std::optional<std::string> text = parsed.Value("--max-errors");
    if (!text)
        return std::nullopt;
    int value = -1;
    // from_chars accepts no leading '+' or space and stops at the first non-digit. "10x" leaves
    // ptr short of the end and "99999999999" sets ec, so both are rejected. "-3" parses but fails
    // the value < 0 test.
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value < 0)
        throw UsageError("--max-errors takes a whole number of 0 or more, not '" + *text + "'");
    return value;
}

// --jobs N: tables copied at once, 1 to kMaxJobs.
std::optional<int> parseJobs(const CliArguments& parsed) {
    const std::optional<std::string> text = parsed.Value("--jobs");
    if (!text)
        return std::nullopt;
    int value = 0;
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    // Example: "0", "abc" and anything above kMaxJobs are rejected, and "4" is returned as 4.
    if (result.ec != std::errc() || result.ptr != text->data() + text->size() || value < 1 ||
        value > kMaxJobs)
        throw UsageError("--jobs takes a number of tables from 1 to " +
                         std::to_string(kMaxJobs) + ", not '" + *text + "'");
    return value;
}

// --existing: fail, keep or update.
std::optional<ExistingRows> parseExisting(const CliArguments& parsed) {
    const std::optional<std::string> text = parsed.Value("--existing");
    if (!text)
        return std::nullopt;
    // An unrecognised word comes back empty and is reported with the three accepted words.
    const std::optional<ExistingRows> existing = ExistingRowsNamed(*text);
    if (!existing)
        throw UsageError("--existing takes fail, keep or update, not '" + *text + "'");
    return existing;
}

// Turns an --engine value into a byte. Traced: "8" gives 8. For "9x", stoi consumes one character
// of two, so it is refused. "300" exceeds 255, and "abc" throws inside stoi, leaving used at 0.
// value starts at -1 so that an empty text, which matches used == size at 0, still fails the range
// test.
std::uint8_t parseEngine(const std::string& text) {
    size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < 0 || value > 255)
        throw UsageError("--engine takes an engine number from 0 to 255, not '" + text + "'");
    return static_cast<std::uint8_t>(value);
}

// Replaces line breaks with spaces and trims trailing spaces, so an exception text from a driver
// prints as the single error line RunCli writes.
std::string oneLine(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    return message;
}

// The connection string with the login from the command line and the environment, when
// either gives one; the stored string alone otherwise.
std::string withLogin(const std::string& connection, const std::optional<std::string>& user,
                      const char* passwordVariable) {
    // When only the password is set, the user already stored in the connection string is kept via
    // GetUserID. When only the user is given, the password is applied as empty.
    const char* password = std::getenv(passwordVariable);
    if (!user && !password)
        return connection;
    return ApplyLogin(connection, user ? *user : GetUserID(connection), password ? password : "");
}

// Returns a connection already opened with that string; callers use it directly for catalog reads
// and runs.
std::unique_ptr<db::IConnection> connect(const std::string& connectionString) {
    auto connection = db::CreateConnection();
    connection->SetConnectionString(connectionString);
    connection->Open();
    return connection;
}

// Prints the status log as plain text, a line once it can no longer change: the last finished
// line may still be taken back by the next refresh, so it waits for the one after it.
class TerminalHost : public IRunHost {
public:
    // The streams and environment are held by reference and must outlive the host; quiet
    // suppresses status lines and the live line, and plainProgress swaps the live line for plain
    // per-tenth lines.
    TerminalHost(std::ostream& out, std::ostream& err, const CliEnvironment& terminal, bool quiet,
                 bool plainProgress)
        : m_out(out),
          m_err(err),
          m_terminal(terminal),
          m_quiet(quiet),
          m_plain(plainProgress) {}

    // Until a run is attached, m_run stays null and ProcessPendingEvents cannot pass a signal on.
    void attach(TExportRun& run) { m_run = &run; }

    // The host adds nothing: the run keeps the settings read from the template and the options.
    void CollectSettings(TConnInfo&, MiscOptions&) override {}
    std::string TemplateFilePath() const override { return m_templatePath; }
    void setTemplatePath(std::string path) { m_templatePath = std::move(path); }

    void StatusLogChanged(const TStatusLog& log, size_t /*firstChanged*/) override {
        if (log.FinishedCount() < m_printed)
            m_printed = log.FinishedCount();
        if (log.FinishedCount() >= 1)
            printUpTo(log, log.FinishedCount() - 1);
        // What is not printed yet: the open line, or the finished line held back.
        const StatusLine& live = log.OpenLine().HasText() || log.FinishedCount() == m_printed
                                     ? log.OpenLine()
                                     : log.Lines()[log.FinishedCount() - 1];
        m_liveText = live.PlainText();
        drawLive(false);
        printPlainSteps();
    }

    // Totals are asked for only when they will be shown: in plain mode, or for the live line.
    bool WantsTableTotals() const override { return m_plain || live(); }

    // Each known total restarts that table's tenths at zero; in plain mode it is also announced at
    // once on its own line.
    void TableTotalKnown(const std::string& table, std::int64_t rows, bool estimated) override {
        m_totals[table] = {rows, estimated, 0};
        if (m_plain) {
            clearProgress();
            m_err << table << ": " << (estimated ? "about " : "") << rows << " rows"
                  << (estimated ? " (the catalog's estimate)" : "") << '\n'
                  << std::flush;
        }
    }

    void ProgressChanged(std::int64_t position, std::int64_t maximum) override {
        // Percent of the current phase, truncated: position 3 of 8 gives 37. A maximum of 0 or
        // less sets -1, which hides the bar.
        m_percent = maximum > 0 ? static_cast<int>(position * 100 / maximum) : -1;
        drawLive(false);
    }

    // The signal handler only sets flags, so the run is cancelled from here, at its own event
    // points. The CancelRequested test makes TLB_CancelClick happen once however often this is
    // called.
    void ProcessPendingEvents() override {
        if (g_cancelSignalled && m_run && !m_run->CancelRequested())
            m_run->TLB_CancelClick();
    }

    // Called once the run has ended or thrown: prints the line held back and the open line, then
    // erases the live line so the shell prompt starts clean.
    void finish(const TStatusLog& log) {
        printUpTo(log, log.FinishedCount());
        if (log.OpenLine().HasText())
            printLine(log.OpenLine());
        clearProgress();
        m_out.flush();
    }

private:
    // "\r\033[K" returns to the line's start and erases it; written only when a live line is on
    // screen.
    void clearProgress() {
        if (m_progressShown)
            m_err << "\r\033[K" << std::flush;
        m_progressShown = false;
    }

    struct TableTotal {
        std::int64_t Rows = 0;
        bool Estimated = false;
        // Plain progress: the tenths of the table told so far.
        int TenthsTold = 0;
    };

    // The live line is drawn only when not quiet, not plain, and standard error is a terminal.
    bool live() const { return !m_quiet && !m_plain && m_terminal.StderrIsTerminal; }

    // --progress=plain: a line per tenth of a table whose total is known, for logs.
    void printPlainSteps() {
        if (!m_plain || m_quiet)
            return;
        // The table label and its row count are read back from the live text; a negative count
        // means the text carries none.
        const auto [label, rows] = ReadLiveCount(m_liveText);
        const auto found = m_totals.find(label);
        if (rows < 0 || found == m_totals.end() || found->second.Rows <= 0)
            return;
        TableTotal& total = found->second;
        // Example: 2,500 rows of 10,000 gives 2 tenths, so lines for 10% and 20% are written. The
        // loop writes every tenth not yet told, so a jump from 0 to 35% writes 10, 20 and 30. The
        // cap at 10 stops an estimated total that is exceeded from going past 100%.
        const int tenths = static_cast<int>(std::min<long long>(rows * 10 / total.Rows, 10));
        for (; total.TenthsTold < tenths; ++total.TenthsTold) {
            clearProgress();
            m_err << label << ": " << (total.TenthsTold + 1) * 10 << "% (" << rows << " of "
                  << (total.Estimated ? "about " : "") << total.Rows << " rows)\n"
                  << std::flush;
        }
    }

    // On a terminal, standard error shows the line under way, redrawn in place a few times a
    // second: the table, its rows so far of its total, their rate and the time left, and how
    // far the phase has come. It is cleared before every printed line, so that standard output
    // stays the status log.
    void drawLive(bool force) {
        if (!live())
            return;
        const auto now = std::chrono::steady_clock::now();
        // A new line's label starts a new rate.
        const auto [label, rows] = ReadLiveCount(m_liveText);
        // The start time moves only when the label changes, so the rate covers the whole table,
        // not the last redraw.
        if (label != m_liveLabel) {
            m_liveLabel = label;
            m_liveStart = now;
        }
        // Redraws at most every 200 ms once a line is on screen, so frequent row events do not
        // flood the terminal.
        if (!force && m_progressShown && now - m_lastDraw < std::chrono::milliseconds(200))
            return;
        m_lastDraw = now;
        std::string text = m_liveText;
        const auto total = m_totals.find(label);
        if (rows >= 0) {
            // Without a known total the rate is rows over elapsed time, shown after 0.2 s: 5,000
            // rows in 2.5 s shows 2000 rows/s.
            const double seconds = std::chrono::duration<double>(now - m_liveStart).count();
            if (total != m_totals.end() && total->second.Rows > 0) {
                text += TableProgressText(rows, total->second.Rows, total->second.Estimated,
                                          seconds);
            } else {
                text += " rows";
                if (seconds >= 0.2)
                    text += ", " + std::to_string(static_cast<long long>(rows / seconds)) +
                            " rows/s";
            }
        }
        if (m_percent >= 0) {
            // A 20-cell bar: 37% fills 37 * 20 / 100 = 7 cells with '#' and leaves 13 as '.'.
            const int filled = m_percent * 20 / 100;
            text += "  [" + std::string(filled, '#') + std::string(20 - filled, '.') + "] " +
                    std::to_string(m_percent) + "%";
        }
        m_err << "\r\033[K" << text << std::flush;
        m_progressShown = true;
    }

    void printUpTo(const TStatusLog& log, size_t count) {
        // Advances m_printed per line, so a line is never printed twice across refreshes.
        for (; m_printed < count; ++m_printed)
            printLine(log.Lines()[m_printed]);
    }

    void printLine(const StatusLine& line) {
        if (m_quiet)
            return;
        clearProgress();
        // Colour codes go out only when standard output is a terminal; each coloured run ends with
        // a reset so its colour does not leak into the next.
        for (const auto& run : line.Runs) {
            if (!m_terminal.StdoutIsTerminal) {
                m_out << run.Text;
                continue;
            }
            const char* colour = run.Colour == StatusColour::Red     ? "\033[31m"
                                 : run.Colour == StatusColour::Green ? "\033[32m"
                                                                     : "";
            m_out << colour << (run.BoldUnderline ? "\033[1;4m" : "") << run.Text << "\033[0m";
        }
        m_out << '\n' << std::flush;
    }

    std::ostream& m_out;
    std::ostream& m_err;
    const CliEnvironment& m_terminal;
    bool m_quiet;
    bool m_plain;
    // Keyed by the table label that ReadLiveCount returns; filled by TableTotalKnown.
    std::map<std::string, TableTotal, std::less<>> m_totals;
    TExportRun* m_run = nullptr;
    std::string m_templatePath;
    // Finished log lines already written to standard output.
    size_t m_printed = 0;
    // Whether the live line is on screen and must be erased before anything else is written to the
    // terminal.
    bool m_progressShown = false;
    // Phase percent for the bar, or -1 for no bar.
    int m_percent = -1;
    std::string m_liveText;
    // Label of the line the rate is measured for; m_liveStart marks when it appeared.
    std::string m_liveLabel;
    std::chrono::steady_clock::time_point m_liveStart;
    // Time of the last redraw, for the 200 ms throttle.
    std::chrono::steady_clock::time_point m_lastDraw;
};

// Opening a FIFO or a device would wait for good; only a regular file is read.
void requireReadableFile(const std::string& path, const std::string& what) {
    std::error_code error;
    // The error code is ignored: a path that cannot be examined is left to fopen, whose errno text
    // is reported.
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw UsageError("the " + what + " " + path + " is not a regular file");
    // Opening and closing at once proves the file can be read before any connection is made.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe)
        throw UsageError("cannot read the " + what + " " + path + ": " + std::strerror(errno));
    std::fclose(probe);
}

// The template a command was given. A file that is not a template reads as one without
// connections; it is named as such rather than left to fail as an empty connection string.
void readTemplate(const std::optional<std::string>& given, std::string_view command,
                  TConnInfo& info, MiscOptions& misc, TZTDBSchema& schema, bool trusted) {
    // Reads the template's connections, options and tables in that order, then refuses a template
    // that is blank or that would run code on connecting.
    if (!given)
        throw UsageError(std::string(command) + " needs a template file");
    const std::string& path = *given;
    requireReadableFile(path, "template");
    TZTTemplate templateFile;
    templateFile.FilePath = path;
    templateFile.OpenFile();
    templateFile.ReadDatabaseOptions(info);
    templateFile.ReadMiscOptions(misc);
    templateFile.ReadTables(schema);
    templateFile.CloseFile();
    // A readable file that is not a template reads with a blank source, and this is the test that
    // catches it.
    if (IsBlank(info.DSNFrom))
        throw std::runtime_error("the template " + path +
                                 " names no source connection (DSNFrom): is it a template?");
    // A template may come from anyone; what it would run on connecting runs only when asked.
    std::vector<std::string> code = db::CodeRunOnConnect(info.DSNFrom);
    if (info.ODBCDestination) {
        for (std::string& item : db::CodeRunOnConnect(info.DSNTo))
            code.push_back(std::move(item));
    }
    // Example: two items found and no --trust-template give a message listing them as "a; b".
    if (!code.empty() && !trusted) {
        std::string items;
        for (const std::string& item : code)
            items += (items.empty() ? "" : "; ") + item;
        throw std::runtime_error("the template " + path +
                                 " would load code or run statements when it connects (" + items +
                                 "); give --trust-template to run it all the same");
    }
}

// Makes the run's cancel flag the one the signal handler sets, for as long as it lives.
struct ActiveCancel {
    // Registers the flag for the signal handler; the destructor clears the pointer before the flag
    // goes away, so the handler never reaches a destroyed run.
    explicit ActiveCancel(CancelFlag& flag) { g_activeCancel.store(&flag); }
    ~ActiveCancel() { g_activeCancel.store(nullptr); }
    ActiveCancel(const ActiveCancel&) = delete;
    ActiveCancel& operator=(const ActiveCancel&) = delete;
};

// A complete run with any error or failed statement gives kExitCountedErrors. A run that never
// started is not a status: it throws.
int ExitStatusOf(ExportOutcome outcome, const TExportRun& run) {
    switch (outcome) {
        case ExportOutcome::Complete:
            return run.ErrorCount() > 0 || run.FailedStatementCount() > 0 ? kExitCountedErrors
                                                                          : kExitComplete;
        case ExportOutcome::Cancelled:
            return kExitCancelled;
        case ExportOutcome::NotStarted:
            break;
    }
    throw std::runtime_error("the run did not start");
}

// The run's summary: as JSON into the file given, else as a table on standard error.
// When standard output is lost, the run ends with that error alone.
void reportSummary(const TExportRun& run, const std::optional<std::string>& file, bool quiet,
                   std::ostream& out, std::ostream& err) {
    // A summary file is written even when quiet; the table goes to standard error only when not
    // quiet.
    if (file) {
        // The summary names the run's tables: the owner's alone, as its other files.
        TTextFileWriter json(*file, TTextFileWriter::Mode::Create,
                             TTextFileWriter::Access::Private);
        json.Write(SummaryJson(run.Summary()));
        json.Close();
    } else if (!quiet && out.flush()) {
        err << SummaryText(run.Summary()) << std::flush;
    }
}

// How a run shows itself on the terminal.
struct Showing {
    bool Quiet = false;
    std::optional<std::string> SummaryFile;
    std::string TemplatePath;
    // --progress=plain: a line per table and per tenth of it, terminal or not.
    bool PlainProgress = false;
    // --verify: the copy verified after a complete run, into the summary.
    bool Verify = false;
};

// --progress auto (the live line on a terminal, the default) or plain.
bool plainProgress(const CliArguments& parsed) {
    // A missing value means auto; any word other than auto or plain is a usage error.
    const std::optional<std::string> mode = parsed.Value("--progress");
    if (!mode || *mode == "auto")
        return false;
    if (*mode == "plain")
        return true;
    throw UsageError("--progress takes auto or plain, not " + *mode);
}

// run --verify: the copy verified, what differs told, each table's verdict in the summary.
// Whether every table is equal.
bool verifyAfterRun(const ExportContext& context, TExportRun& run, bool quiet, std::ostream& err,
                    const CliEnvironment& terminal) {
    // The masker is built from the same template, options and key file as the run's, so the source
    // rows are compared as the run wrote them.
    const std::unique_ptr<TMasker> masker = MakeMasker(
        context.Schema, context.Misc, ReadMaskKeyFile(SettingsFilePath(terminal.ProgramFolder)));
    bool equal = true;
    for (const TableVerdict& verdict : VerifyCopy(context.Source, context.Target, context.Schema,
                                                  context.ConnInfo, context.Misc, masker.get())) {
        run.AddVerified(verdict.Table, VerdictWords(verdict));
        // Every verdict is still added to the summary after the first difference, and the
        // difference lines are printed unless quiet.
        equal = equal && verdict.Equal();
        if (!verdict.Equal() && !quiet) {
            for (const std::string& line : VerdictLines(verdict))
                err << line << '\n';
        }
    }
    return equal;
}

// Runs what start does with a run of the context, the status log printed as it goes, Ctrl-C
// reaching it, the summary reported after; returns the exit status. The command's work gives way
// to the machine's other work, as the window's runs do.
int hostedRun(ExportContext context, const Showing& showing, std::ostream& out, std::ostream& err,
              const CliEnvironment& terminal,
              const std::function<ExportOutcome(TExportRun&)>& start) {
    // Lowers this process's priority before the run starts.
    GiveWayToOtherWork();
    TerminalHost host(out, err, terminal, showing.Quiet, showing.PlainProgress);
    host.setTemplatePath(showing.TemplatePath);
    // The status display sends its log changes to the host, which prints them.
    TStatusDisplay status(&host);
    // The run also gets the program folder, the locale and the mask key read from the settings
    // file in that folder.
    TExportRun run(context, host, status,
                   {terminal.ProgramFolder, terminal.Locale,
                    ReadMaskKeyFile(SettingsFilePath(terminal.ProgramFolder))});
    // Attached only after construction, since the host needs the run to pass a signal on as a
    // cancel.
    host.attach(run);
    // Counting a table's rows takes the server a scan of it (0.08 s of 1,000,000 rows in
    // MariaDB), for a summary a quiet run without a summary file shows nowhere.
    if (showing.Quiet && !showing.SummaryFile && !showing.Verify)
        run.SummaryUnseen();
    // Registered for exactly the span of start, including any exception.
    const ActiveCancel activeCancel(run.Cancel());
    ExportOutcome outcome = ExportOutcome::NotStarted;
    try {
        // start decides what the run does: a template export for run, a script for exec.
        outcome = start(run);
    } catch (...) {
        // The status log is flushed before rethrowing so the lines up to the failure still appear.
        host.finish(status.Log());
        // A run that stopped writes its summary too, with the reason: what it committed before.
        if (showing.SummaryFile) {
            try {
                // A failure writing the summary is swallowed so that the run's own exception,
                // rethrown below, is the one reported.
                reportSummary(run, showing.SummaryFile, true, out, err);
            } catch (const std::exception&) {
                // The error that stopped the run is the one to tell.
            }
        }
        throw;
    }
    host.finish(status.Log());
    // Verification happens only after a complete run; a cancelled run is not compared.
    const bool differs = showing.Verify && outcome == ExportOutcome::Complete &&
                         !verifyAfterRun(context, run, showing.Quiet, err, terminal);
    if (outcome != ExportOutcome::NotStarted)
        reportSummary(run, showing.SummaryFile, showing.Quiet, out, err);
    const int exitStatus = ExitStatusOf(outcome, run);
    // Differences turn only a clean result into kExitVerifyDiffers; counted errors or a cancel
    // keep their own status.
    return differs && exitStatus == kExitComplete ? kExitVerifyDiffers : exitStatus;
}

// All options are parsed and checked before the template is read or anything connects, so a bad
// value fails without touching a database.
int runTemplate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliEnvironment& terminal) {
    const CliArguments parsed(args, kRun, true);
    const std::optional<std::string> templatePath =
        oneOperand(parsed, "more than one template given");
    const std::optional<std::string> file = parsed.Value("--file");
    std::optional<std::uint8_t> engine;
    if (const auto number = parsed.Value("--engine"))
        engine = parseEngine(*number);
    const std::optional<std::string> sourceUser = parsed.Value("--source-user");
    const std::optional<std::string> targetUser = parsed.Value("--target-user");
    const std::optional<std::string> summaryFile = parsed.Value("--summary");
    const bool quiet = parsed.Has("--quiet");
    const std::optional<int> maxErrors = parseMaxErrors(parsed);
    const std::optional<int> jobs = parseJobs(parsed);

    TConnInfo info;
    MiscOptions misc;
    TZTDBSchema schema;
    // Options given on the command line are applied after this call, so they override what the
    // template holds.
    readTemplate(templatePath, "run", info, misc, schema, parsed.Has("--trust-template"));
    if (maxErrors)
        misc.MaxErrors = *maxErrors;
    if (const auto existing = parseExisting(parsed))
        misc.Existing = *existing;
    // --file turns any template into a script run, whatever destination it names.
    if (file) {
        info.FileName = *file;
        info.ODBCDestination = false;
    }
    if (engine)
        info.DBEngine = EngineFromValue(*engine);
    // Checked after --file is applied, so "--file x --stream" is refused even for a database
    // template.
    if (parsed.Has("--stream")) {
        if (!info.ODBCDestination)
            throw UsageError("--stream streams the rows into a target database, not a script file");
        misc.Stream = true;
    }
    // --jobs 1 is accepted for a script file; only more than one job needs a database.
    if (jobs) {
        if (!info.ODBCDestination && *jobs > 1)
            throw UsageError("--jobs copies tables at once into a target database, not a script "
                             "file");
        misc.Jobs = *jobs;
    }

    // The source connects first; a login failure there stops the run before the target is touched.
    auto source = connect(withLogin(info.DSNFrom, sourceUser, kSourcePassword));
    // A file destination still hands the run a target, one that is never opened.
    auto target = db::CreateConnection();
    // The source engine comes from the connection's own string after the login was added.
    info.SourceEngine = GetConnectionEngine(source->ConnectionString());
    if (info.ODBCDestination) {
        target->SetConnectionString(withLogin(info.DSNTo, targetUser, kTargetPassword));
        target->Open();
    } else if (IsBlank(info.FileName)) {
        throw UsageError("the template names no script file; give one with --file");
    }

    // --resume: only the tables the run that stopped did not commit, when it is this run.
    std::vector<std::string> committedEarlier;
    if (parsed.Has("--resume")) {
        if (!info.ODBCDestination)
            throw UsageError("--resume resumes a run into a target database, not a script file");
        // The journal sits in the program folder and holds the identity of the stopped run and the
        // tables it committed; nothing means the last run completed.
        const std::optional<JournalState> journal = TRunJournal(terminal.ProgramFolder).Read();
        if (!journal)
            throw std::runtime_error("There is no stopped run to resume in " +
                                     terminal.ProgramFolder.string() +
                                     ": the last run completed, or none ran. Nothing was resumed.");
        // Any difference between the stopped run's identity and this template and these options
        // refuses the resume, and the differences are listed joined by "; ".
        const std::vector<std::string> differences = TRunJournal::Differences(
            journal->Identity, IdentityOf(*templatePath, info, misc, schema));
        if (!differences.empty()) {
            std::string why;
            for (const std::string& difference : differences)
                why += (why.empty() ? "" : "; ") + difference;
            throw std::runtime_error("The stopped run was another: " + why +
                                     ". Nothing was resumed.");
        }
        // These tables are skipped; without --resume the list stays empty and every ticked table
        // is copied.
        committedEarlier = journal->Committed;
    }
    const bool verify = parsed.Has("--verify");
    if (verify && !info.ODBCDestination)
        throw UsageError("--verify needs a run into a target database, not a script file");
    PrimaryKeyList primaryKeys;
    // The target, schema, connection info, options and key list go to the run by reference.
    const int exitStatus = hostedRun(
        {*source, *target, schema, info, misc, primaryKeys},
        {quiet, summaryFile, *templatePath, plainProgress(parsed), verify},
        out, err, terminal, [&info, &committedEarlier](TExportRun& run) {
            run.ResumeFrom(committedEarlier);
            return run.TLB_ExportClick({info.ODBCDestination, info.FileName});
        });
    // Reached only when hostedRun returns; an exception leaves the connections to their owners'
    // destructors.
    source->Close();
    target->Close();
    return exitStatus;
}

// Replays a script on a target database: there is no template, so schema and connection info stay
// empty and the source is an unopened connection.
int executeScript(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const CliEnvironment& terminal) {
    const CliArguments parsed(args, kExec, true);
    const std::optional<std::string> scriptPath = oneOperand(parsed, "more than one script given");
    const std::optional<std::string> targetString = parsed.Value("--target");
    const std::optional<std::string> targetUser = parsed.Value("--target-user");
    const std::optional<std::string> summaryFile = parsed.Value("--summary");
    const bool quiet = parsed.Has("--quiet");
    const std::optional<int> maxErrors = parseMaxErrors(parsed);
    if (!scriptPath)
        throw UsageError("exec needs a script file");
    if (!targetString)
        throw UsageError("exec needs --target");
    requireReadableFile(*scriptPath, "script");
    // Made absolute so the comparison with the rejects file and the run both see one fixed path.
    const std::filesystem::path script = std::filesystem::absolute(*scriptPath);

    auto target = connect(withLogin(*targetString, targetUser, kTargetPassword));
    auto source = db::CreateConnection();  // none: the script holds the rows
    TConnInfo info;
    MiscOptions misc;
    // Without --max-errors the run never stops for failed statements.
    misc.MaxErrors = maxErrors.value_or(0);
    TZTDBSchema schema;
    PrimaryKeyList primaryKeys;

    // A rejects file being run is read to its end before the run writes a new one.
    std::filesystem::path toRun = script;
    std::optional<std::filesystem::path> copy;
    std::error_code notTheSame;
    // The error-code form returns false when either file is missing, so a first run with no
    // rejects file yet goes on normally.
    if (std::filesystem::equivalent(script, terminal.ProgramFolder / kRejectsFileName,
                                    notTheSame)) {
        // The run writes a fresh rejects file at the same path, so the script being run is first
        // copied aside and read from the copy.
        copy = terminal.ProgramFolder / "zttemp-rejects.sql";
        std::filesystem::copy_file(script, *copy,
                                   std::filesystem::copy_options::overwrite_existing);
        toRun = *copy;
    }
    // Removes the copy however the function ends, thrown exceptions included; it holds a
    // reference, so it sees the path only if a copy was made.
    struct RemoveCopy {
        const std::optional<std::filesystem::path>& path;
        ~RemoveCopy() {
            std::error_code ignored;
            if (path)
                std::filesystem::remove(*path, ignored);
        }
    } removeCopy{copy};

    // There is no template path here and no verify.
    const int exitStatus = hostedRun(
        {*source, *target, schema, info, misc, primaryKeys}, {quiet, summaryFile, {}, plainProgress(parsed)}, out, err,
        terminal, [&toRun](TExportRun& run) { return run.ExecuteScriptFile(toRun); });
    target->Close();
    return exitStatus;
}

// Both connections are opened so the template's statements can be tested against the real target;
// nothing is written unless --create or --ddl asks.
int checkTarget(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const CliArguments parsed(args, kCheck, true);
    const std::optional<std::string> templatePath =
        oneOperand(parsed, "more than one template given");
    const std::optional<std::string> sourceUser = parsed.Value("--source-user");
    const std::optional<std::string> targetUser = parsed.Value("--target-user");
    const bool json = parsed.Has("--json");
    CheckOptions options;
    options.CountExistingKeys = !parsed.Has("--no-keys");
    // --ddl implies creating tables, but with StatementsOnly the statements are printed instead.
    options.CreateMissingTables = parsed.Has("--create") || parsed.Has("--ddl");
    options.StatementsOnly = parsed.Has("--ddl");
    TConnInfo info;
    MiscOptions misc;
    TZTDBSchema schema;
    readTemplate(templatePath, "check", info, misc, schema, parsed.Has("--trust-template"));
    if (!info.ODBCDestination)
        throw UsageError(
            "the template writes a script file; check needs one with a target "
            "database");

    auto source = connect(withLogin(info.DSNFrom, sourceUser, kSourcePassword));
    auto target = connect(withLogin(info.DSNTo, targetUser, kTargetPassword));
    info.SourceEngine = GetConnectionEngine(source->ConnectionString());
    const CheckReport report = CheckTarget(*source, *target, schema, info, misc, options);
    // --ddl: the statements alone, ready to run by hand.
    if (options.StatementsOnly) {
        for (const CreatedTable& created : report.Created)
            out << created.Statement << ";\n";
        if (!report.AfterRun.empty())
            out << "-- Once the rows have arrived:\n";
        for (const CreatedTable& later : report.AfterRun)
            out << later.Statement << ";\n";
        return kExitComplete;
    }
    // Created tables first, then those whose statements wait for the rows, then findings, each as
    // a line or a JSON object.
    for (const CreatedTable& created : report.Created)
        out << (json ? CreatedJson(created) : CreatedLine(created)) << '\n';
    for (const CreatedTable& later : report.AfterRun)
        out << (json ? CreatedJson(later, true) : CreatedLine(later, true)) << '\n';
    for (const CheckFinding& finding : report.Findings)
        out << (json ? FindingJson(finding) : FindingLine(finding)) << '\n';
    // The totals go to standard error only when the findings reached standard output.
    if (out.flush())
        err << CheckTotalsLine(report) << '\n';
    // Problems outrank warnings: one problem gives kExitCheckProblems however many warnings there
    // are.
    if (report.Count(FindingSeverity::Problem) > 0)
        return kExitCheckProblems;
    return report.Count(FindingSeverity::Warning) > 0 ? kExitCheckWarnings : kExitComplete;
}

// Compares what the template chooses from the source with the target's rows, printing a verdict
// per table.
int verifyCopy(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliEnvironment& terminal) {
    const CliArguments parsed(args, kVerify, true);
    const std::optional<std::string> templatePath =
        oneOperand(parsed, "more than one template given");
    const bool json = parsed.Has("--json");
    VerifyOptions options;
    if (const auto keys = parsed.Value("--keys")) {
        // Parsed straight into options.Keys; without --keys the default in VerifyOptions stands.
        const auto [end, error] =
            std::from_chars(keys->data(), keys->data() + keys->size(), options.Keys);
        if (error != std::errc() || end != keys->data() + keys->size() || options.Keys < 0)
            throw UsageError("--keys takes a number of keys, not '" + *keys + "'");
    }
    TConnInfo info;
    MiscOptions misc;
    TZTDBSchema schema;
    readTemplate(templatePath, "verify", info, misc, schema, parsed.Has("--trust-template"));
    if (!info.ODBCDestination)
        throw UsageError("the template writes a script file; verify needs one with a target database");
    const std::unique_ptr<TMasker> masker =
        MakeMasker(schema, misc, ReadMaskKeyFile(SettingsFilePath(terminal.ProgramFolder)));
    auto source = connect(withLogin(info.DSNFrom, parsed.Value("--source-user"), kSourcePassword));
    auto target = connect(withLogin(info.DSNTo, parsed.Value("--target-user"), kTargetPassword));
    info.SourceEngine = GetConnectionEngine(source->ConnectionString());
    // Both engines are read from the live connections rather than from the template.
    info.DBEngine = GetConnectionEngine(target->ConnectionString());
    const std::vector<TableVerdict> verdicts =
        VerifyCopy(*source, *target, schema, info, misc, masker.get(), options);
    int equal = 0;
    bool failed = false;
    for (const TableVerdict& verdict : verdicts) {
        if (json) {
            out << VerdictJson(verdict) << '\n';
        } else {
            for (const std::string& line : VerdictLines(verdict))
                out << line << '\n';
        }
        equal += verdict.Equal() ? 1 : 0;
        // A table that could not be compared carries an error, and any error is remembered across
        // all tables.
        failed = failed || !verdict.Error.empty();
    }
    if (out.flush())
        err << verdicts.size() << (verdicts.size() == 1 ? " table" : " tables") << " verified: "
            << equal << " equal, " << verdicts.size() - static_cast<size_t>(equal) << " not\n";
    // An error outranks differences: one failed table gives kExitStopped even if others differ.
    if (failed)
        return kExitStopped;
    return equal == static_cast<int>(verdicts.size()) ? kExitComplete : kExitVerifyDiffers;
}

// Prints one line per table, its name, a tab and its type; the flags choose which kinds besides
// tables the catalog read includes.
int listTables(const std::vector<std::string>& args, std::ostream& out) {
    const CliArguments parsed(args, kTables, true);
    const std::optional<std::string> connection =
        oneOperand(parsed, "tables takes one connection string");
    MiscOptions misc;
    misc.DisplayViews = parsed.Has("--views");
    misc.DisplaySystem = parsed.Has("--system-tables");
    misc.DisplaySystemViews = parsed.Has("--system-views");
    misc.DisplaySynonyms = parsed.Has("--synonyms");
    if (!connection || connection->empty())
        throw UsageError("tables needs a connection string");
    // No user option exists here; only the source password variable is applied.
    auto source = connect(withLogin(*connection, std::nullopt, kSourcePassword));
    TTableInfoArray tables;
    db::GetTableInfo(*source, misc, GetConnectionEngine(*connection), tables);
    for (const auto& table : tables)
        out << table.Name << '\t' << table.TableType << '\n';
    return kExitComplete;
}

// --where TABLE=CONDITION: the table's row filter; the table must be one of the source's, the
// condition one condition.
void applyRowFilters(const std::vector<std::string>& filters, TZTDBSchema& schema) {
    // The item is split at its first '=', so the condition may hold more: "Orders=Status = 'open'"
    // gives table Orders and condition "Status = 'open'". A leading '=' leaves no table name and
    // is refused.
    for (const std::string& item : filters) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("--where takes TABLE=CONDITION, not '" + item + "'");
        const std::string name = item.substr(0, equals);
        const std::string condition = item.substr(equals + 1);
        TZTTable* table = nullptr;
        // Names are compared with SameName, not byte for byte; the first table that matches takes
        // the filter.
        for (int i = 0; i < schema.CountTables(kCountAll) && !table; ++i) {
            if (SameName(schema.GetTable(i)->TableName, name))
                table = schema.GetTable(i);
        }
        if (!table)
            throw UsageError("--where names " + name + ", which is not a table of the source");
        if (IsBlank(condition))
            throw UsageError("--where gives table " + name + " no condition");
        if (const auto fault = RowFilterFault(condition))
            throw UsageError("the row filter of table " + name + " is not one condition: " +
                             *fault);
        // A second --where for the same table replaces the first.
        table->RowFilter = condition;
    }
}

// --where, --dependents, --follow-keys and --order-by-keys: the rows of each table and the order
// of the tables. A subset that cannot be chosen stops before the template is written.
void chooseRows(const CliArguments& parsed, db::IConnection& source, DatabaseEngine engine,
                MiscOptions& misc, TZTDBSchema& schema, std::ostream& out) {
    // Row filters, dependents and masks are all set on the schema before any subset is planned,
    // since the plan reads them.
    applyRowFilters(parsed.Values("--where"), schema);
    for (const std::string& name : parsed.Values("--dependents")) {
        TZTTable* table = nullptr;
        for (int i = 0; i < schema.CountTables(kCountAll) && !table; ++i) {
            if (SameName(schema.GetTable(i)->TableName, name))
                table = schema.GetTable(i);
        }
        if (!table)
            throw UsageError("--dependents names " + name + ", which is not a table of the source");
        table->Dependents = true;
    }
    for (const std::string& item : parsed.Values("--mask")) {
        const size_t equals = item.find('=');
        // The last '.' before the '=' splits table from field: "dbo.Orders.Email=hash" gives table
        // "dbo.Orders", field "Email", method "hash".
        const size_t dot = item.rfind('.', equals);
        // Rejects a missing '=' or '.', an empty table name and an empty field name.
        if (equals == std::string::npos || dot == std::string::npos || dot == 0 ||
            dot + 1 == equals)
            throw UsageError("--mask takes TABLE.FIELD=METHOD, not '" + item + "'");
        const std::string method = item.substr(equals + 1);
        if (!MaskMethodNamed(method))
            throw UsageError("--mask " + item + ": the methods are " + MaskMethodNames());
        TZTTable* table = nullptr;
        for (int i = 0; i < schema.CountTables(kCountAll) && !table; ++i) {
            if (SameName(schema.GetTable(i)->TableName, item.substr(0, dot)))
                table = schema.GetTable(i);
        }
        if (!table)
            throw UsageError("--mask names " + item.substr(0, dot) +
                             ", which is not a table of the source");
        // Masks add up per table; the field name is stored as given.
        table->FieldMasks.emplace_back(item.substr(dot + 1, equals - dot - 1), method);
    }
    if (const auto domain = parsed.Value("--mask-domain"))
        misc.MaskDomain = *domain;
    if (const auto days = parsed.Value("--mask-days")) {
        int value = 0;
        const auto [end, error] = std::from_chars(days->data(), days->data() + days->size(), value);
        // Zero, negative or non-numeric day counts are refused.
        if (error != std::errc() || end != days->data() + days->size() || value < 1)
            throw UsageError("--mask-days takes a number of days of 1 or more, not '" + *days + "'");
        misc.MaskDays = value;
    }
    misc.FollowKeys = parsed.Has("--follow-keys");
    // A subset is planned only when some table needs one or keys are followed; the tables the plan
    // ticks are reported one per line.
    if (SubsetNeeded(schema, misc.FollowKeys)) {
        std::vector<std::string> ticked;
        TRowSubset::Plan(source, engine, schema, misc.FollowKeys, &ticked);
        for (const std::string& line : ticked)
            out << line << '\n';
    }
    if (parsed.Has("--order-by-keys")) {
        // Each line written is a cycle of foreign keys reported by the ordering.
        for (const std::string& cycle : OrderByForeignKeys(source, engine, schema))
            out << cycle << '\n';
    }
}

// Builds a template from the source's catalog and the options and writes it to --output. It takes
// no operands, so any stray word is an unknown argument.
int newTemplate(const std::vector<std::string>& args, std::ostream& out) {
    const CliArguments parsed(args, kNew, false);
    const std::optional<std::string> source = parsed.Value("--source");
    const std::optional<std::string> target = parsed.Value("--target");
    const std::optional<std::string> file = parsed.Value("--file");
    std::optional<std::uint8_t> engine;
    if (const auto number = parsed.Value("--engine"))
        engine = parseEngine(*number);
    const std::optional<std::string> output = parsed.Value("--output");
    const bool deleteRecords = parsed.Has("--delete");
    const std::vector<std::string> tableNames = parsed.Values("--table");
    if (!source)
        throw UsageError("new needs --source");
    if (!output)
        throw UsageError("new needs --output");
    // Exactly one destination: both or neither is refused.
    if (target.has_value() == file.has_value())
        throw UsageError("new needs either --target or --file");
    if (engine && !file)
        throw UsageError("--engine goes with --file");

    TConnInfo info;
    info.DSNFrom = *source;
    info.ODBCDestination = target.has_value();
    if (target)
        info.DSNTo = *target;
    if (file)
        info.FileName = *file;
    if (engine)
        info.DBEngine = EngineFromValue(*engine);
    MiscOptions misc;
    misc.DeleteRecs = deleteRecords;
    misc.MaxErrors = parseMaxErrors(parsed).value_or(0);
    misc.Existing = parseExisting(parsed).value_or(ExistingRows::Fail);
    // Sequences are moved unless --keep-sequences is given.
    misc.MoveSequences = !parsed.Has("--keep-sequences");
    misc.CreateKeys = parsed.Has("--create-keys");
    misc.Stream = parsed.Has("--stream");
    // Defaults to one table at a time.
    misc.Jobs = parseJobs(parsed).value_or(1);
    if (file && misc.Jobs > 1)
        throw UsageError("--jobs copies tables at once into a target database, not a script file");
    for (const std::string& item : parsed.Values("--type-rule")) {
        const size_t equals = item.rfind('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == item.size())
            throw UsageError("--type-rule takes SOURCE_TYPE[@TABLE.COLUMN]=TARGET_TYPE, not '" +
                             item + "'");
        const std::string pattern = item.substr(0, equals);
        const size_t at = pattern.find('@');
        misc.TypeRules.push_back({pattern.substr(0, at),
                                  at == std::string::npos ? std::string() : pattern.substr(at + 1),
                                  item.substr(equals + 1)});
    }

    auto connection = connect(withLogin(*source, std::nullopt, kSourcePassword));
    TTableInfoArray catalog;
    db::GetTableInfo(*connection, misc, GetConnectionEngine(*source), catalog);
    TZTDBSchema schema;
    // Named tables come first and ticked, in the order given; the rest of the catalog follows
    // unticked.
    BuildSchemaFromCatalog(catalog, tableNames, /*oneTablePerName=*/true, schema);
    // Rows are chosen before the file is opened, so a subset that fails leaves no template
    // written.
    chooseRows(parsed, *connection, GetConnectionEngine(*source), misc, schema, out);

    TZTTemplate templateFile;
    templateFile.FilePath = *output;
    templateFile.OpenFile();
    templateFile.WriteTemplate(info, misc, schema);
    templateFile.CloseFile();
    // Reports the ticked tables out of all tables in the schema.
    out << "wrote " << *output << ": " << schema.CountTables(kCountExport) << " of "
        << schema.CountTables(kCountAll) << " tables ticked\n";
    return kExitComplete;
}

}  // namespace

// Called from the signal handler: it writes the sig_atomic_t flag and loads the lock-free pointer.
void RequestCancelFromSignal() noexcept {
    g_cancelSignalled = 1;
    // A run sees its flag before the next row or statement; one not yet started sees the
    // signal at its first event point.
    if (CancelFlag* flag = g_activeCancel.load())
        flag->Request();
}

// The entry point: returns the process exit status, writing results to out and messages to err.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& terminal) {
    // Cleared so that an earlier call's signal does not cancel this one.
    g_cancelSignalled = 0;
    try {
        if (args.empty())
            throw UsageError("no command given");
        const std::string& command = args[0];
        // "--version" counts only alone; with other words it goes on as an unknown command.
        if (command == "--version" && args.size() == 1) {
            out << "vorlanex-cli " << VORLANEX_VERSION << '\n';
            return kExitComplete;
        }
        const bool isCommand = CommandNamed(command).has_value();
        // After a command word, help is found anywhere, so "run a.etf --help" shows help.
        // Otherwise it counts only as the sole word, so "frob --help" is an unknown command.
        const bool askedForHelp =
            std::any_of(args.begin() + (isCommand ? 1 : 0), args.end(),
                        [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
        if (askedForHelp && (isCommand || args.size() == 1)) {
            out << kUsage << '\n' << kHelp;
            return kExitComplete;
        }
        int status = kExitUsage;
        if (command == "run")
            status = runTemplate(args, out, err, terminal);
        else if (command == "tables")
            status = listTables(args, out);
        else if (command == "new")
            status = newTemplate(args, out);
        else if (command == "exec")
            status = executeScript(args, out, err, terminal);
        else if (command == "check")
            status = checkTarget(args, out, err);
        else if (command == "verify")
            status = verifyCopy(args, out, err, terminal);
        else
            throw UsageError("unknown command " + command);
        // Output lost to a full disk or a closed pipe must not pass for a clean result.
        if (!out.flush()) {
            err << "vorlanex-cli: cannot write to standard output\n";
            // Only success statuses are raised to kExitStopped; a cancel or a check result keeps
            // its own meaning.
            if (status == kExitComplete || status == kExitCountedErrors)
                status = kExitStopped;
        }
        return status;
    } catch (const UsageError& error) {
        // A usage error is followed by the full usage text.
        err << "vorlanex-cli: " << error.what() << '\n' << kUsage;
        return kExitUsage;
    } catch (const std::exception& error) {
        // Any other failure is one line, with line breaks flattened, and kExitStopped.
        err << "vorlanex-cli: " << oneLine(error.what()) << '\n';
        return kExitStopped;
    }
}

}  // namespace vorlanex::cli
