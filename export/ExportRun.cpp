#include "export/ExportRun.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include "db/CatalogReader.h"
#include "db/EngineDetection.h"
#include "db/TableDetails.h"
#include "export/KeyCreation.h"
#include "export/KeyPages.h"
#include "export/RunLock.h"
#include "export/ScriptExecutor.h"
#include "export/ScriptFile.h"
#include "export/ScriptFormat.h"
#include "export/SqlDialect.h"
#include "export/SqlText.h"
#include "model/ConnectionString.h"
#include "model/DateTime.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

constexpr const char* kCreateQueryFunction = "CreateQuery";
constexpr const char* kExportTableFunction = "ExportTable";

// Marks the run as under way for as long as it lives, on every path.
class RunningScope {
public:
    RunningScope(bool& running, IRunHost& host) : m_running(running), m_host(host) {
        m_running = true;
        m_host.RunningChanged(true);
    }
    ~RunningScope() {
        m_running = false;
        m_host.RunningChanged(false);
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& m_running;
    IRunHost& m_host;
};

// A call that blocks in a driver (a locked table, a stalled server) never reaches the run's
// cancel tests. While the run lives, this thread watches the flag and, once it is set, asks both
// connections to stop what their statements are doing, again every twentieth of a second until
// the run has unwound: the statements the run still makes on its way out (its counts for the
// summary) may wait on the same lock.
class CancelWatcher {
public:
    CancelWatcher(const CancelFlag& flag, db::IConnection& source, db::IConnection& target)
        : m_thread([&flag, &source, &target](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              while (!stop.stop_requested()) {
                  wake.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
                  if (flag.Requested() && !stop.stop_requested()) {
                      source.CancelRunning();
                      target.CancelRunning();
                  }
              }
          }) {}

private:
    std::jthread m_thread;
};

}  // namespace

std::string TotalTimeLine(std::chrono::milliseconds elapsed) {
    const auto totalSeconds = elapsed.count() / 1000;
    // Whole minutes, so that a run of an hour or more does not lose its hours.
    return "-- Total Time: " + std::to_string(totalSeconds / 60) + "min " +
           std::to_string(totalSeconds % 60) + "sec";
}

TExportRun::TExportRun(ExportContext context, IRunHost& host, TStatusDisplay& status,
                       ExportSettings settings)
    : m_context(context),
      m_host(host),
      m_status(status),
      m_settings(std::move(settings)),
      m_errorLog(m_settings.ProgramFolder, m_settings.Locale),
      m_rejects(m_settings.ProgramFolder / kRejectsFileName) {}

void TExportRun::CountError() {
    // Tables copied at once count their errors from threads of their own.
    const std::lock_guard lock(m_errorCountMutex);
    ++m_errorCount;
    m_host.ErrorCounted(m_errorCount);
}

void TExportRun::setCancelEnabled(bool enabled) {
    m_host.CancelEnabledChanged(enabled);
}

void TExportRun::TLB_CancelClick() {
    m_cancel.Request();
    setCancelEnabled(false);
}

ExportOutcome TExportRun::TLB_ExportClick(const ExportCommandState& command) {
    if (m_running)
        return ExportOutcome::NotStarted;
    const DisableCancel disableCancel{*this};

    if (!m_context.Source.Connected())
        return ExportOutcome::NotStarted;
    if (command.ODBCChecked && !m_context.Target.Connected())
        return ExportOutcome::NotStarted;
    if (!command.ODBCChecked && IsBlank(command.FileText))
        return ExportOutcome::NotStarted;
    m_errorCount = 0;
    m_status.ResetProgress(0);
    return ExportData();
}

void TExportRun::writeHeader() {
    const TConnInfo& info = m_context.ConnInfo;
    // Written in place, never removed first: a link, a FIFO or a device stays what it is. The
    // run's own script into a database holds every row: the owner's alone.
    if (m_pipe)
        m_script.emplace(*m_pipe);
    else
        m_script.emplace(info.FileName, TTextFileWriter::Mode::Create,
                         info.ODBCDestination ? TTextFileWriter::Access::Private
                                              : TTextFileWriter::Access::Shared);
    TTextFileWriter& file = *m_script;
    writeHeaderLines(file);
    if (m_context.Misc.DeleteRecs) {
        const std::string separator = SeparatorLine();
        file.WriteLine(separator);
        file.WriteLine(kDeleteMarkerLine);
        file.WriteLine(separator);
    }
    file.Flush();
}

void TExportRun::writeHeaderLines(TTextFileWriter& file) const {
    const TConnInfo& info = m_context.ConnInfo;
    const std::string separator = SeparatorLine();
    const LocaleFormats& locale = m_settings.Locale;
    file.WriteLine(separator);
    file.WriteLine(std::string(kHeaderDateLine) +
                   FormatDateTime(locale.ShortDateFormat + " " + locale.LongTimeFormat,
                                  DateTime::Now(), locale));
    file.WriteLine(std::string(kHeaderSourceLine) + GetDataSource(info.DSNFrom));
    file.WriteLine(separator);
    file.WriteLine(DateFormatHeader(EngineValue(info.DBEngine)));
}

ExportOutcome TExportRun::ExportData() {
    return guarded([this] { return runPhases(); });
}

ExportOutcome TExportRun::guarded(const std::function<ExportOutcome()>& phases) {
    RunningScope running(m_running, m_host);
    // Before anything of the folder changes: another run's script and error log stay its own.
    const RunFolderLock folderLock(m_settings.ProgramFolder);
    const CancelWatcher watcher(m_cancel, m_context.Source, m_context.Target);
    const auto start = std::chrono::steady_clock::now();
    // Every end of the run is in its summary, with why it stopped.
    const auto ended = [&](const char* outcome, std::string reason) {
        m_summary.Outcome = outcome;
        m_summary.Reason = std::move(reason);
        m_summary.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        const ExportOutcome outcome = phases();
        if (outcome == ExportOutcome::Complete)
            ended("complete", "");
        else if (outcome == ExportOutcome::Cancelled)
            ended("cancelled", "Cancel");
        return outcome;
    } catch (const ConnectionLostError& error) {
        ended("stopped", error.what());
        throw;
    } catch (const std::exception& error) {
        // A call stopped by Cancel fails; the run ends as the cancel it is.
        if (!m_cancel.Requested()) {
            ended("stopped", error.what());
            throw;
        }
        endCancelled();
        ended("cancelled", "Cancel");
        return ExportOutcome::Cancelled;
    }
}

void TExportRun::endCancelled() {
    m_status.EndStatusLine();
    m_status.EndStatusLine();
    m_status.ScrollLog();
    m_status.SetStatus(kStatusExtractCancelled);
    m_status.ScrollLog();
}

ExportOutcome TExportRun::runPhases() {
    TConnInfo& info = m_context.ConnInfo;
    TZTDBSchema& schema = m_context.Schema;

    m_host.CollectSettings(info, m_context.Misc);
    // What the run is, before the run ticks tables or loads fields.
    m_identity = IdentityOf(m_host.TemplateFilePath(), info, m_context.Misc, schema);
    m_errorLog.DeleteLogFile();
    const auto start = std::chrono::steady_clock::now();
    m_summary = RunSummary();

    setCancelEnabled(true);
    m_status.ClearLog();
    m_status.ResetProgress(schema.CountTables(kCountExportNotGrayed));

    if (info.ODBCDestination) {
        info.FileName = (m_settings.ProgramFolder / kTemporaryScriptName).string();
        info.DBEngine = GetConnectionEngine(m_context.Target.ConnectionString());
    }
    prepareMasks();
    checkRowFilters();
    planSubset();
    if (info.ODBCDestination)
        probeTarget();
    // Tables copied at once are streamed, each on connections of its own.
    if (info.ODBCDestination && (m_context.Misc.Stream || m_context.Misc.Jobs > 1)) {
        m_pipe = std::make_unique<TLinePipe>();
        // No script of an earlier run stays behind to pass for this one's.
        std::error_code ignored;
        std::filesystem::remove(info.FileName, ignored);
    }
    // The script closes with its last table, or on the way out of an error or a cancel.
    struct CloseScript {
        std::optional<TTextFileWriter>& script;
        std::unique_ptr<TLinePipe>& pipe;
        ~CloseScript() {
            script.reset();
            pipe.reset();
        }
    } closeScript{m_script, m_pipe};
    writeHeader();

    prepareTables();

    m_status.EndStatusLine();
    if (m_pipe)
        return streamPhases(start);
    m_status.SetStatus(info.ODBCDestination ? kStatusReadingRecords : kStatusExportingRecords);

    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        TZTTable* table = schema.GetTable(i);
        if (!table->Export)
            continue;
        if (!readsTable(*table)) {
            m_status.StepProgress();
            continue;
        }
        ExportTable(*table, ownReading());
        m_status.StepProgress();
        m_host.ProcessPendingEvents();
        if (m_cancel.Requested())
            break;
        m_status.EndStatusLine();
    }

    if (m_cancel.Requested()) {
        endCancelled();
        return ExportOutcome::Cancelled;
    }

    m_script->Close();
    m_script.reset();
    if (info.ODBCDestination)
        m_status.EndStatusLine();
    return executeAndFinish(
        info.ODBCDestination ? std::filesystem::path(info.FileName) : std::filesystem::path(),
        start);
}

bool TExportRun::readsTable(const TZTTable& table) {
    if (!committedEarlier(table))
        return true;
    m_summary.For(table.TableName)
        .Notes.push_back("committed by the run that stopped; not copied again");
    m_status.LogStatus(table.TableName + ": ", "committed earlier", true);
    return false;
}

ExportOutcome TExportRun::streamPhases(std::chrono::steady_clock::time_point start) {
    TZTDBSchema& schema = m_context.Schema;
    std::vector<TZTTable*> tables;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        TZTTable* table = schema.GetTable(i);
        if (!table->Export || !readsTable(*table))
            continue;
        // A table that cannot keep or update the target's rows is refused before any is read,
        // as the script that is written first does.
        const ConflictClause conflict = BuildConflictClause(
            *table, m_context.ConnInfo.DBEngine, m_context.Misc.Existing);
        if (!conflict.Refusal.empty()) {
            refuseTable(*table, conflict.Refusal);
            continue;
        }
        // The summary keeps the template's order of tables.
        m_summary.For(table->TableName);
        tables.push_back(table);
    }
    m_streamRead.clear();
    openJobs(tables);
    if (!m_jobTables.empty()) {
        // The script holds the header and the DELETE lines; each worker's holds its table.
        m_script->Close();
        struct DropJobs {
            TExportRun& run;
            ~DropJobs() {
                run.m_jobWorkers.clear();
                run.m_jobTables.clear();
            }
        } dropJobs{*this};
        return executeAndFinish({}, start);
    }
    // On every path, once the reading has stopped, what it read joins the summary.
    struct AddRead {
        TExportRun& run;
        ~AddRead() {
            run.addRead(run.m_streamRead);
            run.m_streamRead.clear();
        }
    } addRead{*this};
    const TPipeFeed reader(*m_pipe, [this, &tables] {
        for (TZTTable* table : tables) {
            if (m_cancel.Requested())
                break;
            ExportTable(*table, ownReading());
        }
        m_script->Close();
    });
    return executeAndFinish({}, start);
}

// The ticked tables' fields, their masks checked, and the DELETE lines of the script.
void TExportRun::prepareTables() {
    TConnInfo& info = m_context.ConnInfo;
    TZTDBSchema& schema = m_context.Schema;
    const int tableCount = schema.CountTables(kCountAll);
    for (int i = 0; i < tableCount; ++i) {
        TZTTable* table = schema.GetTable(i);
        if (table->Export && table->FieldCount() == 0) {
            // Rows whose key the target holds are found by the table's own key, not by the key
            // list of the table last shown in the grid.
            if (m_context.Misc.Existing != ExistingRows::Fail) {
                PrimaryKeyList keys;
                db::LoadTableFields(m_context.Source, *table, info, keys, {true, {}});
            } else {
                db::LoadTableFields(m_context.Source, *table, info, m_context.PrimaryKeys);
            }
        }
    }
    for (int i = 0; i < tableCount; ++i) {
        if (schema.GetTable(i)->Export)
            checkMaskedFields(*schema.GetTable(i));
    }
    if (m_context.Misc.DeleteRecs) {
        for (int i = tableCount - 1; i >= 0; --i) {
            TZTTable* table = schema.GetTable(i);
            if (table->Export && !committedEarlier(*table))
                WriteDeleteStatement(table, info, *m_script);
        }
    }

}

ExportOutcome TExportRun::executeAndFinish(const std::filesystem::path& script,
                                           std::chrono::steady_clock::time_point start) {
    m_failedStatements = 0;
    if (!script.empty() || m_pipe) {
        m_rejects.Reset();
        ExecutionOptions options = ExecutionOptionsFor(m_context.ConnInfo.DBEngine);
        options.MaxErrors = m_context.Misc.MaxErrors;
        TScriptExecutor executor(m_context.Target, m_status, m_errorLog, this, &m_host, m_cancel,
                                 options);
        executor.SetRejects(&m_rejects);
        executor.SetSummary(&m_summary);
        // The journal: what this run committed whole, for a resume should it stop.
        TRunJournal journal(m_settings.ProgramFolder);
        std::vector<std::string> committed = m_committedEarlier;
        journal.Start(m_identity, committed);
        executor.SetOnCommitted([&journal](const std::string& table) { journal.Committed(table); });
        countRowsBefore();
        try {
            if (m_pipe) {
                executor.ExecuteStream(*m_pipe, m_context.Schema.CountTables(kCountExport),
                                       m_failedStatements);
                if (!m_jobTables.empty() && !m_cancel.Requested())
                    copyTablesAtOnce(options, journal);
            } else
                executor.ExecuteScript(script, m_failedStatements);
        } catch (...) {
            m_rejects.Close();
            throw;
        }
        m_rejects.Close();
        if (!m_cancel.Requested())
            journal.Complete();
        moveSequences();
        if (m_context.Misc.CreateKeys)
            createKeys();
        m_status.EndStatusLine();
        if (m_countTargets)
            countTargetRows();
    }
    m_status.EndStatusLine();

    if (m_cancel.Requested()) {
        m_status.SetStatus(kStatusExtractCancelled);
        m_status.ScrollLog();
        return ExportOutcome::Cancelled;
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    m_status.SetStatus(kStatusExtractComplete);
    m_status.ScrollLog();
    m_status.LogStatus(TotalTimeLine(elapsed), "", true);
    m_status.ScrollLog();
    const std::string failed = std::to_string(m_failedStatements);
    if (m_errorCount > 0) {
        m_status.LogColored(
            "-- " + failed +
                " error(s) occurred during extract process, please view error log file!",
            StatusColour::Red);
    } else {
        m_status.LogColored("-- " + failed + " error(s) found!", StatusColour::Green);
    }
    m_status.ScrollLog();
    return ExportOutcome::Complete;
}

ExportOutcome TExportRun::ExecuteScriptFile(const std::filesystem::path& script) {
    if (m_running || !m_context.Target.Connected())
        return ExportOutcome::NotStarted;
    const DisableCancel disableCancel{*this};
    m_errorCount = 0;
    return guarded([this, &script] {
        const auto start = std::chrono::steady_clock::now();
        m_summary = RunSummary();
        m_errorLog.DeleteLogFile();
        setCancelEnabled(true);
        m_status.ClearLog();
        m_context.ConnInfo.DBEngine = GetConnectionEngine(m_context.Target.ConnectionString());
        m_status.EndStatusLine();
        return executeAndFinish(script, start);
    });
}

std::optional<std::int64_t> TExportRun::countTarget(const std::string& table) {
    std::optional<std::int64_t> rows;
    // After a cancel, the watcher that carries it to the drivers may stop a count too: it is
    // asked again, a few times, so that the summary tells what the cancel left.
    for (int attempt = 0; attempt < 4 && !rows; ++attempt) {
        try {
            std::unique_ptr<db::IQuery> query = m_context.Target.CreateQuery();
            query->SetSQL("SELECT COUNT(*) FROM " + QuoteName(table, m_context.ConnInfo.DBEngine));
            query->Open();
            if (!query->Eof() && !query->IsNull(0))
                rows = query->AsInteger(0);
            query->Close();
        } catch (const db::DatabaseError&) {
            // Left unknown unless a later attempt counts it: the summary says so rather than
            // guess.
            if (!m_cancel.Requested())
                break;
        }
    }
    return rows;
}

void TExportRun::countTargetRows() {
    for (TableSummary& table : m_summary.Tables) {
        if (!table.TargetRows)
            table.TargetRows = countTarget(table.Table);
        const auto before = m_rowsBefore.find(table.Table);
        if (before == m_rowsBefore.end() || !table.TargetRows || !table.Statements ||
            !table.Failed)
            continue;
        // Every statement that did not fail either added its row or met a key the target held.
        table.Inserted = *table.TargetRows - before->second;
        const std::int64_t met = *table.Statements - *table.Failed - *table.Inserted;
        (m_context.Misc.Existing == ExistingRows::Keep ? table.Kept : table.Updated) = met;
    }
}

void TExportRun::countRowsBefore() {
    m_rowsBefore.clear();
    if (m_context.Misc.Existing == ExistingRows::Fail)
        return;
    for (const TableSummary& table : m_summary.Tables) {
        // Emptied by the run's DELETEs before any row goes in.
        if (m_context.Misc.DeleteRecs) {
            m_rowsBefore[table.Table] = 0;
        } else if (const auto rows = countTarget(table.Table)) {
            m_rowsBefore[table.Table] = *rows;
        }
    }
}

bool TExportRun::CreateQuery(db::IConnection& connection, const std::string& sql, bool open,
                             std::unique_ptr<db::IQuery>& query,
                             std::vector<db::DateAsText> datesAsText) {
    query = connection.CreateQuery();
    query->SetSQL(sql);
    query->ReadDatesAsText(std::move(datesAsText));
    query->Prepare();
    if (open) {
        try {
            query->Open();
        } catch (const db::DatabaseError& error) {
            m_errorLog.LogError(nullptr, kCreateQueryFunction, error.what(), sql);
        }
    }
    return true;
}

// PostgreSQL's ODBC driver gives infinity as the day of the run and drops the era of a date
// before Christ: the table's dates and timestamps are read as their text instead. A catalog
// that cannot be read is logged, and the table read as it is.
std::vector<db::DateAsText> TExportRun::PostgreSqlDatesAsText(db::IConnection& source,
                                                              const TZTTable& table) {
    if (m_context.ConnInfo.SourceEngine != DatabaseEngine::PostgreSQL)
        return {};
    const std::string name = QuoteName(table.TableName, DatabaseEngine::PostgreSQL);
    try {
        return db::PostgreSqlDateColumns(source, name);
    } catch (const db::DatabaseError& error) {
        m_errorLog.LogError(nullptr, kCreateQueryFunction, error.what(), name);
        return {};
    }
}

// A target that went away since it was connected is found before the source is read, not after
// every row of it has been written into the script.
void TExportRun::probeTarget() {
    const DatabaseEngine engine = m_context.ConnInfo.DBEngine;
    if (engine != DatabaseEngine::PostgreSQL && engine != DatabaseEngine::MySQL &&
        engine != DatabaseEngine::SQLite)
        return;
    try {
        std::unique_ptr<db::IQuery> query = m_context.Target.CreateQuery();
        query->SetSQL("SELECT 1");
        query->Open();
        query->Close();
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error))
            return;  // the statements tell of it, each with its own message
        m_errorLog.LogError(nullptr, kExportTableFunction, error.what(), "SELECT 1");
        throw ConnectionLostError("The target cannot be reached: " +
                                  std::string(error.what()) +
                                  ". Nothing was read from the source, nothing written.");
    }
}

// Every row filter of a ticked table is one condition the source reads, before anything is
// written: a fault stops the run with the source's own message.
void TExportRun::checkRowFilters() {
    const TZTDBSchema& schema = m_context.Schema;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export || IsBlank(table.RowFilter))
            continue;
        const std::string what = "The row filter of table " + table.TableName;
        if (const auto fault = RowFilterFault(table.RowFilter))
            throw db::DatabaseError(what + " is not one condition: " + *fault + ".");
        try {
            // Read by the source, which names what it cannot read; no row is fetched.
            std::unique_ptr<db::IQuery> query = m_context.Source.CreateQuery();
            query->SetSQL("SELECT * FROM " + QuoteName(table.TableName, m_context.ConnInfo.SourceEngine) +
                          " WHERE (" + table.RowFilter + ") AND 1 = 0");
            query->Open();
            query->Close();
        } catch (const db::DatabaseError& error) {
            throw db::DatabaseError(what + " cannot be read by the source: " + error.what(),
                                    error.SqlState(), error.NativeCode());
        }
    }
}

void TExportRun::prepareMasks() {
    m_masker = MakeMasker(m_context.Schema, m_context.Misc, m_settings.MaskKeyFile);
}

void TExportRun::checkMaskedFields(const TZTTable& table) const {
    for (const auto& [name, method] : table.FieldMasks) {
        const TZTField* field = table.FindField(name);
        if (!field)
            throw db::DatabaseError("The mask " + method + " names " + table.TableName + "." +
                                    name + ", which is no field of the table. Nothing was "
                                    "written.");
        if (field->Export && (field->ClearValue || !IsBlank(field->ReplacementValue)))
            throw db::DatabaseError("The field " + table.TableName + "." + name +
                                    " is masked and cleared or replaced as well: choose one. "
                                    "Nothing was written.");
    }
}

void TExportRun::createKeys() {
    try {
        const DatabaseEngine from = m_context.ConnInfo.SourceEngine;
        const DatabaseEngine into = m_context.ConnInfo.DBEngine;
        // Indexes first: a foreign key then finds the index it needs.
        for (const ForeignKeyOutcome& outcome :
             CreateIndexes(m_context.Source, from, m_context.Target, into, m_context.Schema))
            m_summary.For(outcome.Table).Notes.push_back(outcome.Note);
        for (const ForeignKeyOutcome& outcome :
             CreateForeignKeys(m_context.Source, from, m_context.Target, into, m_context.Schema))
            m_summary.For(outcome.Table).Notes.push_back(outcome.Note);
    } catch (const db::DatabaseError& error) {
        m_status.LogStatus(std::string("The indexes and foreign keys could not be added: ") +
                               error.what(),
                           "", true);
    }
}

void TExportRun::moveSequences() {
    if (m_context.ConnInfo.DBEngine != DatabaseEngine::PostgreSQL || !m_context.Misc.MoveSequences)
        return;
    const TZTDBSchema& schema = m_context.Schema;
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        const std::string name = QuoteName(table.TableName, DatabaseEngine::PostgreSQL);
        std::vector<std::pair<std::string, std::string>> counters;
        try {
            auto query = m_context.Target.CreateQuery();
            query->SetSQL(
                "SELECT a.attname, pg_get_serial_sequence(c.oid::regclass::text, a.attname) "
                "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.oid = "
                "to_regclass(" + db::CatalogLiteral(DatabaseEngine::PostgreSQL, name) +
                ") AND a.attnum > 0 AND NOT a.attisdropped AND "
                "pg_get_serial_sequence(c.oid::regclass::text, a.attname) IS NOT NULL");
            for (query->Open(); !query->Eof(); query->Next())
                counters.emplace_back(query->AsText(0), query->AsText(1));
            query->Close();
            for (const auto& [column, sequence] : counters) {
                const std::string quoted = ExactName(column, DatabaseEngine::PostgreSQL);
                // Only forwards: a counter beyond the rows stays where it is.
                auto move = m_context.Target.CreateQuery();
                move->SetSQL("SELECT setval(" +
                             db::CatalogLiteral(DatabaseEngine::PostgreSQL, sequence) +
                             ", m) FROM (SELECT MAX(" + quoted + ") AS m FROM " + name +
                             ") x WHERE m IS NOT NULL AND m >= (SELECT CASE WHEN is_called THEN "
                             "last_value + 1 ELSE last_value END FROM " + sequence + ")");
                move->Open();
                if (!move->Eof())
                    m_summary.For(table.TableName)
                        .Notes.push_back("the counter of " + column + " (" + sequence +
                                         ") moved past " + std::string(move->AsText(0)));
                move->Close();
            }
        } catch (const db::DatabaseError& error) {
            m_summary.For(table.TableName)
                .Notes.push_back(std::string("its counters could not be moved: ") + error.what());
        }
    }
}

bool TExportRun::committedEarlier(const TZTTable& table) const {
    return std::any_of(m_committedEarlier.begin(), m_committedEarlier.end(),
                       [&](const std::string& name) { return SameName(name, table.TableName); });
}

void TExportRun::planSubset() {
    m_subset = TRowSubset();
    if (!SubsetNeeded(m_context.Schema, m_context.Misc.FollowKeys))
        return;
    std::vector<std::string> ticked;
    m_subset = TRowSubset::Plan(m_context.Source, m_context.ConnInfo.SourceEngine,
                                m_context.Schema, m_context.Misc.FollowKeys, &ticked);
    for (const std::string& line : ticked)
        m_status.LogStatus(line, "", true);
}

// Never copied as plain INSERTs behind the user's back: a table that cannot keep or update the
// rows the target holds is refused, loudly.
void TExportRun::refuseTable(const TZTTable& table, const std::string& why) {
    m_status.LogStatus(table.TableName + ": ", "refused", true);
    m_errorLog.LogError(nullptr, kExportTableFunction, why, table.TableName);
    m_summary.For(table.TableName).Notes.push_back("refused: " + why);
}

// The table's query: in key pages for a MySQL table that has them, else whole.
std::unique_ptr<TKeyPages> TExportRun::openTable(db::IConnection& source, const TZTTable& table,
                                                 const ColumnLists& lists,
                                                 const std::vector<db::DateAsText>& datesAsText,
                                                 std::unique_ptr<db::IQuery>& query) {
    std::unique_ptr<TKeyPages> pages;
    if (m_context.ConnInfo.SourceEngine == DatabaseEngine::MySQL)
        pages = TKeyPages::For(source, table, lists);
    if (pages) {
        try {
            query = pages->OpenNext();
        } catch (const db::DatabaseError&) {
            // Read whole instead, so that a failure is reported as for any other table.
            pages.reset();
        }
    }
    if (!pages)
        CreateQuery(source, lists.SelectText, true, query, datesAsText);
    return pages;
}

void TExportRun::reportTotal(const TZTTable& table, const ColumnLists& lists) {
    if (!m_host.WantsTableTotals())
        return;
    if (const auto total = db::TableRowTotal(m_context.Source, m_context.ConnInfo.SourceEngine,
                                             lists.SourceTable, lists.Where))
        m_host.TableTotalKnown(table.TableName, total->Rows, total->Estimated);
}

bool TExportRun::writeTableHead(TTextFileWriter& file, const TZTTable& table) {
    const TConnInfo& info = m_context.ConnInfo;
    const std::string separator = SeparatorLine();
    file.WriteLine(separator);
    file.WriteLine(std::string(kTableMarkerLine) + table.TableName);
    file.WriteLine(separator);
    // A script file for a client that understands it loads each table in one transaction; the
    // program's own execution has a transaction per table of its own.
    const bool transaction =
        !info.ODBCDestination && SqlDialect::For(info.DBEngine).TransactionPerTable;
    if (transaction)
        file.WriteLine(kBeginTransactionLine);
    return transaction;
}

long long TExportRun::writeRows(const TZTTable& table, const ColumnLists& lists,
                                const ConflictClause& conflict, std::unique_ptr<db::IQuery>& query,
                                TKeyPages* pages, const std::string& label,
                                const TableReading& reading) {
    TTextFileWriter& file = reading.Script;
    const bool quiet = reading.Read != nullptr;
    if (!query->IsOpen())
        query->Open();
    TRowValueText values(
        table, m_context.ConnInfo.DBEngine, m_settings.Locale,
        RowTextOptions{m_context.Misc.TrimTextEnds,
                       table.FieldMasks.empty() ? nullptr : reading.Masker});
    std::string line;
    long long rowCount = 0;
    while (true) {
        if (query->IsEmpty())
            break;
        query->First();
        const TLeadingColumns exported(*query, pages ? pages->Columns() : query->FieldCount());
        while (!query->Eof() && !m_cancel.Requested()) {
            line.assign(lists.InsertHead);
            if (pages) {
                values.Append(exported, line);
                pages->Passed(*query);
            } else {
                values.Append(*query, line);
            }
            if (!conflict.Text.empty()) {
                // Before the statement's ";".
                line.pop_back();
                line += conflict.Text;
                line += ';';
            }
            ++rowCount;
            if (rowCount % kRefreshEvery == 0 && !quiet)
                m_status.ReplaceLastStatusLine(label, std::to_string(rowCount));
            line += "\r\n";
            file.Write(line);
            query->Next();
        }
        if (!pages || m_cancel.Requested() || !pages->MayHaveMore())
            break;
        query->Close();
        query = pages->OpenNext();
    }
    query->Close();
    if (!quiet)
        m_status.ReplaceLastStatusLine(label, std::to_string(rowCount));
    return rowCount;
}

void TExportRun::addRead(const std::map<std::string, std::pair<long long, double>>& read) {
    for (const auto& [table, taken] : read) {
        TableSummary& summary = m_summary.For(table);
        summary.RowsRead += taken.first;
        summary.Seconds += taken.second;
    }
}

void TExportRun::tableRead(const TZTTable& table, long long rows, double seconds,
                           const TableReading& reading) {
    if (reading.Read) {
        auto& read = (*reading.Read)[table.TableName];
        read.first += rows;
        read.second += seconds;
        return;
    }
    TableSummary& summary = m_summary.For(table.TableName);
    summary.RowsRead += rows;
    summary.Seconds += seconds;
}

void TExportRun::ExportTable(TZTTable& table, const TableReading& reading) {
    const TConnInfo& info = m_context.ConnInfo;
    const ConflictClause conflict =
        BuildConflictClause(table, info.DBEngine, m_context.Misc.Existing);
    if (!conflict.Refusal.empty()) {
        refuseTable(table, conflict.Refusal);
        return;
    }
    const std::vector<db::DateAsText> datesAsText = PostgreSqlDatesAsText(reading.Source, table);
    ColumnLists lists = BuildColumnLists(table, info, datesAsText);
    ChooseRows(lists, m_subset.Where(table));
    std::unique_ptr<db::IQuery> query;
    std::unique_ptr<TKeyPages> pages = openTable(reading.Source, table, lists, datesAsText, query);

    TTextFileWriter& file = reading.Script;
    const bool transaction = writeTableHead(file, table);

    // Streaming, the tables are read on a thread of their own: the status log and the summary
    // are the execution's, which tells each table as it goes in.
    const bool quiet = reading.Read != nullptr;
    if (!quiet)
        reportTotal(table, lists);
    const std::string label = table.TableName + ": ";
    const auto tableStart = std::chrono::steady_clock::now();
    if (!quiet) {
        m_status.LogStatus(label, "0", true);
        m_status.ReplaceLastStatusLine(label, "0");
    }

    const long long rowCount =
        writeRows(table, lists, conflict, query, pages.get(), label, reading);
    tableRead(table, rowCount,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - tableStart).count(),
              reading);
    if (transaction && !m_cancel.Requested())
        file.WriteLine(kCommitTransactionLine);
    // A full disk shows with the table it stopped.
    file.Flush();
}

}  // namespace vorlanex
