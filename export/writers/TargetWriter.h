#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "export/RunHost.h"
#include "export/writers/InsertBatch.h"
#include "model/DatabaseEngine.h"

namespace vorlanex {

// Which way a table block's INSERTs reach the target. Each path is one writer; a writer that
// cannot take its fast way for a table or a batch falls back to the path below it, and says so
// once through the run's note:
//
//   engine       path        fallback, and when
//   PostgreSQL   PgCopy      COPY's binary form; a batch with a value whose binary form the
//                            program does not write, or a column of a type it has none for: the
//                            text form; a batch COPY would read otherwise than its INSERTs, or a
//                            table whose columns cannot be read: that batch as a multi-row
//                            INSERT on the same session; no bulk session (libpq options in the
//                            connection string, a refused login): MultiRow over the driver
//   MySQL        MySqlLoad   a table of a non-transactional engine, or a session not in a strict
//                            mode: OneByOne; a batch LOAD DATA would read otherwise: that batch
//                            as a multi-row INSERT; LOAD DATA refused by the server: MultiRow
//                            for the rest of the run; no Connector/C session (a data source
//                            the string only names, settings it could not match): MultiRow
//                            over the driver, which never runs LOAD DATA LOCAL
//   SQLite       SqliteBind  a batch with a value that is not a plain literal, or a table the
//                            INSERT cannot be prepared for: that batch as a multi-row INSERT
//   others       OneByOne    (untested engines: one statement at a time)
//
// INSERTs with a clause for rows whose key the target holds (ON CONFLICT, ON DUPLICATE KEY
// UPDATE) never go by COPY, LOAD DATA or bound values: into PostgreSQL by COPY into a staging
// table and one INSERT ... SELECT with the clause, elsewhere as one multi-row INSERT with it.
//
// Whatever the path, a batch either arrives whole or leaves nothing behind; the run then sends
// it again in parts (SendPart), down to statements one by one, so that exactly the failing ones
// are logged and counted.
enum class WritePath : std::uint8_t { OneByOne, MultiRow, PgCopy, MySqlLoad, SqliteBind };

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
    WritePath Path = WritePath::OneByOne;
    // PostgreSQL: batches go by COPY's binary form where every value of theirs has one; false,
    // by its text form only.
    bool BinaryCopy = true;
    // The run stops once this many statements have failed; 0: never.
    int MaxErrors = 0;
    // Whose errors the writers read: some end the whole transaction (a MariaDB deadlock).
    DatabaseEngine Engine = EngineFromValue(kNoEngineSelected);
};

// How the program's own script is executed on a target of the engine: the table above.
ExecutionOptions ExecutionOptionsFor(DatabaseEngine engine);

// How a batch that was sent ended: every row arrived, or none did and Failure says why.
struct BatchOutcome {
    TInsertBatch Statements;
    std::optional<db::DatabaseError> Failure;
};

// What the writers share with the run.
struct WriterContext {
    db::IConnection& Target;
    const CancelFlag& Cancel;
    DatabaseEngine Engine;
    // Told when a fast path is refused and rows go a slower way: the table and why.
    std::function<void(std::string_view table, std::string_view note)> Note;
    // ExecutionOptions::BinaryCopy.
    bool BinaryCopy = true;
};

// What a table block's statements become on the target. The run calls, for each block:
// BeginBlock, then any number of Execute and of Prepare + Start + Settle, then Commit. Every
// call that reaches the target throws db::DatabaseError, and a failure leaves nothing of its
// statement or batch behind.
class ITargetWriter {
public:
    virtual ~ITargetWriter() = default;

    // Outside the table blocks: the header's settings (header) and the DELETE statements, on the
    // target's connection, each committed as it runs.
    virtual void ExecuteOutside(std::string_view statement, bool header) = 0;
    // Rows the last ExecuteOutside changed; negative when the driver does not know.
    virtual std::int64_t RowsAffected() const = 0;

    virtual void BeginBlock(std::string_view table) = 0;
    // Whether the block's INSERTs may be gathered into batches.
    virtual bool TakesBatches() = 0;
    // How large a batch's INSERT may grow: the server's bound on a statement, where it has a
    // smaller one than the batches' own.
    virtual std::size_t BatchBytes() { return TInsertBatch::kMaxBytes; }
    // How many steps of the status count a batch after a table's first may take: each batch
    // ends where the count is shown.
    virtual int StepsPerBatch() { return kStepsPerBatch; }
    static constexpr int kStepsPerBatch = 100;
    // Batches that go by COPY: 30,000 rows, from where the server copies them as fast as in one
    // command.
    static constexpr int kBulkStepsPerBatch = 400;
    // Batches that go by LOAD DATA: 120,000 rows (within the 8 MB of a bulk batch). Each command
    // costs MariaDB a savepoint, its request for the rows and a few milliseconds between the
    // loads on top of its rows: 1,000,000 rows loaded 4 percent faster in batches of 120,000
    // than of 30,000.
    static constexpr int kLoadStepsPerBatch = 1600;
    // One statement of the block. whole: the statement as a string of its own, which may be lent
    // to the driver rather than copied (it is given back).
    virtual void Execute(std::string_view statement, std::string* whole) = 0;
    // Readies a batch to be sent and takes its statements: work that may overlap the batch that
    // is still in flight.
    virtual void Prepare(TInsertBatch& batch) = 0;
    // Sends the batch readied; it may still be in flight when this returns.
    virtual void Start() = 0;
    // Waits for the batch sent and tells how it ended; nothing when none is out. A connection
    // lost comes as the outcome's failure.
    virtual std::optional<BatchOutcome> Settle() = 0;
    // Sends part of a batch that failed, at once, as a batch goes where it cannot take the
    // writer's way of overlapping batches: all of its rows arrive or none. A batch readied
    // meanwhile stays ready. Takes the part's statements; nothing may be in flight.
    virtual BatchOutcome SendPart(TInsertBatch& part) = 0;
    // A batch's statements the run is done with: the writer fills it again for a later batch
    // rather than a new one, whose memory would be fresh pages each time.
    virtual void GiveBack(TInsertBatch&& /*batch*/) noexcept {}
    // Whether the batch sent is still on its way when Start returns.
    virtual bool InFlight() const noexcept { return false; }
    virtual void Commit() = 0;
    // Undoes the block and ends its transaction.
    virtual void Rollback() = 0;
    // Waits for anything still in flight, on the way out of an error. Never throws.
    virtual void Quiesce() noexcept {}
    // Whether the failure ended the block's whole transaction on the server, not just the
    // statement: what the block executed before it is gone, and no replay can bring it back.
    virtual bool TransactionEnded(const db::DatabaseError& error) = 0;
};

// The writer for the path.
std::unique_ptr<ITargetWriter> MakeTargetWriter(WritePath path, WriterContext context);

}  // namespace vorlanex
