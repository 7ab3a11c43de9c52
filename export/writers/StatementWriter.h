#pragma once

#include "export/writers/TargetWriter.h"

namespace vorlanex {

// Statements one by one through the target's driver, each table block in the driver's
// transaction; a batch, where a subclass takes them, as one multi-row INSERT.
class TStatementWriter : public ITargetWriter {
public:
    explicit TStatementWriter(WriterContext context);

    void ExecuteOutside(std::string_view statement, bool header) override;
    std::int64_t RowsAffected() const override;
    void BeginBlock(std::string_view table) override;
    bool TakesBatches() override { return false; }
    void Execute(std::string_view statement, std::string* whole) override;
    void Prepare(TInsertBatch& batch) override;
    void Start() override;
    std::optional<BatchOutcome> Settle() override;
    BatchOutcome SendPart(TInsertBatch& part) override { return SendNow(part); }
    void Commit() override;
    void Rollback() override;
    bool TransactionEnded(const db::DatabaseError& error) override;

protected:
    // Sends the batch so that all of its rows arrive or none; throws db::DatabaseError.
    virtual void SendTogether(TInsertBatch& batch);
    // Runs the statement on the driver's connection.
    void RunOnDriver(std::string_view statement, std::string* whole);
    // Tells the run, once per table and reason, that rows go a slower way.
    void Note(std::string_view note);
    // Sends the batch now, taking its statements, and tells how it ended.
    BatchOutcome SendNow(TInsertBatch& batch);
    // Sends the readied batch now and keeps its outcome for Settle.
    void SendReadyNow() { m_outcome = SendNow(m_ready); }

    WriterContext m_context;
    std::unique_ptr<db::IQuery> m_query;
    std::string m_table;
    TInsertBatch m_ready;
    std::optional<BatchOutcome> m_outcome;

private:
    std::vector<std::string> m_notes;
    std::optional<bool> m_rollbackOnTimeout;
};

// Consecutive INSERTs of a block as one multi-row INSERT, where a failed statement leaves
// nothing behind (PostgreSQL, SQLite).
class TMultiRowWriter : public TStatementWriter {
public:
    using TStatementWriter::TStatementWriter;
    bool TakesBatches() override { return true; }
    void GiveBack(TInsertBatch&& batch) noexcept override {
        m_spare = std::move(batch);
        m_spare.Clear();
    }

protected:
    // Puts the batch readied in flight, the batch given back taking its place.
    void moveReadyTo(TInsertBatch& inFlight) noexcept {
        std::swap(inFlight, m_ready);
        std::swap(m_ready, m_spare);
        m_ready.Clear();
    }
    TInsertBatch m_spare;
};

// A multi-row writer whose table blocks run on a bulk session of its own where one opens: at
// the first block, with the settings of the script's header the driver ran before it. Without
// a session it is a multi-row writer over the driver.
class TBulkSessionWriter : public TMultiRowWriter {
public:
    using TMultiRowWriter::TMultiRowWriter;
    void Commit() override;
    void Rollback() override;

protected:
    // The header's settings, for the session opened later.
    void RememberSetting(std::string_view statement) { m_sessionSettings.emplace_back(statement); }
    // Opens the session at the first call; true while there is one.
    bool OpenSession();

    std::unique_ptr<db::IBulkSession> m_bulk;

private:
    bool m_bulkTried = false;
    std::vector<std::string> m_sessionSettings;
};

}  // namespace vorlanex
