#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "export/ErrorLog.h"
#include "export/RunHost.h"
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
    // Adds one line read without its line end; true when it completes the statement.
    bool AddLine(std::string_view line, std::string_view lineEnd);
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

private:
    db::IConnection& m_target;
    TStatusDisplay& m_status;
    TErrorLog& m_errorLog;
    IErrorLogWindow* m_window;
    IRunHost* m_host;
    const CancelFlag& m_cancel;
    ExecutionOptions m_options;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// True when an E'' string literal of the statement holds the escape of a NUL byte.
bool HoldsNulEscape(std::string_view statement) noexcept;

}  // namespace vorlanex
