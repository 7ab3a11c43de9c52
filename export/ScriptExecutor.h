#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "export/ErrorLog.h"
#include "export/RejectsFile.h"
#include "export/RunHost.h"
#include "export/RunSummary.h"
#include "export/StatusDisplay.h"

namespace vorlanex {

inline constexpr std::string_view kStatusDeletingRecords = "Deleting Records";
inline constexpr std::string_view kStatusExportingRecords = "Exporting Records";

// The label a DELETE statement's table gets in the status log.
std::string DeleteStatementTableLabel(std::string_view statement);

// Tracks whether the text read so far ends inside a quoted literal or name, so that a
// statement ends only at a ";" outside them and a line inside a literal is never a marker.
class TStatementScanner {
public:
    // Scans the text; true when it holds a ";" outside any literal.
    bool Feed(std::string_view text) noexcept;
    bool InsideLiteral() const noexcept { return m_quote != 0; }
    void Reset() noexcept { m_quote = 0; }

private:
    char m_quote = 0;
};

// When consecutive INSERTs of a table block may go to the target as one multi-row INSERT.
// A batch that fails is run again statement by statement, which is exact only where a failed
// statement leaves nothing behind.
enum class InsertBatching : std::uint8_t {
    // One statement per call.
    Never,
    // The target rolls back a failed statement whole (PostgreSQL, SQLite).
    Always,
    // MySQL and MariaDB: only into a table of a transactional engine, and only while the
    // session's SQL mode is strict; otherwise a failing row may leave the rows before it, or
    // turn from an error into a warning and a default value.
    TransactionalTables,
};

// The two parts of a single-row INSERT as the program writes it: the head up to and including
// " VALUES ", and the row "(...)" without the ";" that ends it.
struct InsertParts {
    std::string_view Head;
    std::string_view Row;
};

// The parts of the statement, or nothing when it is not a single-row INSERT, holds text after
// its ";", or holds a subquery outside its literals (the rows of one statement could see each
// other's effects there, one by one they could not).
std::optional<InsertParts> SplitInsert(std::string_view statement) noexcept;

// Consecutive INSERTs with the same head gathered into one multi-row INSERT, bounded in bytes
// (the INSERT sent, as the server's packet bound reads it); the statements themselves are kept
// for the run one by one after a failure, within a bound of their own.
class TInsertBatch {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxStatementBytes = std::size_t{4} << 20;

    // False when the statement cannot join: another head, or the batch would grow past its
    // bound. An empty batch takes any statement.
    bool Add(std::string_view statement, const InsertParts& parts);
    std::size_t Count() const noexcept { return m_ends.size(); }
    // How much of its bounds the batch takes, 1 being full.
    double Fill() const noexcept {
        return std::max(static_cast<double>(m_text.size()) / kMaxBytes,
                        static_cast<double>(m_statements.size()) / kMaxStatementBytes);
    }
    // The head the batch's statements share.
    std::string_view Head() const noexcept {
        return std::string_view(m_text).substr(0, m_headSize);
    }
    std::string_view Statement(std::size_t index) const noexcept;
    // The statement's row "(v1, v2, ...)".
    std::string_view Row(std::size_t index) const noexcept;
    // The multi-row INSERT, ";" included.
    const std::string& Text();
    void Clear() noexcept;

private:
    std::string m_statements;
    std::vector<std::size_t> m_ends;
    std::string m_text;
    // Where each row ends in m_text.
    std::vector<std::size_t> m_rowEnds;
    std::size_t m_headSize = 0;
};

// How the target takes the script's text.
struct ExecutionOptions {
    // The target keeps text as UTF-8 (PostgreSQL, MySQL and MariaDB here): a statement that is
    // not valid UTF-8 fails there, and some drivers then roll back the whole open transaction.
    // Such a statement is logged and counted as failed without being sent.
    bool TextMustBeUtf8 = false;
    // The target's text holds no NUL byte (PostgreSQL): a statement with one, written as the
    // escape \000 of an E'' string, is logged and counted as failed without being sent. Some
    // drivers roll back the whole open transaction on the server's refusal.
    bool TextRefusesNul = false;
    InsertBatching Batching = InsertBatching::Never;
    // The table blocks run on the target's bulk session, where it has one (PostgreSQL), and
    // their batches go by COPY where every value of them arrives as its INSERT would bring it.
    bool UseBulkSession = false;
    // MySQL and MariaDB: a batch of a table that takes batches goes by LOAD DATA LOCAL INFILE in
    // a savepoint where every value of it reads as its INSERT would; a batch that loads with a
    // warning, or with fewer rows, is undone and runs again statement by statement.
    bool UseLoadData = false;
};

// The target's connection broke while the script ran: what was not committed is lost, and no
// later statement can succeed. Stops the run.
class ConnectionLostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gathers a script's lines into statements. A statement ends with the line that holds its ";"
// outside quotes; in an INSERT only the quotes of the values count, since names are written
// without escaping. A line inside an open literal belongs to the statement, whatever it holds.
class TStatementAssembler {
public:
    // True while the statement gathered so far is inside a literal: its next line is neither a
    // comment nor a marker.
    bool InsideLiteral() const noexcept { return m_scanner.InsideLiteral(); }
    // Adds one line read without its line end; true when it completes the statement. The
    // first line of a statement is taken over rather than copied: line is left empty.
    bool AddLine(std::string& line, std::string_view lineEnd);
    std::string& Statement() noexcept { return m_statement; }
    void Clear() noexcept;

private:
    std::string m_statement;
    TStatementScanner m_scanner;
    bool m_terminated = false;
    bool m_scanLiterals = false;
};

// Executes a script file on the target connection: DELETE lines outside any transaction, each
// table block in a transaction of its own; a failing statement is logged, counted and skipped.
class TScriptExecutor {
public:
    TScriptExecutor(db::IConnection& target, TStatusDisplay& status, TErrorLog& errorLog,
                    IErrorLogWindow* window, IRunHost* host, const CancelFlag& cancel,
                    ExecutionOptions options = {})
        : m_target(target),
          m_status(status),
          m_errorLog(errorLog),
          m_window(window),
          m_host(host),
          m_cancel(cancel),
          m_options(options) {}

    // Adds 1 to failedCount for each statement that fails. Returns 0.
    int ExecuteScript(const std::filesystem::path& scriptFile, int& failedCount);
    // Where the statements that fail are written as a script of their own; none by default.
    void SetRejects(TRejectsFile* rejects) noexcept { m_rejects = rejects; }
    // Where each table block's statements, failures and time are added up; none by default.
    void SetSummary(RunSummary* summary) noexcept { m_summary = summary; }

private:
    db::IConnection& m_target;
    TStatusDisplay& m_status;
    TErrorLog& m_errorLog;
    IErrorLogWindow* m_window;
    IRunHost* m_host;
    const CancelFlag& m_cancel;
    ExecutionOptions m_options;
    TRejectsFile* m_rejects = nullptr;
    RunSummary* m_summary = nullptr;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// True when an E'' string literal of the statement holds the escape of a NUL byte.
bool HoldsNulEscape(std::string_view statement) noexcept;

}  // namespace vorlanex
