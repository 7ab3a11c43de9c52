// A run into a database that copies several tables at once: each worker streams one table at a
// time on a source and a target connection of its own, in a transaction of its own, while the
// run's own thread keeps the status log in the tables' order and stops every worker together.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "export/ExportRun.h"
#include "export/RunJournal.h"
#include "export/TableJobs.h"

namespace vorlanex {

// One table of the run and what its worker made of it.
struct TExportRun::JobTable {
    TZTTable* Table = nullptr;
    // The worker's own status log of the table, its summary, what it read, its failures.
    TStatusDisplay Status;
    RunSummary Summary;
    std::map<std::string, std::pair<long long, double>> Read;
    int Failed = 0;
    std::atomic<bool> Started{false};
    std::atomic<bool> Done{false};
};

namespace {

// The table's line of a worker's status log: the last one with text below the status it set.
std::optional<StatusLine> TableLine(const TStatusDisplay& status) {
    std::optional<StatusLine> found;
    status.Read([&](const TStatusLog& log, const std::string&, std::int64_t, std::int64_t) {
        for (const StatusLine& line : log.Lines()) {
            if (line.HasText() && !line.Runs.front().BoldUnderline)
                found = line;
        }
    });
    return found;
}

}  // namespace

// What the workers share: the schedule, the flag that stops them all, the run's bound of
// failures, and the first error that stopped one.
struct TExportRun::JobsShared {
    explicit JobsShared(std::vector<std::vector<std::size_t>> waits) : Schedule(std::move(waits)) {}
    TTableSchedule Schedule;
    CancelFlag Stop;
    std::atomic<int> Failures{0};
    std::mutex Mutex;
    std::condition_variable Changed;
    std::exception_ptr Error;
    std::size_t Running = 0;
    TRunJournal* Journal = nullptr;
    ExecutionOptions Options;
};

void TExportRun::openJobs(const std::vector<TZTTable*>& tables) {
    m_jobWorkers.clear();
    m_jobTables.clear();
    int jobs = std::min<int>(m_context.Misc.Jobs, static_cast<int>(tables.size()));
    // SQLite takes one writer at a time: its tables go one after another.
    if (m_context.ConnInfo.DBEngine == DatabaseEngine::SQLite)
        jobs = 1;
    if (jobs <= 1)
        return;
    const auto open = [](const db::IConnection& like, const char* which) {
        auto connection = db::CreateConnection();
        connection->SetConnectionString(like.ConnectionString());
        try {
            connection->Open();
        } catch (const db::DatabaseError& error) {
            throw db::DatabaseError(std::string("A connection of its own to the ") + which +
                                        " for copying tables at once cannot be opened: " +
                                        error.what() + " Nothing was written.",
                                    error.SqlState(), error.NativeCode());
        }
        return connection;
    };
    for (int i = 0; i < jobs; ++i) {
        JobWorker worker;
        worker.Source = open(m_context.Source, "source");
        worker.Target = open(m_context.Target, "target");
        worker.Masker = MakeMasker(m_context.Schema, m_context.Misc, m_settings.MaskKeyFile);
        m_jobWorkers.push_back(std::move(worker));
    }
    m_jobTables = tables;
}

void TExportRun::copyJobTable(JobTable& job, JobWorker& worker, JobsShared& shared) {
    TLinePipe pipe;
    const TPipeFeed reader(pipe, [&] {
        TTextFileWriter script(pipe);
        writeHeaderLines(script);
        ExportTable(*job.Table,
                    TableReading{*worker.Source, script, worker.Masker.get(), &job.Read});
        script.Close();
    });
    TScriptExecutor executor(*worker.Target, job.Status, m_errorLog, this, nullptr, shared.Stop,
                             shared.Options);
    // The run's header went into the rejects with the DELETE lines.
    executor.SetRejects(&m_rejects, false);
    executor.SetSummary(&job.Summary);
    executor.SetSharedFailures(&shared.Failures);
    executor.SetOnCommitted([&shared](const std::string& table) {
        const std::lock_guard lock(shared.Mutex);
        shared.Journal->Committed(table);
    });
    executor.ExecuteStream(pipe, 1, job.Failed);
}

void TExportRun::jobWorker(std::vector<std::unique_ptr<JobTable>>& jobs, JobWorker& worker,
                           JobsShared& shared) {
    while (const std::optional<std::size_t> next = shared.Schedule.Next()) {
        JobTable& job = *jobs[*next];
        job.Started = true;
        try {
            copyJobTable(job, worker, shared);
        } catch (...) {
            const std::lock_guard lock(shared.Mutex);
            if (!shared.Error)
                shared.Error = std::current_exception();
        }
        job.Done = true;
        shared.Schedule.Done(*next);
        shared.Changed.notify_all();
    }
    const std::lock_guard lock(shared.Mutex);
    --shared.Running;
    shared.Changed.notify_all();
}

void TExportRun::copyTablesAtOnce(const ExecutionOptions& options, TRunJournal& journal) {
    std::vector<std::string> names;
    std::vector<std::unique_ptr<JobTable>> jobs;
    for (TZTTable* table : m_jobTables) {
        names.push_back(table->TableName);
        jobs.push_back(std::make_unique<JobTable>());
        jobs.back()->Table = table;
    }
    JobsShared shared(ForeignKeyWaits(m_context.Target, m_context.ConnInfo.DBEngine, names));
    shared.Failures = m_failedStatements;
    shared.Journal = &journal;
    shared.Options = options;
    shared.Running = m_jobWorkers.size();

    // As the first table block of a script begins.
    m_status.EndStatusLine();
    m_status.SetStatus(kStatusExportingRecords);
    m_status.ResetProgress(static_cast<std::int64_t>(jobs.size()));

    // On every path every worker is stopped and waited for.
    struct JoinWorkers {
        JobsShared& shared;
        std::vector<std::thread> threads;
        ~JoinWorkers() {
            shared.Stop.Request();
            shared.Schedule.Stop();
            for (std::thread& thread : threads)
                thread.join();
        }
    } workers{shared, {}};
    for (JobWorker& worker : m_jobWorkers)
        workers.threads.emplace_back([&] { jobWorker(jobs, worker, shared); });
    showJobs(jobs, shared);
    finishJobs(jobs, shared);
}

// Until every worker has ended: the tables in the run's order as they finish, the first one
// under way as it goes; a cancel or a worker's error stops them all.
void TExportRun::showJobs(std::vector<std::unique_ptr<JobTable>>& jobs, JobsShared& shared) {
    std::size_t shown = 0;
    std::optional<std::size_t> open;
    StatusLine openLine;
    const auto show = [&](std::size_t index, const StatusLine& line) {
        if (open == index && line == openLine)
            return;
        if (open && *open != index)
            m_status.EndStatusLine();
        open = index;
        openLine = line;
        m_status.ShowOpenLine(line);
    };
    bool stopping = false;
    while (true) {
        bool ended = false;
        {
            std::unique_lock lock(shared.Mutex);
            shared.Changed.wait_for(lock, std::chrono::milliseconds(50));
            ended = shared.Running == 0;
            if (!stopping && (shared.Error || m_cancel.Requested())) {
                stopping = true;
                shared.Stop.Request();
                shared.Schedule.Stop();
            }
        }
        // A call that blocks in a driver never reaches the workers' tests of the flag.
        if (stopping && m_cancel.Requested() && !ended) {
            for (JobWorker& worker : m_jobWorkers) {
                worker.Source->CancelRunning();
                worker.Target->CancelRunning();
            }
        }
        for (; shown < jobs.size(); ++shown) {
            JobTable& job = *jobs[shown];
            if (!job.Started)
                break;
            if (const std::optional<StatusLine> line = TableLine(job.Status))
                show(shown, *line);
            if (!job.Done)
                break;
            m_status.StepProgress();
        }
        if (ended)
            break;
    }
    // Stopped, later tables may have started while an earlier one waited: each in its place.
    for (; shown < jobs.size(); ++shown) {
        if (!jobs[shown]->Started)
            continue;
        if (const std::optional<StatusLine> line = TableLine(jobs[shown]->Status))
            show(shown, *line);
    }
}

void TExportRun::finishJobs(std::vector<std::unique_ptr<JobTable>>& jobs, JobsShared& shared) {
    for (const std::unique_ptr<JobTable>& job : jobs) {
        m_failedStatements += job->Failed;
        for (const TableSummary& table : job->Summary.Tables) {
            TableSummary& into = m_summary.For(table.Table);
            AddCount(into.Statements, table.Statements);
            AddCount(into.Failed, table.Failed);
            into.Seconds += table.Seconds;
            into.Notes.insert(into.Notes.end(), table.Notes.begin(), table.Notes.end());
        }
        addRead(job->Read);
    }
    if (shared.Error)
        std::rethrow_exception(shared.Error);
}

}  // namespace vorlanex
