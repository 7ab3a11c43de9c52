/*
 * Runs the script's statements on the target through the driver's query, each table block in one
 * driver transaction, and records how each batch ended. Prepare takes the next batch into m_ready;
 * Start sends it at once through SendNow, which turns a database error into the outcome instead of
 * throwing; Settle then hands that outcome over once. TBulkSessionWriter runs blocks on a session
 * of its own, opened at most once with the remembered header settings, and falls back to the
 * driver's transaction when none opens.
 */
#include "export/writers/StatementWriter.h"

#include <algorithm>
#include <cstdint>

namespace vorlanex {

TStatementWriter::TStatementWriter(WriterContext context)
    : m_context(std::move(context)), m_query(m_context.Target.CreateQuery()) {}

void TStatementWriter::RunOnDriver(std::string_view statement, std::string* whole) {
    if (whole && whole->size() > TInsertBatch::kMaxBytes) {
        // Lent to the query rather than copied, and taken back once the target is done with
        // it, so that the value is not held twice while the target holds its own copies.
        m_query->SetSQL(std::move(*whole));
        // The destructor also runs when ExecSQL throws, so the caller's string gets its text back
        // and the query is emptied on failure too.
        struct TakeBack {
            db::IQuery& query;
            std::string& whole;
            ~TakeBack() {
                whole = query.SQL();
                query.SetSQL(std::string());
            }
        } takeBack{*m_query, *whole};
        m_query->ExecSQL();
        return;
    }
    m_query->SetSQL(std::string(statement));
    m_query->ExecSQL();
}

void TStatementWriter::ExecuteOutside(std::string_view statement, bool /*header*/) {
    RunOnDriver(statement, nullptr);
}

std::int64_t TStatementWriter::RowsAffected() const {
    return m_query->RowsAffected();
}

void TStatementWriter::BeginBlock(std::string_view table) {
    m_table = table;
    m_context.Target.BeginTrans();
}

void TStatementWriter::Execute(std::string_view statement, std::string* whole) {
    RunOnDriver(statement, whole);
}

void TStatementWriter::SendTogether(TInsertBatch& batch) {
    m_query->SetSQL(batch.Text());
    m_query->ExecSQL();
}

void TStatementWriter::Prepare(TInsertBatch& batch) {
    // Swapping keeps both buffers' storage; the caller gets back an empty batch to fill again.
    std::swap(m_ready, batch);
    batch.Clear();
}

BatchOutcome TStatementWriter::SendNow(TInsertBatch& batch) {
    BatchOutcome outcome;
    // The outcome owns the statements, so the caller still has them to report or resend after a
    // failure.
    std::swap(outcome.Statements, batch);
    batch.Clear();
    try {
        SendTogether(outcome.Statements);
    } catch (const db::DatabaseError& error) {
        outcome.Failure = error;
    }
    return outcome;
}

void TStatementWriter::Start() {
    SendReadyNow();
}

std::optional<BatchOutcome> TStatementWriter::Settle() {
    std::optional<BatchOutcome> outcome;
    // Swapping hands the outcome over only once: a second Settle without a new Start returns
    // nullopt.
    std::swap(outcome, m_outcome);
    return outcome;
}

void TStatementWriter::Commit() {
    m_context.Target.CommitTrans();
}

void TStatementWriter::Rollback() {
    m_context.Target.RollbackTrans();
}

bool TStatementWriter::TransactionEnded(const db::DatabaseError& error) {
    if (m_context.Engine != DatabaseEngine::MySQL)
        return false;
    // InnoDB undoes the whole transaction of a deadlock's victim, and of a lock wait that timed
    // out where the server is set to.
    constexpr std::int32_t kDeadlock = 1213;
    constexpr std::int32_t kLockWaitTimeout = 1205;
    if (error.NativeCode() == kDeadlock)
        return true;
    if (error.NativeCode() != kLockWaitTimeout)
        return false;
    // The server setting is asked only once per writer and then cached.
    if (!m_rollbackOnTimeout) {
        try {
            std::unique_ptr<db::IQuery> query = m_context.Target.CreateQuery();
            query->SetSQL("SELECT @@innodb_rollback_on_timeout");
            query->Open();
            // No row counts as the setting being off.
            m_rollbackOnTimeout = !query->Eof() && query->AsInteger(0) != 0;
        } catch (const db::DatabaseError&) {
            // Not known: the safe answer is that the transaction may be gone.
            return true;
        }
    }
    return *m_rollbackOnTimeout;
}

bool TBulkSessionWriter::OpenSession() {
    if (!m_bulkTried) {
        m_bulkTried = true;
        m_bulk = m_context.Target.OpenBulkSession();
        // Once tried, the session is never tried again, even if opening it failed.
        try {
            for (const std::string& setting : m_sessionSettings) {
                if (m_bulk)
                    m_bulk->Execute(setting);
            }
        } catch (const db::DatabaseError&) {
            // A setting that fails drops the session, so the blocks go through the driver, which
            // already ran it.
            m_bulk.reset();
        }
    }
    return m_bulk != nullptr;
}

void TBulkSessionWriter::Commit() {
    if (m_bulk)
        m_bulk->Execute("COMMIT");
    else
        TMultiRowWriter::Commit();
}

void TBulkSessionWriter::Rollback() {
    if (m_bulk)
        m_bulk->Execute("ROLLBACK");
    else
        TMultiRowWriter::Rollback();
}

void TStatementWriter::Note(std::string_view note) {
    // The table is part of the key, so the same note for another table is still passed on.
    std::string key = m_table + '\n' + std::string(note);
    if (std::find(m_notes.begin(), m_notes.end(), key) != m_notes.end())
        return;
    m_notes.push_back(std::move(key));
    if (m_context.Note)
        m_context.Note(m_table, note);
}

}  // namespace vorlanex
