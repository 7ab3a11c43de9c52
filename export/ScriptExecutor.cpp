#include "export/ScriptExecutor.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>
#include <optional>

#include "export/ScriptFile.h"
#include "export/ScriptFormat.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {

constexpr const char* kFunctionName = "ExecuteScript";
constexpr std::string_view kNulInText =
    "invalid byte sequence for encoding \"UTF8\": 0x00: the target's text cannot hold a NUL "
    "byte, and the statement was not sent";
constexpr std::string_view kNotUtf8 =
    "invalid byte sequence for encoding \"UTF8\": the statement holds bytes that are not UTF-8 "
    "text, and was not sent";

}  // namespace

// One execution of a script: reads it line by line and hands each table block's statements to
// the writer, one by one or gathered into batches.
class TScriptRun {
public:
    TScriptRun(TScriptExecutor& executor, int& failedCount)
        : m_x(executor),
          m_failed(failedCount),
          m_writer(MakeTargetWriter(
              executor.m_options.Path,
              WriterContext{executor.m_target, executor.m_cancel, executor.m_options.Engine,
                            [this](std::string_view table, std::string_view note) {
                                if (m_x.m_summary)
                                    m_x.m_summary->For(std::string(TrimControl(table)))
                                        .Notes.emplace_back(note);
                            },
                            executor.m_options.BinaryCopy})) {}

    void Execute(const std::filesystem::path& scriptFile);
    // progress: the bytes of a file, or (byTables) the tables of a stream.
    void Execute(TScriptReader& reader, std::int64_t progress, bool byTables);

private:
    bool cancelled() const noexcept { return m_x.m_cancel.Requested(); }
    // False when the script's reading stops here (a cancel).
    bool onLine(ScriptLine kind, TScriptReader& reader);
    bool onBreak(ScriptLine kind, const std::string& table);
    // known: the statement's parts, where the reader found them on its way.
    void onStatement(std::string& statement, const std::optional<InsertParts>& known);
    void onDelete(const std::string& statement);
    void onEnd(std::string& pending);
    void beginBlock(const std::string& table);
    // whole: the block ran to its end, not cut short by a cancel or an error.
    void commitBlock(bool whole);
    void rollBackCutBlock();

    bool takesBatches();
    void gather(std::string_view statement, const InsertParts& parts);
    void dispatch();
    void settle();
    void flush() {
        dispatch();
        settle();
    }
    void replay(const TInsertBatch& failed, std::size_t first, std::size_t end);
    // A failed batch's part of this many statements or fewer runs one by one.
    static constexpr std::size_t kOneByOne = 16;

    // Runs one statement; a failure is logged and counted. False when Cancel stopped it.
    bool execute(std::string_view statement, bool checked, std::string* whole = nullptr);
    std::string_view refusal(std::string_view statement) const;
    void refuse(std::string_view statement, std::string_view reason);
    void reject(std::string_view statement);
    // A failed statement's number among the run's failures, before it is logged; stops the
    // execution where others beside it reached the bound of failures first.
    int takeFailure();
    // Stops the run once the failed statement reached the bound of failures.
    void countFailure(int failed);
    [[noreturn]] void stopAtBound(int failed, bool counted);
    [[noreturn]] void connectionLost(const db::DatabaseError& error, std::string_view statement);
    // Stops the run where the server ended the block's transaction or the connection: nothing
    // of the block is left to commit, and no replay could bring it back.
    void stopIfLost(const db::DatabaseError& error, std::string_view statement);
    void count(int executed);
    void showCount();

    TScriptExecutor& m_x;
    int& m_failed;
    std::unique_ptr<ITargetWriter> m_writer;
    TInsertBatch m_batch;
    TInsertSplitter m_splitter;
    // The bound in bytes of a batch on this target.
    std::size_t m_batchBytes = TInsertBatch::kMaxBytes;
    // Batches after a table's first take this many steps of the count.
    int m_stepsPerBatch = ITargetWriter::kStepsPerBatch;
    std::string m_table;
    bool m_deleting = false;
    bool m_inBlock = false;
    // Whether this table block's INSERTs may be sent together; decided at its first INSERT.
    std::optional<bool> m_blockTakesBatches;
    int m_statements = 0;
    // The block's own BEGIN; and COMMIT; lines, as a script file for a client holds them.
    bool m_blockOpened = false;
    bool m_blockClosed = false;
    // Statements of the batch that is still on its way: they count as sent.
    int m_inFlight = 0;
    int m_failedAtBlockStart = 0;
    std::chrono::steady_clock::time_point m_blockStart = std::chrono::steady_clock::now();
};

int TScriptExecutor::ExecuteScript(const std::filesystem::path& scriptFile, int& failedCount) {
    TScriptRun(*this, failedCount).Execute(scriptFile);
    return 0;
}

void TScriptExecutor::ExecuteStream(TLinePipe& pipe, int tables, int& failedCount) {
    struct AbandonOnExit {
        TLinePipe& pipe;
        ~AbandonOnExit() { pipe.Abandon(); }
    } abandon{pipe};
    TScriptReader reader(pipe);
    TScriptRun(*this, failedCount).Execute(reader, tables, true);
}

void TScriptRun::Execute(const std::filesystem::path& scriptFile) {
    const auto fileSize = static_cast<std::int64_t>(FileSizeOf(scriptFile));
    TScriptReader reader(scriptFile);
    Execute(reader, fileSize, false);
}

void TScriptRun::Execute(TScriptReader& reader, std::int64_t progress, bool byTables) {
    m_x.m_status.ResetProgress(progress);
    bool atEnd = false;
    try {
        ScriptLine kind{};
        while (!cancelled()) {
            if (!reader.Next(kind)) {
                atEnd = true;
                break;
            }
            if (!byTables)
                m_x.m_status.AdvanceProgress(static_cast<std::int64_t>(reader.LineSize()));
            else if (kind == ScriptLine::TableMarker)
                m_x.m_status.AdvanceProgress(1);
            if (reader.InHeader() && m_x.m_rejects && m_x.m_rejectsHeader)
                m_x.m_rejects->AddHeaderLine(reader.HeaderLine(), reader.LineEnd());
            if (!onLine(kind, reader))
                break;
        }
        if (!cancelled())
            flush();
        settle();
    } catch (...) {
        // The error reaches the run; what was executed of the open table block stays, once a
        // load in flight has ended, and the status line shows exactly that.
        m_writer->Quiesce();
        reader.Close();
        if (m_inBlock) {
            try {
                showCount();
                commitBlock(false);
            } catch (...) {
            }
        }
        throw;
    }
    reader.Close();
    if (atEnd)
        onEnd(reader.Statement());
    m_x.m_status.AdvanceProgress(progress);
    // A script that ends in its DELETE lines keeps their counts.
    if (!m_deleting && !m_table.empty())
        showCount();
    if (m_inBlock) {
        m_inBlock = false;
        if (m_blockOpened && !m_blockClosed)
            rollBackCutBlock();
        else
            commitBlock(atEnd && !cancelled());
    }
}

// The script ends inside a block that opened its transaction and never committed it: cut short,
// as a client loading it would find it. Nothing of the block is committed, and the run says so.
void TScriptRun::rollBackCutBlock() {
    m_writer->Rollback();
    const std::string table(TrimControl(m_table));
    ++m_failed;
    m_x.m_errorLog.LogError(m_x.m_window, kFunctionName,
                            "The script ends inside the block of table " + table +
                                ", before its COMMIT: none of its statements were committed",
                            "");
    if (m_x.m_summary) {
        TableSummary& summary = m_x.m_summary->For(table);
        AddCount(summary.Statements, m_statements);
        AddCount(summary.Failed, m_failed - m_failedAtBlockStart);
    }
}

bool TScriptRun::onLine(ScriptLine kind, TScriptReader& reader) {
    switch (kind) {
        case ScriptLine::Part:
            return true;
        case ScriptLine::BeginLine:
        case ScriptLine::CommitLine:
            // A script file's own transaction lines: each table block runs in a transaction
            // here anyway, but a block that opens one and never closes it was cut short.
            m_blockOpened = m_blockOpened || kind == ScriptLine::BeginLine;
            m_blockClosed = kind == ScriptLine::CommitLine;
            return true;
        case ScriptLine::Statement:
            onStatement(reader.Statement(), reader.KnownParts());
            reader.ClearStatement();
            return true;
        case ScriptLine::Break:
        case ScriptLine::TableMarker:
        case ScriptLine::DeleteMarker:
            return onBreak(kind, reader.Table());
    }
    return true;
}

bool TScriptRun::onBreak(ScriptLine kind, const std::string& table) {
    flush();
    if (cancelled())
        return false;
    TStatusDisplay& status = m_x.m_status;
    if (!m_table.empty() && !m_deleting) {
        showCount();
        status.EndStatusLine();
    }
    if (kind == ScriptLine::TableMarker) {
        if (!m_table.empty() && !m_deleting) {
            m_inBlock = false;
            commitBlock(true);
        } else {
            status.EndStatusLine();
            status.SetStatus(kStatusExportingRecords);
        }
        m_deleting = false;
        beginBlock(table);
        status.LogStatus(m_table + ": ", "0", true);
    } else if (kind == ScriptLine::DeleteMarker) {
        m_deleting = true;
        status.SetStatus(kStatusDeletingRecords);
    }
    return true;
}

void TScriptRun::beginBlock(const std::string& table) {
    m_failedAtBlockStart = m_failed;
    m_blockStart = std::chrono::steady_clock::now();
    m_writer->BeginBlock(table);
    m_batchBytes = m_writer->BatchBytes();
    m_stepsPerBatch = m_writer->StepsPerBatch();
    m_batch.SetMaxBytes(m_batchBytes);
    m_inBlock = true;
    m_statements = 0;
    m_blockOpened = m_blockClosed = false;
    m_blockTakesBatches.reset();
    m_table = table;
}

void TScriptRun::commitBlock(bool whole) {
    if (m_x.m_summary && !m_deleting && !m_table.empty()) {
        TableSummary& table = m_x.m_summary->For(std::string(TrimControl(m_table)));
        AddCount(table.Statements, m_statements);
        AddCount(table.Failed, m_failed - m_failedAtBlockStart);
        table.Seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_blockStart).count();
    }
    m_writer->Commit();
    if (whole && m_x.m_onCommitted && !m_deleting && !m_table.empty())
        m_x.m_onCommitted(std::string(TrimControl(m_table)));
}

void TScriptRun::onStatement(std::string& statement, const std::optional<InsertParts>& known) {
    if (m_deleting) {
        onDelete(statement);
        return;
    }
    if (const std::string_view reason = refusal(statement); !reason.empty()) {
        // Logged in its place, after the statements gathered before it.
        flush();
        refuse(statement, reason);
        count(1);
        return;
    }
    if (m_inBlock && statement.size() <= m_batch.MaxBytes() && takesBatches()) {
        if (const std::optional<InsertParts> parts = known ? known : m_splitter.Split(statement)) {
            gather(statement, *parts);
            return;
        }
    }
    flush();
    if (!cancelled() && execute(statement, true, &statement))
        count(1);
}

void TScriptRun::onDelete(const std::string& statement) {
    settle();
    execute(statement, false);
    m_table = DeleteStatementTableLabel(statement);
    const std::int64_t affected = m_writer->RowsAffected();
    m_x.m_status.LogStatus(m_table + ": ", std::to_string(affected < 0 ? 0 : affected), true);
    if (m_x.m_host)
        m_x.m_host->ProcessPendingEvents();
}

void TScriptRun::onEnd(std::string& pending) {
    if (pending.empty())
        return;
    // A statement the file ends in before its ";" or its literal closes still runs, so that
    // it arrives or is logged and counted as failed.
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    execute(pending, false);
    if (!m_deleting)
        ++m_statements;
}

bool TScriptRun::takesBatches() {
    if (!m_blockTakesBatches)
        m_blockTakesBatches = m_writer->TakesBatches();
    return *m_blockTakesBatches;
}

void TScriptRun::gather(std::string_view statement, const InsertParts& parts) {
    if (!m_batch.Add(statement, parts)) {
        dispatch();
        m_batch.Add(statement, parts);
    }
    // A batch ends where the count is shown, so that what the status log shows has arrived,
    // and a cancel there keeps exactly that. The first batch of a table is one step of the
    // count, so that it shows soon; each later one as many steps as were sent before it, up to
    // the writer's many steps, as each batch costs its round trips whatever its size. The
    // server so has rows to load while the first large batch is gathered, rather than waiting
    // for it. A batch in flight counts as sent.
    const int sent = m_statements + m_inFlight;
    const int gathered = sent + static_cast<int>(m_batch.Count());
    const auto sentSteps = static_cast<unsigned>(std::max(sent / kRefreshEvery, 1));
    const int step =
        kRefreshEvery * std::min(m_stepsPerBatch, static_cast<int>(std::bit_floor(sentSteps)));
    if (gathered % kRefreshEvery == 0 &&
        (gathered % step == 0 ||
         static_cast<int>(m_batch.Count()) >= EvenShare(m_batch, step - sent % step)))
        dispatch();
}

void TScriptRun::dispatch() {
    const int gathered = static_cast<int>(m_batch.Count());
    if (gathered == 0)
        return;
    if (gathered == 1) {
        settle();
        if (execute(m_batch.Statement(0), true))
            count(1);
        m_batch.Clear();
        return;
    }
    // Readied while the batch before may still be loading, then sent once it has settled.
    m_writer->Prepare(m_batch);
    // The batch taken was swapped for one of the writer's: the next one keeps the bound.
    m_batch.SetMaxBytes(m_batchBytes);
    settle();
    // Rows of a batch stopped by Cancel are not counted: none of them arrived.
    if (cancelled())
        return;
    m_inFlight = gathered;
    m_writer->Start();
    if (!m_writer->InFlight())
        settle();
}

void TScriptRun::settle() {
    std::optional<BatchOutcome> outcome = m_writer->Settle();
    m_inFlight = 0;
    if (!outcome)
        return;
    if (!outcome->Failure) {
        count(static_cast<int>(outcome->Statements.Count()));
        m_writer->GiveBack(std::move(outcome->Statements));
        return;
    }
    stopIfLost(*outcome->Failure, outcome->Statements.Statement(0));
    if (!cancelled())
        replay(outcome->Statements, 0, outcome->Statements.Count());
    m_writer->GiveBack(std::move(outcome->Statements));
}

// A batch that failed left none of its rows: its statements [first, end) run again, so that
// exactly the failing ones are logged and counted. A few go one by one; more go in two halves,
// in their order, each as a batch of its own, and a half that fails is split again. A batch
// of 30,000 statements with one failing among them so costs some twenty-five batches and a few
// statements rather than 30,000 statements, and each statement meets the rows before it as
// it would one by one.
void TScriptRun::replay(const TInsertBatch& failed, std::size_t first, std::size_t end) {
    const auto oneByOne = [&](std::size_t from, std::size_t to) {
        for (size_t i = from; i < to && !cancelled(); ++i) {
            if (execute(failed.Statement(i), true))
                count(1);
        }
    };
    if (end - first <= kOneByOne) {
        oneByOne(first, end);
        return;
    }
    const std::size_t middle = first + (end - first) / 2;
    for (const auto& [from, to] : {std::pair{first, middle}, std::pair{middle, end}}) {
        if (cancelled())
            return;
        // A part holds less than its batch did, and so joins within the batch's bounds.
        TInsertBatch part;
        part.SetMaxBytes(failed.MaxBytes());
        bool joined = true;
        for (size_t i = from; i < to && joined; ++i)
            joined = part.AddFrom(failed, i);
        if (!joined) {
            oneByOne(from, to);
            continue;
        }
        const BatchOutcome outcome = m_writer->SendPart(part);
        // Rows of a part stopped by Cancel are not counted: none of them arrived.
        if (cancelled())
            return;
        if (!outcome.Failure) {
            count(static_cast<int>(to - from));
            continue;
        }
        stopIfLost(*outcome.Failure, failed.Statement(from));
        replay(failed, from, to);
    }
}

bool TScriptRun::execute(std::string_view statement, bool checked, std::string* whole) {
    if (const std::string_view reason = checked ? std::string_view{} : refusal(statement);
        !reason.empty()) {
        refuse(statement, reason);
        return true;
    }
    try {
        if (m_inBlock && !m_deleting)
            m_writer->Execute(statement, whole);
        else
            m_writer->ExecuteOutside(statement, m_table.empty() && !m_deleting);
    } catch (const db::DatabaseError& error) {
        // The statement lent to the driver is back in whole by now.
        const std::string_view text = whole ? std::string_view(*whole) : statement;
        // A statement stopped by Cancel did not fail; the run ends as cancelled.
        if (cancelled())
            return false;
        stopIfLost(error, text);
        const int failed = takeFailure();
        m_x.m_errorLog.LogError(m_x.m_window, kFunctionName, error.what(), std::string(text));
        reject(text);
        countFailure(failed);
    }
    return true;
}

// Why the statement is refused before it is sent, or nothing.
std::string_view TScriptRun::refusal(std::string_view statement) const {
    if (m_x.m_options.TextMustBeUtf8 && !IsValidUtf8(statement))
        return kNotUtf8;
    if (m_x.m_options.TextRefusesNul && HoldsNulEscape(statement))
        return kNulInText;
    return {};
}

void TScriptRun::refuse(std::string_view statement, std::string_view reason) {
    const int failed = takeFailure();
    m_x.m_errorLog.LogError(m_x.m_window, kFunctionName, std::string(reason),
                            std::string(statement));
    reject(statement);
    countFailure(failed);
}

int TScriptRun::takeFailure() {
    ++m_failed;
    if (!m_x.m_sharedFailures)
        return m_failed;
    const int taken = m_x.m_sharedFailures->fetch_add(1) + 1;
    const int bound = m_x.m_options.MaxErrors;
    if (bound > 0 && taken > bound) {
        // Executions beside this one reached the bound first: this failure is none of the
        // run's, and this execution stops where it is.
        m_x.m_sharedFailures->fetch_sub(1);
        --m_failed;
        stopAtBound(bound, false);
    }
    return taken;
}

void TScriptRun::countFailure(int failed) {
    const int bound = m_x.m_options.MaxErrors;
    if (bound <= 0 || failed < bound)
        return;
    stopAtBound(failed, true);
}

void TScriptRun::stopAtBound(int failed, bool counted) {
    // The failed statement counts as executed, as the status log shows it.
    if (counted && !m_deleting && m_inBlock)
        count(1);
    showCount();
    const std::string table(TrimControl(m_table));
    throw TooManyErrorsError(
        "The run stopped after " + std::to_string(failed) +
        " failed statements, the bound set for it" +
        (m_inBlock && !m_deleting && !table.empty()
             ? "; what was executed of table " + table + " so far was committed."
             : "."));
}

void TScriptRun::reject(std::string_view statement) {
    if (m_x.m_rejects)
        m_x.m_rejects->Reject(m_deleting, TrimControl(m_table), statement);
}

namespace {

// A driver's message as the start of a sentence that goes on: without its own full stop.
std::string WithoutFullStop(std::string_view message) {
    message = TrimControl(message);
    while (message.ends_with('.'))
        message.remove_suffix(1);
    return std::string(message);
}

}  // namespace

void TScriptRun::stopIfLost(const db::DatabaseError& error, std::string_view statement) {
    if (db::IsConnectionLost(error))
        connectionLost(error, statement);
    if (m_inBlock && !m_deleting && m_writer->TransactionEnded(error)) {
        m_x.m_errorLog.LogError(nullptr, kFunctionName, error.what(), std::string(statement));
        // Nothing is left to commit: the block's end must not claim the rows before it.
        m_inBlock = false;
        m_statements = 0;
        showCount();
        throw ConnectionLostError(
            "The target ended the transaction of table " + std::string(TrimControl(m_table)) +
            ": " + WithoutFullStop(error.what()) + ". Nothing of table " +
            std::string(TrimControl(m_table)) + " since its start was committed.");
    }
}

void TScriptRun::connectionLost(const db::DatabaseError& error, std::string_view statement) {
    m_x.m_errorLog.LogError(nullptr, kFunctionName, error.what(), std::string(statement));
    // The status line tells what arrived: nothing of the block since its start.
    if (m_inBlock && !m_deleting) {
        m_statements = 0;
        showCount();
        // Nothing to commit on a connection that is gone: the run claims nothing of the block.
        m_inBlock = false;
    }
    // Lost before any table block began (in the script's header, say): nothing names a table.
    const std::string table(TrimControl(m_table));
    throw ConnectionLostError(
        "The connection to the target was lost: " + WithoutFullStop(error.what()) +
        (m_deleting ? std::string(". The DELETE statements before it were committed; "
                                  "no rows were copied.")
         : table.empty()
             ? std::string(". No table's rows had been sent.")
             : ". Nothing of table " + table + " since its start was committed."));
}

// Counts statements that were sent or refused, showing the count each time it passes a
// multiple of the refresh step.
void TScriptRun::count(int executed) {
    const int before = m_statements;
    m_statements += executed;
    if (m_statements / kRefreshEvery != before / kRefreshEvery)
        showCount();
}

void TScriptRun::showCount() {
    m_x.m_status.ReplaceLastStatusLine(std::string(TrimControl(m_table)) + ": ",
                                       std::to_string(m_statements));
}

}  // namespace vorlanex
