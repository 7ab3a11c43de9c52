#include "export/writers/PgCopyWriter.h"

#include "model/NameCompare.h"

namespace vorlanex {

namespace {

constexpr std::string_view kStatementSavepoint = "vorlanex_statement";
constexpr std::string_view kBatchSavepoint = "vorlanex_batch";
constexpr std::string_view kProbeSavepoint = "vorlanex_probe";
constexpr std::string_view kQueryCanceled = "57014";

bool StartsWithSet(std::string_view statement) noexcept {
    const std::string_view text = TrimControl(statement);
    return text.size() > 4 && SameName(text.substr(0, 4), "SET ");
}

// Undoes what failed after the savepoint, so that the block's transaction goes on. A cancel
// that reaches the rollback itself is answered by trying again.
void RollBackTo(db::IBulkSession& bulk, std::string_view savepoint) {
    const std::string sql = "ROLLBACK TO SAVEPOINT " + std::string(savepoint) +
                            "; RELEASE SAVEPOINT " + std::string(savepoint);
    for (int attempt = 1;; ++attempt) {
        try {
            bulk.Execute(sql);
            return;
        } catch (const db::DatabaseError& error) {
            if (error.SqlState() != kQueryCanceled || attempt == 3)
                throw;
        }
    }
}

// Runs the steps so that a failure leaves nothing of them behind.
template <typename Steps>
void InSavepoint(db::IBulkSession& bulk, std::string_view savepoint, Steps steps) {
    try {
        steps();
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error))
            RollBackTo(bulk, savepoint);
        throw;
    }
}

// Copies the rows in a savepoint of the block's transaction: all of them arrive or none.
void CopyInSavepoint(db::IBulkSession& bulk, const std::string& command, std::string_view rows) {
    const std::string name(kBatchSavepoint);
    InSavepoint(bulk, kBatchSavepoint, [&] {
        bulk.Copy("SAVEPOINT " + name + ";\n" + command, rows);
        bulk.Execute("RELEASE SAVEPOINT " + name);
    });
}

TCopyPlan PlanCopy(db::IBulkSession& bulk, std::string_view head, bool binaryForm) {
    const std::optional<CopyTarget> target = CopyTargetOf(head);
    if (!target)
        return TCopyPlan(std::string(head), {}, {}, {});
    std::vector<std::uint32_t> types;
    bulk.Execute("SAVEPOINT " + std::string(kProbeSavepoint));
    try {
        types =
            bulk.ColumnTypes("SELECT " + target->Columns + " FROM " + target->Table + " LIMIT 0");
        bulk.Execute("RELEASE SAVEPOINT " + std::string(kProbeSavepoint));
    } catch (const db::DatabaseError& error) {
        if (db::IsConnectionLost(error))
            throw;
        // A missing table or column: its statements fail one by one, with their own messages.
        RollBackTo(bulk, kProbeSavepoint);
        return TCopyPlan(std::string(head), {}, {}, {});
    }
    std::vector<CopyColumn> columns;
    std::vector<BinaryColumn> binary;
    // A server built before PostgreSQL 10 may keep timestamps as floating point seconds.
    const bool integerTimes = bulk.ServerSetting("integer_datetimes") == "on";
    for (const std::uint32_t type : types) {
        columns.push_back(CopyColumnOf(type));
        const BinaryColumn kind = BinaryColumnOf(type);
        binary.push_back(kind == BinaryColumn::Timestamp && !integerTimes ? BinaryColumn::None
                                                                          : kind);
    }
    if (!binaryForm || std::ranges::find(binary, BinaryColumn::None) != binary.end())
        binary.clear();
    return TCopyPlan(std::string(head),
                     "COPY " + target->Table + "(" + target->Columns + ") FROM STDIN",
                     std::move(columns), std::move(binary));
}

}  // namespace

CopyForm TCopyPlan::AppendRows(const TInsertBatch& batch, std::string& rows) {
    const size_t start = rows.size();
    if (!m_binary.empty() && !m_textOnly) {
        AppendBinaryHeader(rows);
        size_t i = 0;
        while (i < batch.Count() && AppendBinaryRow(batch.Row(i), m_binary, rows))
            ++i;
        if (i == batch.Count()) {
            AppendBinaryTrailer(rows);
            return CopyForm::Binary;
        }
        rows.resize(start);
        m_textOnly = true;
    }
    for (size_t i = 0; i < batch.Count(); ++i) {
        if (!AppendCopyRow(batch.Row(i), m_columns, rows)) {
            rows.resize(start);
            return CopyForm::None;
        }
    }
    return CopyForm::Text;
}

void TPgCopyWriter::ExecuteOutside(std::string_view statement, bool header) {
    TMultiRowWriter::ExecuteOutside(statement, header);
    // The bulk session, opened later, reads the script's literals and dates as the driver does.
    if (header && StartsWithSet(statement))
        RememberSetting(statement);
}

void TPgCopyWriter::BeginBlock(std::string_view table) {
    m_table = table;
    m_plan.reset();
    m_stageHead.clear();
    if (!OpenSession()) {
        Note("no COPY session could be opened for the target; multi-row INSERTs");
        TMultiRowWriter::BeginBlock(table);
        return;
    }
    m_bulk->Execute("BEGIN");
}

void TPgCopyWriter::Execute(std::string_view statement, std::string* whole) {
    if (!m_bulk) {
        TMultiRowWriter::Execute(statement, whole);
        return;
    }
    const std::string name(kStatementSavepoint);
    if (whole && whole->size() > TInsertBatch::kMaxBytes) {
        // Too large to be copied into a command text of its own: the savepoint is set and
        // released by commands of their own.
        m_bulk->Execute("SAVEPOINT " + name);
        InSavepoint(*m_bulk, kStatementSavepoint, [&] {
            m_bulk->Execute(*whole);
            m_bulk->Execute("RELEASE SAVEPOINT " + name);
        });
        return;
    }
    // A statement the file ends in may lack its ";"; the savepoint's release must not run on
    // into it.
    std::string text(statement);
    if (!TrimControl(text).ends_with(';'))
        text += ';';
    InSavepoint(*m_bulk, kStatementSavepoint, [&] {
        m_bulk->Execute("SAVEPOINT " + name + ";\n" + text + "\nRELEASE SAVEPOINT " + name);
    });
}

void TPgCopyWriter::SendTogether(TInsertBatch& batch) {
    if (!m_bulk) {
        TMultiRowWriter::SendTogether(batch);
        return;
    }
    const std::string name(kBatchSavepoint);
    if (!m_plan || !m_plan->Fits(batch.Head()))
        m_plan = PlanCopy(*m_bulk, batch.Head(), m_context.BinaryCopy);
    if (!batch.Tail().empty()) {
        sendThroughStage(batch);
        return;
    }
    std::string rows;
    if (const CopyForm form = m_plan->Usable() ? m_plan->AppendRows(batch, rows) : CopyForm::None;
        form != CopyForm::None) {
        CopyInSavepoint(*m_bulk, m_plan->Command(form), rows);
        return;
    }
    Note(m_plan->Usable() ? "a batch holds values that COPY would read otherwise than its "
                            "INSERTs; such batches as multi-row INSERTs"
                          : "the target's columns could not be read for COPY; multi-row INSERTs");
    InSavepoint(*m_bulk, kBatchSavepoint, [&] {
        m_bulk->Execute("SAVEPOINT " + name + ";\n" + batch.Text() + "\nRELEASE SAVEPOINT " + name);
    });
}

std::size_t TPgCopyWriter::BatchBytes() {
    return m_bulk ? TInsertBatch::kMaxBulkBytes : TBulkSessionWriter::BatchBytes();
}

int TPgCopyWriter::StepsPerBatch() {
    return m_bulk ? kBulkStepsPerBatch : TBulkSessionWriter::StepsPerBatch();
}

TPgCopyWriter::~TPgCopyWriter() {
    Quiesce();
}

void TPgCopyWriter::Quiesce() noexcept {
    if (m_inFlight && m_inFlight->Done.valid())
        m_inFlight->Done.wait();
}

void TPgCopyWriter::Prepare(TInsertBatch& batch) {
    TMultiRowWriter::Prepare(batch);
    m_readyRows.reset();
    // A batch with a conflict clause goes through the staging table, in step.
    if (!m_bulk || !m_ready.Tail().empty())
        return;
    // The first batch of a head goes in step, reading the target's columns on the way, so
    // that a failure there is the batch's.
    if (!m_plan || !m_plan->Fits(m_ready.Head()))
        return;
    std::string rows = std::move(m_rowsSpare);
    rows.clear();
    m_readyForm = m_plan->Usable() ? m_plan->AppendRows(m_ready, rows) : CopyForm::None;
    if (m_readyForm != CopyForm::None)
        m_readyRows = std::move(rows);
    else
        m_rowsSpare = std::move(rows);
}

void TPgCopyWriter::Start() {
    if (!m_readyRows) {
        // Any other batch goes now, as SendTogether sends it, with its note.
        SendReadyNow();
        return;
    }
    m_inFlight.emplace();
    moveReadyTo(m_inFlight->Statements);
    m_inFlight->Rows = std::move(*m_readyRows);
    m_inFlight->Done = std::async(
        std::launch::async, [&bulk = *m_bulk, command = m_plan->Command(m_readyForm),
                             &rows = m_inFlight->Rows] { CopyInSavepoint(bulk, command, rows); });
    m_readyRows.reset();
}

std::optional<BatchOutcome> TPgCopyWriter::Settle() {
    if (!m_inFlight)
        return TMultiRowWriter::Settle();
    BatchOutcome outcome;
    try {
        m_inFlight->Done.get();
    } catch (const db::DatabaseError& error) {
        outcome.Failure = error;
    }
    std::swap(outcome.Statements, m_inFlight->Statements);
    m_rowsSpare = std::move(m_inFlight->Rows);
    m_inFlight.reset();
    return outcome;
}

// Rows whose key the target holds are kept or updated by the statements' own clause, which COPY
// has not: the batch goes by COPY into a temporary table of the session shaped like the
// target's columns, and from there by one INSERT ... SELECT with the clause. Where COPY would
// read a value otherwise, the batch goes as one multi-row INSERT with the clause.
void TPgCopyWriter::sendThroughStage(TInsertBatch& batch) {
    const std::string name(kBatchSavepoint);
    const std::optional<CopyTarget> into = CopyTargetOf(batch.Head());
    std::string rows;
    const CopyForm form =
        into && m_plan->Usable() ? m_plan->AppendRows(batch, rows) : CopyForm::None;
    if (form != CopyForm::None) {
        const std::string stage = "pg_temp.vorlanex_stage";
        if (m_stageHead != batch.Head()) {
            // Made again for each head, inside the block's transaction, so that a failure of
            // the block takes it along.
            InSavepoint(*m_bulk, kBatchSavepoint, [&] {
                m_bulk->Execute("SAVEPOINT " + name + ";\nDROP TABLE IF EXISTS " + stage +
                                ";\nCREATE TEMPORARY TABLE vorlanex_stage AS SELECT " +
                                into->Columns + " FROM " + into->Table +
                                " LIMIT 0;\nRELEASE SAVEPOINT " + name);
            });
            m_stageHead = batch.Head();
        }
        InSavepoint(*m_bulk, kBatchSavepoint, [&] {
            m_bulk->Copy("SAVEPOINT " + name + ";\nTRUNCATE " + stage + ";\nCOPY " + stage + "(" +
                             into->Columns + ") FROM STDIN" + std::string(TCopyPlan::Options(form)),
                         rows);
            m_bulk->Execute("INSERT INTO " + into->Table + "(" + into->Columns + ") SELECT " +
                            into->Columns + " FROM " + stage + std::string(batch.Tail()) +
                            ";\nRELEASE SAVEPOINT " + name);
        });
        return;
    }
    InSavepoint(*m_bulk, kBatchSavepoint, [&] {
        m_bulk->Execute("SAVEPOINT " + name + ";\n" + batch.Text() + "\nRELEASE SAVEPOINT " + name);
    });
}


}  // namespace vorlanex
