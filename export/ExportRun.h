#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "export/ErrorLog.h"
#include "export/Masking.h"
#include "export/RejectsFile.h"
#include "export/RunHost.h"
#include "export/RowSubset.h"
#include "export/RunJournal.h"
#include "export/RunSummary.h"
#include "export/ScriptFile.h"
#include "export/ScriptExecutor.h"
#include "export/StatusDisplay.h"
#include "model/DatabaseEngine.h"
#include "model/LocaleFormats.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"
#include "model/TypeCatalogue.h"

namespace vorlanex {

class TKeyPages;
struct ColumnLists;
struct ConflictClause;

inline constexpr std::string_view kStatusReadingRecords = "Reading Records";
inline constexpr std::string_view kStatusExtractComplete = "Extract Complete!";
inline constexpr std::string_view kStatusExtractCancelled = "Extract Cancelled";
inline constexpr std::string_view kTemporaryScriptName = "zttemp.sql";

// The host's state that the Export command checks before it starts a run.
struct ExportCommandState {
    bool ODBCChecked = true;
    std::string FileText;
};

enum class ExportOutcome { NotStarted, Complete, Cancelled };

// Everything one run reads and changes; the host owns all of it.
struct ExportContext {
    db::IConnection& Source;
    db::IConnection& Target;
    TZTDBSchema& Schema;
    TConnInfo& ConnInfo;
    MiscOptions& Misc;
    PrimaryKeyList& PrimaryKeys;
};

// Where a table's rows are read from and written to: the run's own source and script, or those
// of a worker that copies tables beside others.
struct TableReading {
    db::IConnection& Source;
    TTextFileWriter& Script;
    // Where the table masks fields; each worker keys a masker of its own.
    TMasker* Masker;
    // Streaming: what each table read, kept for the summary (the execution's meanwhile) by
    // table; none where the status log is the reading's own.
    std::map<std::string, std::pair<long long, double>>* Read;
};

struct ExportSettings {
    std::filesystem::path ProgramFolder;
    LocaleFormats Locale;
    // Where VORLANEX_MASK_KEY is not set, the file whose text is the masking key (the
    // settings' MaskKeyFile), or empty.
    std::filesystem::path MaskKeyFile = {};
};

// The Export and Cancel commands and the run between them.
class TExportRun : private IErrorLogWindow {
public:
    TExportRun(ExportContext context, IRunHost& host, TStatusDisplay& status,
               ExportSettings settings);

    // Checks the preconditions and runs ExportData. An error that nothing in the run catches
    // stops it and reaches the caller. NotStarted when a precondition fails or a run is on.
    ExportOutcome TLB_ExportClick(const ExportCommandState& command);
    void TLB_CancelClick();

    ExportOutcome ExportData();
    // Executes a script file of the program's format on the target, as a run into a database
    // executes its own: the status log, the error log, the rejected statements, cancel.
    // NotStarted when a run is on or the target is not connected.
    ExportOutcome ExecuteScriptFile(const std::filesystem::path& script);
    void ExportTable(TZTTable& table, const TableReading& reading);
    bool CreateQuery(db::IConnection& connection, const std::string& sql, bool open,
                     std::unique_ptr<db::IQuery>& query,
                     std::vector<db::DateAsText> datesAsText = {});
    std::vector<db::DateAsText> PostgreSqlDatesAsText(db::IConnection& source,
                                                      const TZTTable& table);
    std::optional<std::int64_t> countTarget(const std::string& table);
    void checkRowFilters();
    // Works out the rows of dependent tables and those chosen rows refer to, ticking the tables
    // these reach, before anything is written.
    void planSubset();
    void prepareTables();
    // The table's marker lines, and its BEGIN where the script file holds transactions; whether
    // it does.
    bool writeTableHead(TTextFileWriter& file, const TZTTable& table);
    // Refuses masks without a key or with an unknown method; makes the masker.
    void prepareMasks();
    // Refuses a mask that names no field of its table, once the fields are known.
    void checkMaskedFields(const TZTTable& table) const;
    void probeTarget();
    std::unique_ptr<TKeyPages> openTable(db::IConnection& source, const TZTTable& table,
                                         const ColumnLists& lists,
                                         const std::vector<db::DateAsText>& datesAsText,
                                         std::unique_ptr<db::IQuery>& query);
    void reportTotal(const TZTTable& table, const ColumnLists& lists);
    void refuseTable(const TZTTable& table, const std::string& why);
    // Where rows whose key the target holds are kept or updated: each table's rows before the
    // script runs, from which the summary tells the rows inserted, kept and updated.
    void countRowsBefore();

    bool IsRunning() const noexcept { return m_running; }
    bool CancelRequested() const noexcept { return m_cancel.Requested(); }
    // The flag the Cancel command sets; a signal handler or another thread may set it too.
    CancelFlag& Cancel() noexcept { return m_cancel; }
    int ErrorCount() const noexcept { return m_errorCount; }
    int FailedStatementCount() const noexcept { return m_failedStatements; }
    const TErrorLog& ErrorLog() const noexcept { return m_errorLog; }
    // The statements of the last run into a database that failed; the file exists only when
    // one did.
    const std::filesystem::path& RejectsPath() const noexcept { return m_rejects.Path(); }
    // The last run table by table: rows read, statements and failures, the target's rows.
    const RunSummary& Summary() const noexcept { return m_summary; }
    // The next run copies only the tables not in committed, those an earlier run that stopped
    // committed whole (their DELETE lines too are left out).
    void ResumeFrom(std::vector<std::string> committed) { m_committedEarlier = std::move(committed); }
    // The run's summary goes nowhere (a quiet command-line run without a summary file): the
    // target's rows are not counted for it after the run.
    void SummaryUnseen() noexcept { m_countTargets = false; }
    // What verifying the run found, table by table, into its summary.
    void AddVerified(const std::string& table, std::string verdict) {
        m_summary.For(table).Verified = std::move(verdict);
    }

private:
    std::string TemplateFilePath() const override { return m_host.TemplateFilePath(); }
    void CountError() override;
    void setCancelEnabled(bool enabled);
    ExportOutcome runPhases();
    // Runs the phases as a run: marked as running, the program folder locked, Cancel reaching
    // blocked calls; a failure that Cancel caused ends the run as cancelled.
    ExportOutcome guarded(const std::function<ExportOutcome()>& phases);
    // Disables Cancel when a command ends, on every path, and clears its flag then rather than
    // at the start: a Cancel asked before the command reached its first test still stops it.
    struct DisableCancel {
        TExportRun& run;
        ~DisableCancel() {
            run.setCancelEnabled(false);
            run.m_cancel.Reset();
        }
    };
    // Executes the script on the target and writes the run's closing lines.
    ExportOutcome executeAndFinish(const std::filesystem::path& script,
                                   std::chrono::steady_clock::time_point start);
    void endCancelled();
    void writeHeader();
    // The script's lines before its DELETE section: when it was written, the source, the
    // target's date setting.
    void writeHeaderLines(TTextFileWriter& file) const;
    // Counts the rows each table of the summary holds in the target after the run.
    void countTargetRows();
    // Sets the PostgreSQL sequences of the exported tables past the largest value their column
    // holds, each move a note in the summary.
    void moveSequences();
    // Adds the source's foreign keys between exported tables that the target lacks.
    void createKeys();
    // A run into a database that streams: the tables are read on a thread of their own into a
    // pipe, which the execution reads as the rows come; no script is written to disk.
    ExportOutcome streamPhases(std::chrono::steady_clock::time_point start);
    // Whether the table is read into the script; one not read is told in the status log.
    bool readsTable(const TZTTable& table);
    // Writes an INSERT for each row of the table's query (page by page where it reads in key
    // pages); the rows written. quiet: the status log is the execution's (streaming).
    long long writeRows(const TZTTable& table, const ColumnLists& lists,
                        const ConflictClause& conflict, std::unique_ptr<db::IQuery>& query,
                        TKeyPages* pages, const std::string& label, const TableReading& reading);
    // Tables copied at once: each worker's connections and masker, opened before anything is
    // written; one table of the run and what its worker made of it; what the workers share.
    struct JobWorker {
        std::unique_ptr<db::IConnection> Source;
        std::unique_ptr<db::IConnection> Target;
        std::unique_ptr<TMasker> Masker;
    };
    struct JobTable;
    struct JobsShared;
    // Where the run copies tables at once (more than one job, a target that takes more than
    // one writer): the workers' connections opened and the tables kept for them.
    void openJobs(const std::vector<TZTTable*>& tables);
    // Copies the kept tables on the workers, the status log in the tables' order, their
    // failures added to the run's; the first error that stopped a worker reaches the caller
    // once every worker has stopped.
    void copyTablesAtOnce(const ExecutionOptions& options, TRunJournal& journal);
    void jobWorker(std::vector<std::unique_ptr<JobTable>>& jobs, JobWorker& worker,
                   JobsShared& shared);
    void copyJobTable(JobTable& job, JobWorker& worker, JobsShared& shared);
    void showJobs(std::vector<std::unique_ptr<JobTable>>& jobs, JobsShared& shared);
    void finishJobs(std::vector<std::unique_ptr<JobTable>>& jobs, JobsShared& shared);
    // What the tables read while streaming (rows and seconds by table), into the summary.
    void addRead(const std::map<std::string, std::pair<long long, double>>& read);
    // What reading the table took, into the summary (or, streaming, kept for it).
    void tableRead(const TZTTable& table, long long rows, double seconds,
                   const TableReading& reading);
    // The run's own source, script and masker.
    TableReading ownReading() {
        return {m_context.Source, *m_script, m_masker.get(), m_pipe ? &m_streamRead : nullptr};
    }

    ExportContext m_context;
    IRunHost& m_host;
    TStatusDisplay& m_status;
    ExportSettings m_settings;
    TErrorLog m_errorLog;
    TRejectsFile m_rejects;
    // The script being written: open from the header to the last table, so that a FIFO or a
    // device named as the file sees one writer, as a regular file does.
    std::optional<TTextFileWriter> m_script;
    // While a streaming run reads its tables on their own thread: the pipe the script goes
    // into, and what each table read (the summary is the execution's meanwhile), by table.
    std::unique_ptr<TLinePipe> m_pipe;
    std::map<std::string, std::pair<long long, double>> m_streamRead;
    // Where the run copies tables at once: the workers and the tables (else both empty).
    std::vector<JobWorker> m_jobWorkers;
    std::vector<TZTTable*> m_jobTables;
    RunSummary m_summary;
    std::map<std::string, std::int64_t> m_rowsBefore;
    // The rows each table copies where they depend on other tables' rows.
    TRowSubset m_subset;
    // The tables an earlier run committed, which this one resumes after; and what the journal
    // of this run says it ran with.
    std::vector<std::string> m_committedEarlier;
    bool m_countTargets = true;
    JournalIdentity m_identity;
    bool committedEarlier(const TZTTable& table) const;
    // Where the ticked tables mask fields: the masks, keyed before anything is read.
    std::unique_ptr<TMasker> m_masker;
    bool m_running = false;
    CancelFlag m_cancel;
    std::mutex m_errorCountMutex;
    int m_errorCount = 0;
    int m_failedStatements = 0;
};

// "-- Total Time: " with the whole minutes and the seconds of the elapsed time.
std::string TotalTimeLine(std::chrono::milliseconds elapsed);

}  // namespace vorlanex
