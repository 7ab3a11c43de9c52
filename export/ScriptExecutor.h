#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "export/ErrorLog.h"
#include "export/InsertText.h"
#include "export/LinePipe.h"
#include "export/RejectsFile.h"
#include "export/RunHost.h"
#include "export/RunSummary.h"
#include "export/ScriptReader.h"
#include "export/StatusDisplay.h"
#include "export/writers/InsertBatch.h"
#include "export/writers/TargetWriter.h"

namespace vorlanex {

inline constexpr std::string_view kStatusDeletingRecords = "Deleting Records";
inline constexpr std::string_view kStatusExportingRecords = "Exporting Records";

// The target's connection broke while the script ran: what was not committed is lost, and no
// later statement can succeed. Stops the run.
class ConnectionLostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The run failed as many statements as it may: it stops there, the table under way committed as
// far as it went, as the status log counts it.
class TooManyErrorsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Executes a script file on the target connection: DELETE lines outside any transaction, each
// table block in a transaction of its own; a failing statement is logged, counted and skipped.
// How the statements reach the target is the writer's matter (see TargetWriter.h); replaying a
// failed batch one by one, counting, logging, the rejects, cancel and a lost connection are
// this class's.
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
    // The same for a script read from the pipe as its writer puts it there; the progress moves
    // a step with each of its tables. The pipe is abandoned when the execution stops early, so
    // that its writer stops too.
    void ExecuteStream(TLinePipe& pipe, int tables, int& failedCount);
    // Where the statements that fail are written as a script of their own; none by default.
    // withHeader: the script's header goes there too (not where another execution of the same
    // run has given it already).
    void SetRejects(TRejectsFile* rejects, bool withHeader = true) noexcept {
        m_rejects = rejects;
        m_rejectsHeader = withHeader;
    }
    // Where executions beside one another count their failures together: the bound of failures
    // is the run's, not each execution's. None by default.
    void SetSharedFailures(std::atomic<int>* failures) noexcept { m_sharedFailures = failures; }
    // Where each table block's statements, failures, time and the ways its rows took are added
    // up; none by default.
    void SetSummary(RunSummary* summary) noexcept { m_summary = summary; }
    // Told each table whose block committed whole (not one a cancel, an error or the bound of
    // failures cut short); nothing by default.
    void SetOnCommitted(std::function<void(const std::string& table)> onCommitted) {
        m_onCommitted = std::move(onCommitted);
    }

private:
    friend class TScriptRun;
    db::IConnection& m_target;
    TStatusDisplay& m_status;
    TErrorLog& m_errorLog;
    IErrorLogWindow* m_window;
    IRunHost* m_host;
    const CancelFlag& m_cancel;
    ExecutionOptions m_options;
    TRejectsFile* m_rejects = nullptr;
    bool m_rejectsHeader = true;
    std::atomic<int>* m_sharedFailures = nullptr;
    RunSummary* m_summary = nullptr;
    std::function<void(const std::string& table)> m_onCommitted;
};

}  // namespace vorlanex
