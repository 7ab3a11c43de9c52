#include "export/writers/MySqlLoadWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "db/MySqlBulkSession.h"
#include "export/PgCopyText.h"
#include "model/NameCompare.h"
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {

constexpr std::string_view kLoadSavepoint = "vorlanex_load";
constexpr std::string_view kPiecesSavepoint = "vorlanex_pieces";

// LOAD DATA itself was refused (local files disabled, say): the batch goes as one INSERT, and
// the run's later batches too.
class LoadRefusedError : public db::DatabaseError {
public:
    using db::DatabaseError::DatabaseError;
};

// The names of a column list "a, `b c`" without their backquotes.
std::vector<std::string> MySqlColumnNames(std::string_view list) {
    std::vector<std::string> names;
    TSqlLexer lexer(list);
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        if (token.Kind == SqlTokenKind::Name || token.Kind == SqlTokenKind::Word)
            names.push_back(db::UnquoteMySqlName(lexer.Text(token)));
    }
    return names;
}

// Loads a batch's rows; throws DatabaseError, with the savepoint undone, when the server took
// them otherwise than their INSERTs would arrive: fewer rows, or any warning.
void LoadInSavepoint(db::IBulkSession& bulk, const std::string& command, std::string_view rows,
                     size_t count) {
    const std::string savepoint(kLoadSavepoint);
    bulk.Execute("SAVEPOINT " + savepoint);
    const auto undo = [&] {
        bulk.Execute("ROLLBACK TO SAVEPOINT " + savepoint);
        bulk.Execute("RELEASE SAVEPOINT " + savepoint);
    };
    try {
        bulk.Copy(command, rows);
    } catch (const db::DatabaseError& error) {
        if (db::IsConnectionLost(error))
            throw;
        try {
            undo();
        } catch (const db::DatabaseError&) {
            // The savepoint went with the transaction (a deadlock ends it): the load's own
            // error is the one that tells what happened.
        }
        throw LoadRefusedError(error.what(), error.SqlState(), error.NativeCode());
    }
    if (bulk.RowsAffected() == static_cast<std::int64_t>(count) && bulk.WarningCount() == 0) {
        bulk.Execute("RELEASE SAVEPOINT " + savepoint);
        return;
    }
    undo();
    throw db::DatabaseError("the batch did not load as its statements would run");
}

}  // namespace

// How a table's batches go by LOAD DATA LOCAL: the statement and how each column takes a value.
// The rows are served from memory by the bulk session; no file is written.
class TLoadPlan {
public:
    TLoadPlan(std::string head, std::string table, std::string columns, std::string charset,
              std::vector<CopyColumn> kinds)
        : m_head(std::move(head)), m_kinds(std::move(kinds)) {
        m_command = "LOAD DATA LOCAL INFILE '" + std::string(db::kMySqlRowsFile) +
                    "' INTO TABLE " + table + " CHARACTER SET " + charset +
                    " FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
                    "LINES TERMINATED BY '\\n' (" +
                    columns + ")";
    }
    explicit TLoadPlan(std::string head) : m_head(std::move(head)) {}
    TLoadPlan(const TLoadPlan&) = delete;
    TLoadPlan& operator=(const TLoadPlan&) = delete;

    bool Usable() const noexcept { return !m_kinds.empty(); }
    bool Fits(std::string_view head) const noexcept { return head == m_head; }
    // False when a row holds a value that LOAD DATA would not read as its INSERT does.
    bool AppendRow(std::string_view row, std::string& rows) const {
        return AppendCopyRow(row, m_kinds, rows, CopyLiterals::MySql);
    }
    const std::string& Command() const noexcept { return m_command; }

private:
    std::string m_head;
    std::vector<CopyColumn> m_kinds;
    std::string m_command;
};

TMySqlLoadWriter::TMySqlLoadWriter(WriterContext context)
    : TBulkSessionWriter(std::move(context)) {}

TMySqlLoadWriter::~TMySqlLoadWriter() {
    Quiesce();
}

void TMySqlLoadWriter::Quiesce() noexcept {
    if (m_inFlight && m_inFlight->Done.valid())
        m_inFlight->Done.wait();
}

void TMySqlLoadWriter::ExecuteOutside(std::string_view statement, bool header) {
    TMultiRowWriter::ExecuteOutside(statement, header);
    // The bulk session, opened later, reads the script's literals as the driver does.
    if (header)
        RememberSetting(statement);
}

void TMySqlLoadWriter::BeginBlock(std::string_view table) {
    m_takesBatches.reset();
    m_facts.reset();
    m_factsRead = false;
    m_plan.reset();
    if (!OpenSession()) {
        // LOAD DATA LOCAL goes only through a session whose handler serves the program's own
        // rows: over the driver, a server could ask for any file of the user.
        TMultiRowWriter::BeginBlock(table);
        Note("no session of the program's own reaches the server for LOAD DATA; multi-row "
             "INSERTs");
        m_loadRefused = true;
        return;
    }
    m_table = table;
    m_bulk->Execute("START TRANSACTION");
}

void TMySqlLoadWriter::SendTogether(TInsertBatch& batch) {
    if (!m_bulk) {
        TBulkSessionWriter::SendTogether(batch);
        return;
    }
    const std::size_t bound = packetBytes();
    if (batch.Text().size() <= bound) {
        m_bulk->Execute(batch.Text());
        return;
    }
    // Larger than a statement may be: multi-row INSERTs within the bound, all or none of them.
    // The rows go in their order either way, so that each meets the rows before it as in one.
    const std::string savepoint(kPiecesSavepoint);
    m_bulk->Execute("SAVEPOINT " + savepoint);
    try {
        std::string piece;
        for (size_t i = 0; i < batch.Count();) {
            piece.assign(batch.Head());
            for (const size_t first = i;
                 i < batch.Count() && (i == first || piece.size() + 2 + batch.Row(i).size() +
                                                             batch.Tail().size() + 1 <=
                                                         bound);
                 ++i) {
                if (i > first)
                    piece += ", ";
                piece += batch.Row(i);
            }
            (piece += batch.Tail()) += ';';
            m_bulk->Execute(piece);
        }
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error)) {
            try {
                m_bulk->Execute("ROLLBACK TO SAVEPOINT " + savepoint);
                m_bulk->Execute("RELEASE SAVEPOINT " + savepoint);
            } catch (const db::DatabaseError&) {
                // The savepoint went with the transaction (a deadlock ends it).
            }
        }
        throw;
    }
    m_bulk->Execute("RELEASE SAVEPOINT " + savepoint);
}


const db::MySqlTableFacts* TMySqlLoadWriter::factsOf(std::string_view table) {
    if (!m_factsRead || m_factsTable != table) {
        m_factsRead = true;
        // The catalog is read on the connection the load in flight uses.
        Quiesce();
        m_factsTable = table;
        m_facts = db::ReadMySqlTableFacts(m_context.Target, table);
    }
    return m_facts ? &*m_facts : nullptr;
}

bool TMySqlLoadWriter::TakesBatches() {
    if (!m_takesBatches) {
        const db::MySqlTableFacts* facts = factsOf(TrimControl(m_table));
        m_takesBatches = facts && facts->Transactional && facts->Strict;
        if (facts && !*m_takesBatches)
            Note(facts->Transactional
                     ? "the session's SQL mode is not strict: statements one by one"
                     : "the table's engine is not transactional: statements one by one");
    }
    return *m_takesBatches;
}

std::size_t TMySqlLoadWriter::BatchBytes() {
    const std::size_t packet = packetBytes();
    return m_bulk && !m_loadRefused ? TInsertBatch::kMaxBulkBytes : packet;
}

int TMySqlLoadWriter::StepsPerBatch() {
    return m_bulk && !m_loadRefused ? kLoadStepsPerBatch : TBulkSessionWriter::StepsPerBatch();
}

std::size_t TMySqlLoadWriter::packetBytes() {
    if (!m_batchBytes) {
        // A statement larger than max_allowed_packet makes the server drop the connection; a
        // batch stays well below it, the INSERTs' own text and the protocol's room included.
        m_batchBytes = TInsertBatch::kMaxBytes;
        try {
            Quiesce();
            std::unique_ptr<db::IQuery> query = m_context.Target.CreateQuery();
            query->SetSQL("SELECT @@max_allowed_packet");
            query->Open();
            if (!query->Eof()) {
                const auto packet =
                    static_cast<std::size_t>(std::max<std::int64_t>(query->AsInteger(0), 0));
                if (packet > 0)
                    m_batchBytes =
                        std::clamp<std::size_t>(packet / 2, 1024, TInsertBatch::kMaxBytes);
            }
        } catch (const db::DatabaseError& error) {
            if (db::IsConnectionLost(error))
                throw;
        }
    }
    return *m_batchBytes;
}

TLoadPlan& TMySqlLoadWriter::planFor(std::string_view head) {
    if (m_plan && m_plan->Fits(head))
        return *m_plan;
    m_plan = std::make_shared<TLoadPlan>(std::string(head));
    const std::optional<CopyTarget> into = CopyTargetOf(head);
    const db::MySqlTableFacts* facts = into ? factsOf(into->Table) : nullptr;
    if (!facts)
        return *m_plan;
    if (facts->NoBackslashEscapes) {
        Note("the session reads backslashes in literals as themselves; multi-row INSERTs");
        return *m_plan;
    }
    // The file is read in the character set the session reads statements in.
    const std::string& charset = facts->ClientCharset;
    if (charset.empty() ||
        charset.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return *m_plan;
    std::vector<CopyColumn> kinds;
    for (const std::string& name : MySqlColumnNames(into->Columns)) {
        const auto column = std::find_if(facts->Columns.begin(), facts->Columns.end(),
                                         [&](const auto& c) { return SameName(c.first, name); });
        if (column == facts->Columns.end())
            return *m_plan;  // its statements fail one by one, with their own messages
        kinds.push_back(LoadColumnOf(column->second));
    }
    m_plan = std::make_shared<TLoadPlan>(std::string(head), into->Table, into->Columns, charset,
                                         std::move(kinds));
    return *m_plan;
}

void TMySqlLoadWriter::Prepare(TInsertBatch& batch) {
    TMultiRowWriter::Prepare(batch);
    m_readyCommand.reset();
    if (m_loadRefused)
        return;
    // Rows whose key the target holds are kept or updated by the statements' own clause, which
    // LOAD DATA has not: such a batch goes as one multi-row INSERT with it.
    if (!m_ready.Tail().empty())
        return;
    TLoadPlan& plan = planFor(m_ready.Head());
    if (!plan.Usable())
        return;
    std::string rows = std::move(m_rowsSpare);
    rows.clear();
    for (size_t i = 0; i < m_ready.Count(); ++i) {
        if (!plan.AppendRow(m_ready.Row(i), rows)) {
            Note(
                "a batch holds values that LOAD DATA would read otherwise than its INSERTs; "
                "such batches as multi-row INSERTs");
            m_rowsSpare = std::move(rows);
            return;
        }
    }
    m_readyRows = std::move(rows);
    m_readyCommand = plan.Command();
}

void TMySqlLoadWriter::Start() {
    if (!m_readyCommand || m_loadRefused) {
        SendReadyNow();
        return;
    }
    m_inFlight.emplace();
    moveReadyTo(m_inFlight->Statements);
    m_inFlight->Rows = std::move(m_readyRows);
    m_inFlight->Done = std::async(
        std::launch::async,
        [&bulk = *m_bulk, command = std::move(*m_readyCommand), &rows = m_inFlight->Rows,
         count = m_inFlight->Statements.Count()] { LoadInSavepoint(bulk, command, rows, count); });
    m_readyCommand.reset();
    m_readyRows = std::string();
}

std::optional<BatchOutcome> TMySqlLoadWriter::Settle() {
    if (!m_inFlight)
        return TMultiRowWriter::Settle();
    BatchOutcome outcome;
    bool refused = false;
    try {
        m_inFlight->Done.get();
    } catch (const LoadRefusedError& error) {
        outcome.Failure = error;
        refused = true;
    } catch (const db::DatabaseError& error) {
        outcome.Failure = error;
    }
    std::swap(outcome.Statements, m_inFlight->Statements);
    m_rowsSpare = std::move(m_inFlight->Rows);
    m_inFlight.reset();
    // A deadlock that reached the load ended the transaction: the run stops on it.
    if (refused && TransactionEnded(*outcome.Failure))
        return outcome;
    if (refused && !m_context.Cancel.Requested()) {
        m_loadRefused = true;
        Note("LOAD DATA refused by the server (" + std::string(outcome.Failure->what()) +
             "); multi-row INSERTs");
        // The batch readied meanwhile stays ready; this one goes as one INSERT now.
        return SendNow(outcome.Statements);
    }
    return outcome;
}

bool TMySqlLoadWriter::loadAlone(const std::string& statement) {
    const std::optional<InsertParts> parts = SplitInsert(statement);
    if (!parts || !parts->Tail.empty())
        return false;
    TLoadPlan& plan = planFor(parts->Head);
    std::string row;
    if (!plan.Usable() || !plan.AppendRow(parts->Row, row))
        return false;
    try {
        LoadInSavepoint(*m_bulk, plan.Command(), row, 1);
        return true;
    } catch (const LoadRefusedError& error) {
        if (db::IsConnectionLost(error) || m_context.Cancel.Requested() || TransactionEnded(error))
            throw;
        m_loadRefused = true;
        Note("LOAD DATA refused by the server (" + std::string(error.what()) +
             "); multi-row INSERTs");
    } catch (const db::DatabaseError& error) {
        if (db::IsConnectionLost(error) || m_context.Cancel.Requested())
            throw;
    }
    return false;
}

void TMySqlLoadWriter::Execute(std::string_view statement, std::string* whole) {
    if (!m_bulk) {
        TMultiRowWriter::Execute(statement, whole);
        return;
    }
    // MySQL: an INSERT too large to join a batch goes by LOAD DATA alone, where the server's
    // packet bound does not hold the value; where it cannot, it runs as it is.
    if (whole && whole->size() > TInsertBatch::kMaxBytes && !m_loadRefused && TakesBatches() &&
        loadAlone(*whole))
        return;
    m_bulk->Execute(whole ? *whole : std::string(statement));
}

}  // namespace vorlanex
