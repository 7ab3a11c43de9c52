#include "export/writers/MySqlLoadWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export/PgCopyText.h"
#include "model/NameCompare.h"
#include "model/SqlLexer.h"

namespace vorlanex {

namespace {

constexpr std::string_view kLoadSavepoint = "vorlanex_load";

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
void LoadInSavepoint(db::IConnection& target, db::IQuery& query, const std::string& command,
                     size_t count) {
    const auto run = [&query](const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
    };
    run("SAVEPOINT " + std::string(kLoadSavepoint));
    const auto undo = [&run] {
        run("ROLLBACK TO SAVEPOINT " + std::string(kLoadSavepoint));
        run("RELEASE SAVEPOINT " + std::string(kLoadSavepoint));
    };
    std::int64_t loaded = -1;
    std::int64_t warnings = -1;
    try {
        run(command);
        loaded = query.RowsAffected();
        std::unique_ptr<db::IQuery> check = target.CreateQuery();
        check->SetSQL("SELECT @@warning_count");
        check->Open();
        if (!check->Eof())
            warnings = check->AsInteger(0);
        check->Close();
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
    if (loaded == static_cast<std::int64_t>(count) && warnings == 0) {
        run("RELEASE SAVEPOINT " + std::string(kLoadSavepoint));
        return;
    }
    undo();
    throw db::DatabaseError("the batch did not load as its statements would run");
}

}  // namespace

// A batch of a table as the text LOAD DATA LOCAL INFILE reads from a file of the program's own,
// in a folder that only this user may enter and that the plan removes.
class TLoadPlan {
public:
    TLoadPlan(std::string head, std::string table, std::string columns, std::string charset,
              std::vector<CopyColumn> kinds, std::filesystem::path folder)
        : m_head(std::move(head)),
          m_table(std::move(table)),
          m_columns(std::move(columns)),
          m_charset(std::move(charset)),
          m_kinds(std::move(kinds)),
          m_folder(std::move(folder)),
          m_files{m_folder / "a.txt", m_folder / "b.txt"} {}
    explicit TLoadPlan(std::string head) : m_head(std::move(head)) {}
    TLoadPlan(const TLoadPlan&) = delete;
    TLoadPlan& operator=(const TLoadPlan&) = delete;
    ~TLoadPlan() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    bool Usable() const noexcept { return !m_kinds.empty(); }
    bool Fits(std::string_view head) const noexcept { return head == m_head; }
    // False when a row holds a value that LOAD DATA would not read as its INSERT does.
    bool AppendRow(std::string_view row, std::string& rows) const {
        return AppendCopyRow(row, m_kinds, rows, CopyLiterals::MySql);
    }
    // Writes the rows into the file the batch before did not use (it may still be loading) and
    // gives the LOAD DATA statement that reads it; nothing when the file cannot be written.
    std::optional<std::string> Write(const std::string& rows) {
        const std::filesystem::path& file = m_files[m_next];
        m_next = 1 - m_next;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
        if (!out.flush())
            return std::nullopt;
        return "LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE " + m_table +
               " CHARACTER SET " + m_charset +
               " FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
               "LINES TERMINATED BY '\\n' (" +
               m_columns + ")";
    }

private:
    std::string m_head;
    std::string m_table;
    std::string m_columns;
    std::string m_charset;
    std::vector<CopyColumn> m_kinds;
    std::filesystem::path m_folder;
    std::array<std::filesystem::path, 2> m_files;
    int m_next = 0;
};

TMySqlLoadWriter::TMySqlLoadWriter(WriterContext context) : TMultiRowWriter(std::move(context)) {}

TMySqlLoadWriter::~TMySqlLoadWriter() {
    Quiesce();
}

void TMySqlLoadWriter::Quiesce() noexcept {
    if (m_inFlight && m_inFlight->Done.valid())
        m_inFlight->Done.wait();
}

void TMySqlLoadWriter::BeginBlock(std::string_view table) {
    TMultiRowWriter::BeginBlock(table);
    m_takesBatches.reset();
    m_facts.reset();
    m_factsRead = false;
    m_plan.reset();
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
    std::error_code noTemp;
    std::string pattern =
        (std::filesystem::temp_directory_path(noTemp) / "vorlanex-load-XXXXXX").string();
    if (noTemp || pattern.find_first_of("'\\\"") != std::string::npos ||
        ::mkdtemp(pattern.data()) == nullptr) {
        Note("no folder for LOAD DATA's files could be made; multi-row INSERTs");
        return *m_plan;
    }
    m_plan = std::make_shared<TLoadPlan>(std::string(head), into->Table, into->Columns, charset,
                                         std::move(kinds), pattern);
    return *m_plan;
}

void TMySqlLoadWriter::Prepare(TInsertBatch& batch) {
    TMultiRowWriter::Prepare(batch);
    m_readyCommand.reset();
    if (m_loadRefused)
        return;
    TLoadPlan& plan = planFor(m_ready.Head());
    if (!plan.Usable())
        return;
    std::string rows;
    for (size_t i = 0; i < m_ready.Count(); ++i) {
        if (!plan.AppendRow(m_ready.Row(i), rows)) {
            Note(
                "a batch holds values that LOAD DATA would read otherwise than its INSERTs; "
                "such batches as multi-row INSERTs");
            return;
        }
    }
    m_readyCommand = plan.Write(rows);
}

void TMySqlLoadWriter::Start() {
    if (!m_readyCommand || m_loadRefused) {
        SendReadyNow();
        return;
    }
    if (!m_loadQuery)
        m_loadQuery = m_context.Target.CreateQuery();
    m_inFlight.emplace();
    std::swap(m_inFlight->Statements, m_ready);
    m_inFlight->Plan = m_plan;
    m_inFlight->Done = std::async(
        std::launch::async,
        [this, command = std::move(*m_readyCommand), count = m_inFlight->Statements.Count(),
         &load = *m_loadQuery] { LoadInSavepoint(m_context.Target, load, command, count); });
    m_readyCommand.reset();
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
    if (!parts)
        return false;
    TLoadPlan& plan = planFor(parts->Head);
    std::optional<std::string> command;
    {
        // Held only until it is in the file: the load reads the file.
        std::string row;
        if (plan.Usable() && plan.AppendRow(parts->Row, row))
            command = plan.Write(row);
    }
    if (!command)
        return false;
    try {
        LoadInSavepoint(m_context.Target, *m_query, *command, 1);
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
    // MySQL: an INSERT too large to join a batch goes by LOAD DATA alone, where the server's
    // packet bound does not hold the value; where it cannot, it runs as it is.
    if (whole && whole->size() > TInsertBatch::kMaxBytes && !m_loadRefused && TakesBatches() &&
        loadAlone(*whole))
        return;
    TMultiRowWriter::Execute(statement, whole);
}

}  // namespace vorlanex
