#include "export/ScriptExecutor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>

#include "export/PgCopyText.h"
#include "export/ScriptFile.h"
#include "export/SqlText.h"
#include "model/NameCompare.h"

namespace vorlanex {

namespace {
constexpr std::string_view kTableMarker = "-- Table:";
constexpr std::string_view kDeleteMarker = "-- Delete Records";
constexpr const char* kFunctionName = "ExecuteScript";
constexpr int kRefreshEvery = 75;
constexpr int kStepsPerBatch = 100;
constexpr std::string_view kInsertStart = "INSERT INTO ";
constexpr std::string_view kValuesStart = " VALUES (";
constexpr std::string_view kNulInText =
    "invalid byte sequence for encoding \"UTF8\": 0x00: the target's text cannot hold a NUL "
    "byte, and the statement was not sent";
constexpr std::string_view kNotUtf8 =
    "invalid byte sequence for encoding \"UTF8\": the statement holds bytes that are not UTF-8 "
    "text, and was not sent";

// Where the quotes of a statement's first line start to count. Only the values of an INSERT
// hold literals that can spread over lines; names are written without escaping, so an
// apostrophe in a table or column name must not open a literal. npos: the statement has no
// such literals and ends at the first line that holds a ";".
size_t LiteralsStart(std::string_view firstLine) noexcept {
    if (firstLine.substr(0, kInsertStart.size()) != kInsertStart)
        return std::string_view::npos;
    return firstLine.find(kValuesStart);
}
}  // namespace

std::string DeleteStatementTableLabel(std::string_view statement) {
    const size_t where = statement.find(" WHERE ");
    if (where != std::string_view::npos) {
        constexpr size_t kStart = 12;  // just after "DELETE FROM "
        if (where <= kStart)
            return {};
        return std::string(statement.substr(kStart, where - kStart));
    }
    const size_t from = statement.find(" FROM ");
    if (from == std::string_view::npos || statement.empty())
        return {};
    const size_t begin = from + 6;
    const size_t end = statement.size() - 1;
    return begin < end ? std::string(statement.substr(begin, end - begin)) : std::string();
}

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // No overlong forms, no UTF-16 surrogates.
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

bool HoldsNulEscape(std::string_view statement) noexcept {
    for (size_t i = 0; i < statement.size(); ++i) {
        if (statement[i] != '\'')
            continue;
        const bool escapes = i > 0 && (statement[i - 1] == 'E' || statement[i - 1] == 'e');
        // Walk the literal to its closing quote; a doubled quote stays inside.
        for (++i; i < statement.size(); ++i) {
            if (statement[i] == '\'') {
                if (i + 1 < statement.size() && statement[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                break;
            }
            if (escapes && statement[i] == '\\') {
                if (statement.substr(i + 1, 3) == "000")
                    return true;
                ++i;  // the escaped character
            }
        }
    }
    return false;
}

std::optional<InsertParts> SplitInsert(std::string_view statement) noexcept {
    const size_t values = LiteralsStart(statement);
    if (values == std::string_view::npos)
        return std::nullopt;
    const size_t rowStart = values + kValuesStart.size() - 1;
    char quote = 0;
    int depth = 0;
    for (size_t i = rowStart; i < statement.size(); ++i) {
        const char c = statement[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
            case '\'':
            case '"':
            case '`':
                quote = c;
                break;
            case '(':
                ++depth;
                break;
            case ')':
                if (--depth == 0) {
                    if (statement.substr(i + 1) != ";")
                        return std::nullopt;
                    return InsertParts{statement.substr(0, rowStart),
                                       statement.substr(rowStart, i + 1 - rowStart)};
                }
                break;
            case ';':
                return std::nullopt;
            case 's':
            case 'S':
                if (i > 0 && (std::isalnum(static_cast<unsigned char>(statement[i - 1])) ||
                              statement[i - 1] == '_'))
                    break;
                if (SameName(statement.substr(i, 6), "SELECT"))
                    return std::nullopt;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

namespace {

// How many of the `span` statements up to the next batch end a batch takes when its bound in
// bytes would not hold them all: an even share, whole steps of the count. A short batch behind
// a long one would leave the server waiting while the next is gathered.
int EvenShare(const TInsertBatch& batch, int span) {
    const double perStatement =
        batch.Fill() / static_cast<double>(std::max<size_t>(batch.Count(), 1));
    const int batches = static_cast<int>(std::ceil(perStatement * span));
    if (batches <= 1)
        return span;
    const int steps = (span / kRefreshEvery + batches - 1) / batches;
    return std::max(steps, 1) * kRefreshEvery;
}

}  // namespace

bool TInsertBatch::Add(std::string_view statement, const InsertParts& parts) {
    if (!m_ends.empty()) {
        if (m_text.size() + 2 + parts.Row.size() > kMaxBytes ||
            m_statements.size() + statement.size() > kMaxStatementBytes ||
            std::string_view(m_text).substr(0, m_headSize) != parts.Head)
            return false;
        if (m_text.back() == ';')
            m_text.pop_back();
        m_text += ", ";
    } else {
        m_text.assign(parts.Head);
        m_headSize = parts.Head.size();
    }
    m_text += parts.Row;
    m_rowEnds.push_back(m_text.size());
    m_statements += statement;
    m_ends.push_back(m_statements.size());
    return true;
}

std::string_view TInsertBatch::Row(std::size_t index) const noexcept {
    // Rows follow the head, each after the ", " that joins it to the one before.
    const size_t begin = index == 0 ? m_headSize : m_rowEnds[index - 1] + 2;
    return std::string_view(m_text).substr(begin, m_rowEnds[index] - begin);
}

std::string_view TInsertBatch::Statement(std::size_t index) const noexcept {
    const size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::string_view(m_statements).substr(begin, m_ends[index] - begin);
}

const std::string& TInsertBatch::Text() {
    if (m_text.empty() || m_text.back() != ';')
        m_text += ';';
    return m_text;
}

void TInsertBatch::Clear() noexcept {
    m_statements.clear();
    m_ends.clear();
    m_text.clear();
    m_rowEnds.clear();
    m_headSize = 0;
}

bool TStatementAssembler::AddLine(std::string& line, std::string_view lineEnd) {
    const size_t before = m_statement.size();
    if (m_statement.empty())
        m_statement.swap(line);
    else
        m_statement += line;
    line.clear();
    std::string_view scanned = std::string_view(m_statement).substr(before);
    if (before == 0) {
        const size_t start = LiteralsStart(scanned);
        m_scanLiterals = start != std::string_view::npos;
        scanned.remove_prefix(m_scanLiterals ? start : 0);
    }
    if (m_scanLiterals ? m_scanner.Feed(scanned) : scanned.find(';') != std::string_view::npos)
        m_terminated = true;
    if (m_terminated && !m_scanner.InsideLiteral())
        return true;
    // The statement goes on in the next line; keep the line break it holds.
    m_statement += lineEnd;
    return false;
}

void TStatementAssembler::Clear() noexcept {
    m_statement.clear();
    m_terminated = false;
    m_scanner.Reset();
}

bool TStatementScanner::Feed(std::string_view text) noexcept {
    bool terminated = false;
    for (char c : text) {
        if (m_quote) {
            // A doubled quote inside a literal toggles twice and so stays inside.
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            m_quote = c;
        } else if (c == ';') {
            terminated = true;
        }
    }
    return terminated;
}

namespace {

// Whether MySQL or MariaDB rolls back a failed INSERT into the table whole: a table of a
// transactional engine, in a strict SQL mode. Any doubt, a name the query could not hold
// safely among them, says no.
bool MySqlTableTakesBatches(db::IConnection& target, std::string_view table) {
    if (table.empty() || table.find_first_of("'\\") != std::string_view::npos)
        return false;
    try {
        std::unique_ptr<db::IQuery> query = target.CreateQuery();
        query->SetSQL(
            "SELECT e.TRANSACTIONS, @@SESSION.sql_mode FROM information_schema.TABLES t "
            "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
            "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = '" +
            std::string(table) + "'");
        query->Open();
        if (query->Eof() || query->IsNull(0) || query->IsNull(1))
            return false;
        const bool transactional = SameName(TrimControl(query->AsText(0)), "YES");
        const bool strict = query->AsText(1).find("STRICT_") != std::string_view::npos;
        query->Close();
        return transactional && strict;
    } catch (const db::DatabaseError&) {
        return false;
    }
}

}  // namespace

namespace {

constexpr std::string_view kStatementSavepoint = "vorlanex_statement";
constexpr std::string_view kBatchSavepoint = "vorlanex_batch";
constexpr std::string_view kProbeSavepoint = "vorlanex_probe";
constexpr std::string_view kQueryCanceled = "57014";

// "BEGIN;" and "COMMIT;", which script files written for a client hold around each table.
bool IsTransactionLine(std::string_view statement) noexcept {
    const std::string_view text = TrimControl(statement);
    return SameName(text, "BEGIN;") || SameName(text, "COMMIT;");
}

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

// Runs the SQL text so that a failure leaves nothing of it behind, as the ODBC driver does for
// each statement inside a transaction.
void RunInSavepoint(db::IBulkSession& bulk, std::string_view savepoint, const std::string& sql) {
    const std::string name(savepoint);
    try {
        bulk.Execute("SAVEPOINT " + name + ";\n" + sql + "\nRELEASE SAVEPOINT " + name);
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error))
            RollBackTo(bulk, savepoint);
        throw;
    }
}

// The same for a statement too large to be copied into a command text of its own: the savepoint
// is set and released by commands of their own.
void RunAloneInSavepoint(db::IBulkSession& bulk, std::string_view savepoint,
                         const std::string& sql) {
    const std::string name(savepoint);
    bulk.Execute("SAVEPOINT " + name);
    try {
        bulk.Execute(sql);
        bulk.Execute("RELEASE SAVEPOINT " + name);
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error))
            RollBackTo(bulk, savepoint);
        throw;
    }
}

void CopyInSavepoint(db::IBulkSession& bulk, const std::string& command, std::string_view rows) {
    const std::string name(kBatchSavepoint);
    try {
        bulk.Copy("SAVEPOINT " + name + ";\n" + command, rows);
        bulk.Execute("RELEASE SAVEPOINT " + name);
    } catch (const db::DatabaseError& error) {
        if (!db::IsConnectionLost(error))
            RollBackTo(bulk, kBatchSavepoint);
        throw;
    }
}

// How the batches of one table block go by COPY: the command and how each column takes a
// value. Unusable when the target's columns could not be read; the batches then go as
// multi-row INSERTs.
class TCopyPlan {
public:
    TCopyPlan() = default;
    TCopyPlan(std::string head, std::string command, std::vector<CopyColumn> columns)
        : m_head(std::move(head)), m_command(std::move(command)), m_columns(std::move(columns)) {}

    // The INSERT head the plan was made for: a batch of another head needs a plan of its own.
    bool Fits(std::string_view head) const noexcept { return head == m_head; }
    bool Usable() const noexcept { return !m_columns.empty(); }
    const std::string& Command() const noexcept { return m_command; }
    // False when a row holds a value that COPY would not take exactly as its INSERT.
    bool AppendRows(const TInsertBatch& batch, std::string& rows) const {
        for (size_t i = 0; i < batch.Count(); ++i) {
            if (!AppendCopyRow(batch.Row(i), m_columns, rows))
                return false;
        }
        return true;
    }

private:
    std::string m_head;
    std::string m_command;
    std::vector<CopyColumn> m_columns;
};

TCopyPlan PlanCopy(db::IBulkSession& bulk, std::string_view head) {
    const std::optional<CopyTarget> target = CopyTargetOf(head);
    if (!target)
        return TCopyPlan(std::string(head), {}, {});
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
        return TCopyPlan(std::string(head), {}, {});
    }
    std::vector<CopyColumn> columns;
    for (const std::uint32_t type : types)
        columns.push_back(CopyColumnOf(type));
    return TCopyPlan(std::string(head),
                     "COPY " + target->Table + "(" + target->Columns + ") FROM STDIN",
                     std::move(columns));
}

// MySQL: a batch of a table that takes batches, as the text LOAD DATA LOCAL INFILE reads from a
// file of the program's own. With LOCAL the server turns errors into warnings and skips rows with
// a repeated key, so the load runs in a savepoint and stands only when it brought every row
// without a single warning.
class TLoadPlan {
public:
    TLoadPlan() = default;
    // folder: a folder of the plan's own, which it removes.
    TLoadPlan(std::string head, std::string table, std::string columns, std::string charset,
              std::vector<CopyColumn> kinds, std::filesystem::path folder)
        : m_head(std::move(head)),
          m_table(std::move(table)),
          m_columns(std::move(columns)),
          m_charset(std::move(charset)),
          m_kinds(std::move(kinds)),
          m_folder(std::move(folder)),
          m_files{m_folder / "a.txt", m_folder / "b.txt"} {}
    TLoadPlan(TLoadPlan&& other) noexcept { *this = std::move(other); }
    TLoadPlan& operator=(TLoadPlan&& other) noexcept {
        std::swap(m_head, other.m_head);
        std::swap(m_table, other.m_table);
        std::swap(m_columns, other.m_columns);
        std::swap(m_charset, other.m_charset);
        std::swap(m_kinds, other.m_kinds);
        std::swap(m_folder, other.m_folder);
        std::swap(m_files, other.m_files);
        return *this;
    }
    ~TLoadPlan() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    bool Usable() const noexcept { return !m_kinds.empty(); }
    // The INSERT head the plan was made for: a batch of another head needs a plan of its own.
    bool Fits(std::string_view head) const noexcept { return head == m_head; }
    // False when a row holds a value that LOAD DATA would not read as its INSERT does.
    bool AppendRows(const TInsertBatch& batch, std::string& rows) const {
        for (size_t i = 0; i < batch.Count(); ++i) {
            if (!AppendCopyRow(batch.Row(i), m_kinds, rows, CopyLiterals::MySql))
                return false;
        }
        return true;
    }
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

// LOAD DATA itself was refused (local files disabled, say): the batch goes as one INSERT, and
// the run's later batches too.
class LoadRefusedError : public db::DatabaseError {
public:
    using db::DatabaseError::DatabaseError;
};

// Loads a batch's rows; throws DatabaseError, with the savepoint undone, when the server took
// them otherwise than their INSERTs would arrive: fewer rows, or any warning.
void LoadInSavepoint(db::IConnection& target, db::IQuery& query, const std::string& command,
                     size_t count) {
    static constexpr std::string_view kLoadSavepoint = "vorlanex_load";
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
        undo();
        throw LoadRefusedError(error.what(), error.SqlState(), error.NativeCode());
    }
    if (loaded == static_cast<std::int64_t>(count) && warnings == 0) {
        run("RELEASE SAVEPOINT " + std::string(kLoadSavepoint));
        return;
    }
    undo();
    throw db::DatabaseError("the batch did not load as its statements would run");
}

// The names of a column list "a, `b c`" without their backticks.
std::vector<std::string> MySqlColumnNames(std::string_view list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view name = TrimControl(list.substr(start, end - start));
        if (name.size() >= 2 && name.front() == '`' && name.back() == '`')
            name = name.substr(1, name.size() - 2);
        names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

// The plan for a block's batches, from the target's catalog; unusable where any doubt remains:
// a name the queries could not hold safely, a column the catalog does not list, a session that
// reads backslashes in literals otherwise, a temporary folder whose name LOAD DATA could not take.
TLoadPlan PlanLoad(db::IConnection& target, std::string_view head) {
    const auto unusable = [&head] { return TLoadPlan(std::string(head), {}, {}, {}, {}, {}); };
    const std::optional<CopyTarget> into = CopyTargetOf(head);
    if (!into)
        return unusable();
    std::string_view table = into->Table;
    if (table.size() >= 2 && table.front() == '`' && table.back() == '`')
        table = table.substr(1, table.size() - 2);
    const std::vector<std::string> names = MySqlColumnNames(into->Columns);
    const auto unsafe = [](std::string_view text) {
        return text.empty() || text.find_first_of("'\\`\"") != std::string_view::npos;
    };
    if (unsafe(table) || std::any_of(names.begin(), names.end(), unsafe))
        return unusable();
    std::vector<CopyColumn> columns(names.size(), CopyColumn::Other);
    std::vector<bool> found(names.size(), false);
    std::string charset;
    try {
        std::unique_ptr<db::IQuery> query = target.CreateQuery();
        query->SetSQL(
            "SELECT COLUMN_NAME, DATA_TYPE, @@SESSION.sql_mode, "
            "@@SESSION.character_set_client FROM information_schema.COLUMNS WHERE "
            "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
            std::string(table) + "'");
        query->Open();
        for (; !query->Eof(); query->Next()) {
            if (ContainsText(query->AsText(2), "NO_BACKSLASH_ESCAPES"))
                return unusable();
            // The file is read in the character set the session reads statements in.
            charset = query->AsText(3);
            if (charset.empty() ||
                charset.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") !=
                    std::string::npos)
                return unusable();
            for (size_t i = 0; i < names.size(); ++i) {
                if (SameName(names[i], query->AsText(0))) {
                    columns[i] = LoadColumnOf(query->AsText(1));
                    found[i] = true;
                }
            }
        }
    } catch (const db::DatabaseError& error) {
        if (db::IsConnectionLost(error))
            throw;
        return unusable();
    }
    if (std::find(found.begin(), found.end(), false) != found.end())
        return unusable();
    // The rows wait in a folder that only this user may enter.
    std::error_code noTemp;
    std::string pattern =
        (std::filesystem::temp_directory_path(noTemp) / "vorlanex-load-XXXXXX").string();
    if (noTemp || pattern.find_first_of("'\\\"") != std::string::npos ||
        ::mkdtemp(pattern.data()) == nullptr)
        return unusable();
    return TLoadPlan(std::string(head), into->Table, into->Columns, charset, std::move(columns),
                     pattern);
}

}  // namespace

int TScriptExecutor::ExecuteScript(const std::filesystem::path& scriptFile, int& failedCount) {
    std::unique_ptr<db::IQuery> query = m_target.CreateQuery();
    const auto fileSize = static_cast<std::int64_t>(FileSizeOf(scriptFile));
    m_status.ResetProgress(fileSize);
    TTextFileReader reader(scriptFile);

    TStatementAssembler assembler;
    std::string& pending = assembler.Statement();
    TInsertBatch batch;
    std::string currentTable;
    bool deleting = false;
    bool inTransaction = false;
    // Whether this table block's INSERTs may be sent together; decided at its first INSERT.
    std::optional<bool> blockTakesBatches;
    int statementCount = 0;
    bool atEnd = false;
    // Before the script's first section: its header and date setting.
    bool inHeader = true;

    // PostgreSQL: the table blocks run on a session of their own that loads batches with COPY;
    // opened at the first block, with the settings the script made before it.
    std::unique_ptr<db::IBulkSession> bulk;
    bool bulkTried = false;
    std::vector<std::string> sessionSettings;
    std::optional<TCopyPlan> copyPlan;
    // MySQL: the block's LOAD DATA, planned at its first batch. While the server loads one
    // batch, the next is read from the script and made ready: the load in flight has the
    // connection to itself until it is settled.
    std::optional<TLoadPlan> loadPlan;
    std::unique_ptr<db::IQuery> loadQuery;
    struct InFlight {
        std::future<void> Done;
        TInsertBatch Statements;
    };
    std::optional<InFlight> inFlight;
    // Waits for the load in flight on every way out, before what it uses goes.
    struct JoinInFlight {
        std::optional<InFlight>& load;
        ~JoinInFlight() {
            if (load && load->Done.valid())
                load->Done.wait();
        }
    } joinInFlight{inFlight};

    // Adds the block that ends to the summary.
    int failedAtBlockStart = 0;
    auto blockStart = std::chrono::steady_clock::now();
    auto beginBlock = [&] {
        if (m_options.UseBulkSession && !bulkTried) {
            bulkTried = true;
            bulk = m_target.OpenBulkSession();
            try {
                for (const std::string& setting : sessionSettings) {
                    if (bulk)
                        bulk->Execute(setting);
                }
            } catch (const db::DatabaseError&) {
                bulk.reset();
            }
        }
        copyPlan.reset();
        loadPlan.reset();
        failedAtBlockStart = failedCount;
        blockStart = std::chrono::steady_clock::now();
        if (bulk)
            bulk->Execute("BEGIN");
        else
            m_target.BeginTrans();
    };
    auto recordBlock = [&] {
        if (!m_summary || deleting || currentTable.empty())
            return;
        TableSummary& table = m_summary->For(std::string(TrimControl(currentTable)));
        table.Statements = table.Statements.value_or(0) + statementCount;
        table.Failed = table.Failed.value_or(0) + (failedCount - failedAtBlockStart);
        table.Seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - blockStart).count();
    };
    auto commitBlock = [&] {
        recordBlock();
        if (bulk)
            bulk->Execute("COMMIT");
        else
            m_target.CommitTrans();
    };
    // whole: the statement as a string of its own, when there is one to send without a copy.
    auto runStatement = [&](std::string_view statement, std::string* whole) {
        const bool large = whole && whole->size() > TInsertBatch::kMaxBytes;
        if (bulk && inTransaction && !deleting) {
            if (large) {
                RunAloneInSavepoint(*bulk, kStatementSavepoint, *whole);
            } else {
                // A statement the file ends in may lack its ";"; the savepoint's release must
                // not run on into it.
                std::string text(statement);
                if (TrimControl(text).ends_with(';'))
                    RunInSavepoint(*bulk, kStatementSavepoint, text);
                else
                    RunInSavepoint(*bulk, kStatementSavepoint, text + ";");
            }
            return;
        }
        if (large) {
            // Lent to the query rather than copied, and taken back once the target is done with
            // it, so that the value is not held twice while the target holds its own copies.
            query->SetSQL(std::move(*whole));
            struct TakeBack {
                db::IQuery& query;
                std::string& whole;
                ~TakeBack() {
                    whole = query.SQL();
                    query.SetSQL(std::string());
                }
            } takeBack{*query, *whole};
            query->ExecSQL();
            return;
        }
        query->SetSQL(std::string(statement));
        query->ExecSQL();
        if (currentTable.empty() && !deleting && StartsWithSet(statement))
            sessionSettings.emplace_back(statement);
    };
    auto runBatch = [&](TInsertBatch& batch) {
        if (bulk) {
            if (!copyPlan || !copyPlan->Fits(batch.Head()))
                copyPlan = PlanCopy(*bulk, batch.Head());
            std::string rows;
            if (copyPlan->Usable() && copyPlan->AppendRows(batch, rows))
                CopyInSavepoint(*bulk, copyPlan->Command(), rows);
            else
                RunInSavepoint(*bulk, kBatchSavepoint, batch.Text());
            return;
        }
        query->SetSQL(batch.Text());
        query->ExecSQL();
    };

    auto showCount = [&] {
        m_status.ReplaceLastStatusLine(std::string(TrimControl(currentTable)) + ": ",
                                       std::to_string(statementCount));
    };
    // Counts statements that were sent or refused, showing the count each time it passes a
    // multiple of the refresh step.
    auto countStatements = [&](int executed) {
        const int before = statementCount;
        statementCount += executed;
        if (statementCount / kRefreshEvery != before / kRefreshEvery)
            showCount();
    };
    auto connectionLost = [&](const db::DatabaseError& error, std::string_view statement) {
        m_errorLog.LogError(nullptr, kFunctionName, error.what(), std::string(statement));
        throw ConnectionLostError(
            "The connection to the target was lost: " + std::string(error.what()) +
            (deleting ? std::string(". The DELETE statements before it were committed; "
                                    "no rows were copied.")
                      : ". Nothing of table " + currentTable + " since its start was committed."));
    };
    // Why the statement is refused before it is sent, or nothing.
    auto refusal = [&](std::string_view statement) -> std::string_view {
        if (m_options.TextMustBeUtf8 && !IsValidUtf8(statement))
            return kNotUtf8;
        if (m_options.TextRefusesNul && HoldsNulEscape(statement))
            return kNulInText;
        return {};
    };
    auto reject = [&](std::string_view statement) {
        if (m_rejects)
            m_rejects->Reject(deleting, TrimControl(currentTable), statement);
    };
    auto refuse = [&](std::string_view statement, std::string_view reason) {
        ++failedCount;
        m_errorLog.LogError(m_window, kFunctionName, std::string(reason), std::string(statement));
        reject(statement);
    };
    // Runs one statement. A failure is logged and counted; false when the statement was
    // stopped by Cancel.
    auto execute = [&](std::string_view statement, bool checked, std::string* whole = nullptr) {
        if (const std::string_view reason = checked ? std::string_view{} : refusal(statement);
            !reason.empty()) {
            refuse(statement, reason);
            return true;
        }
        try {
            runStatement(statement, whole);
        } catch (const db::DatabaseError& error) {
            // The statement lent to the query is back in whole by now.
            const std::string_view text = whole ? std::string_view(*whole) : statement;
            // A statement stopped by Cancel did not fail; the run ends as cancelled.
            if (m_cancel.Requested())
                return false;
            if (db::IsConnectionLost(error))
                connectionLost(error, text);
            ++failedCount;
            m_errorLog.LogError(m_window, kFunctionName, error.what(), std::string(text));
            reject(text);
        }
        return true;
    };
    // A batch that failed: none of its rows stayed, and its statements run again one by one, so
    // that exactly the failing ones are logged and counted.
    auto runOneByOne = [&](const TInsertBatch& failed) {
        for (size_t i = 0; i < failed.Count() && !m_cancel.Requested(); ++i) {
            if (execute(failed.Statement(i), true))
                countStatements(1);
        }
    };
    // Sends the batch as one statement (a COPY into PostgreSQL) and counts it; when it fails,
    // its statements run one by one.
    auto sendTogether = [&](TInsertBatch& together) {
        bool failed = false;
        try {
            runBatch(together);
        } catch (const db::DatabaseError& error) {
            if (m_cancel.Requested())
                return;
            if (db::IsConnectionLost(error))
                connectionLost(error, together.Statement(0));
            failed = true;
        }
        if (!failed)
            countStatements(static_cast<int>(together.Count()));
        else
            runOneByOne(together);
    };
    // MySQL refused LOAD DATA itself: the run's batches go as INSERTs from here on.
    bool loadRefused = false;
    // Ends the load in flight: its rows are counted once they have arrived, or its statements
    // run one by one. A load that a cancel stopped is not counted.
    auto settle = [&] {
        if (!inFlight)
            return;
        std::optional<db::DatabaseError> failure;
        bool refused = false;
        try {
            inFlight->Done.get();
        } catch (const LoadRefusedError& error) {
            failure = error;
            refused = true;
        } catch (const db::DatabaseError& error) {
            failure = error;
        }
        TInsertBatch done = std::move(inFlight->Statements);
        inFlight.reset();
        if (failure && db::IsConnectionLost(*failure))
            connectionLost(*failure, done.Statement(0));
        if (m_cancel.Requested() && failure)
            return;
        if (refused) {
            loadRefused = true;
            sendTogether(done);
        } else if (failure) {
            runOneByOne(done);
        } else {
            countStatements(static_cast<int>(done.Count()));
        }
    };
    // Sends the gathered INSERTs as one statement; into MySQL, where LOAD DATA reads every value
    // of them as the INSERTs would, as a load that goes on while the next batch is gathered.
    // Rows of a batch stopped by Cancel are not counted: none of them arrived.
    auto dispatch = [&] {
        const size_t count = batch.Count();
        if (count == 0)
            return;
        if (count > 1 && m_options.UseLoadData && !bulk && !loadRefused) {
            if (!loadPlan || !loadPlan->Fits(batch.Head())) {
                // The load in flight reads the file of the plan it was made by.
                settle();
                loadPlan = PlanLoad(m_target, batch.Head());
            }
            std::string rows;
            std::optional<std::string> command;
            if (loadPlan->Usable() && loadPlan->AppendRows(batch, rows))
                command = loadPlan->Write(rows);
            if (command) {
                settle();
                if (m_cancel.Requested()) {
                    batch.Clear();
                    return;
                }
                if (!loadQuery)
                    loadQuery = m_target.CreateQuery();
                inFlight.emplace();
                inFlight->Done =
                    std::async(std::launch::async,
                               [this, command = std::move(*command), count, &load = *loadQuery] {
                                   LoadInSavepoint(m_target, load, command, count);
                               });
                std::swap(inFlight->Statements, batch);
                batch.Clear();
                return;
            }
        }
        settle();
        if (count == 1) {
            if (execute(batch.Statement(0), true))
                countStatements(1);
        } else {
            sendTogether(batch);
        }
        batch.Clear();
    };
    // Sends what was gathered and waits until it has arrived.
    auto flush = [&] {
        dispatch();
        settle();
    };
    auto takesBatches = [&] {
        if (!blockTakesBatches) {
            switch (m_options.Batching) {
                case InsertBatching::Never:
                    blockTakesBatches = false;
                    break;
                case InsertBatching::Always:
                    blockTakesBatches = true;
                    break;
                case InsertBatching::TransactionalTables:
                    blockTakesBatches = MySqlTableTakesBatches(m_target, TrimControl(currentTable));
                    break;
            }
        }
        return *blockTakesBatches;
    };
    // MySQL: an INSERT too large to join a batch goes by LOAD DATA alone, where the server's
    // packet bound does not hold the value. False, with nothing changed, where it cannot (the
    // statement then runs as it is); true once it arrived, or once a cancel stopped it.
    auto loadAlone = [&](const std::string& statement) {
        if (!m_options.UseLoadData || bulk || loadRefused || !inTransaction || deleting ||
            statement.size() <= TInsertBatch::kMaxBytes || !takesBatches())
            return false;
        const std::optional<InsertParts> parts = SplitInsert(statement);
        if (!parts)
            return false;
        if (!loadPlan || !loadPlan->Fits(parts->Head))
            loadPlan = PlanLoad(m_target, parts->Head);
        std::optional<std::string> command;
        {
            // Held only until it is in the file: the load reads the file.
            std::string row;
            if (loadPlan->Usable() && loadPlan->AppendRow(parts->Row, row))
                command = loadPlan->Write(row);
        }
        if (!command)
            return false;
        try {
            LoadInSavepoint(m_target, *query, *command, 1);
            return true;
        } catch (const LoadRefusedError& error) {
            if (db::IsConnectionLost(error))
                connectionLost(error, statement);
            loadRefused = true;
        } catch (const db::DatabaseError& error) {
            if (db::IsConnectionLost(error))
                connectionLost(error, statement);
        }
        return false;
    };

    std::string line;
    std::string_view lineEnd;
    try {
        while (true) {
            if (m_cancel.Requested())
                break;
            if (!reader.ReadLine(line, lineEnd)) {
                atEnd = true;
                break;
            }
            m_status.AdvanceProgress(static_cast<std::int64_t>(line.size()));

            const bool insideLiteral = assembler.InsideLiteral();
            if (inHeader && !insideLiteral && IsCommentLine(line) &&
                (line.find(kTableMarker) != std::string::npos ||
                 line.find(kDeleteMarker) != std::string::npos))
                inHeader = false;
            if (inHeader && m_rejects)
                m_rejects->AddHeaderLine(line, lineEnd);
            if (!insideLiteral && (IsCommentLine(line) || IsBlank(line))) {
                flush();
                if (m_cancel.Requested())
                    break;
                if (!currentTable.empty() && !deleting) {
                    showCount();
                    m_status.EndStatusLine();
                }
                if (line.find(kTableMarker) != std::string::npos) {
                    if (!currentTable.empty() && !deleting) {
                        inTransaction = false;
                        commitBlock();
                    } else {
                        m_status.EndStatusLine();
                        m_status.SetStatus(kStatusExportingRecords);
                    }
                    deleting = false;
                    beginBlock();
                    inTransaction = true;
                    statementCount = 0;
                    blockTakesBatches.reset();
                    const size_t trimmedLength = TrimControl(line).size();
                    currentTable = trimmedLength > 9 && line.size() > 9
                                       ? line.substr(9, trimmedLength - 9)
                                       : std::string();
                    m_status.LogStatus(currentTable + ": ", "0", true);
                }
                if (line.find(kDeleteMarker) != std::string::npos) {
                    deleting = true;
                    m_status.SetStatus(kStatusDeletingRecords);
                }
                continue;
            }

            if (!assembler.AddLine(line, lineEnd))
                continue;
            if (inTransaction && !deleting && IsTransactionLine(pending)) {
                // A script file's own transaction lines: each table block runs in a
                // transaction here anyway.
                assembler.Clear();
                continue;
            }
            if (deleting) {
                settle();
                execute(pending, false);
                currentTable = DeleteStatementTableLabel(pending);
                const std::int64_t affected = query->RowsAffected();
                m_status.LogStatus(currentTable + ": ", std::to_string(affected < 0 ? 0 : affected),
                                   true);
                if (m_host)
                    m_host->ProcessPendingEvents();
            } else if (const std::string_view reason = refusal(pending); !reason.empty()) {
                // Logged in its place, after the statements gathered before it.
                flush();
                refuse(pending, reason);
                countStatements(1);
            } else if (const std::optional<InsertParts> parts =
                           inTransaction && pending.size() <= TInsertBatch::kMaxBytes &&
                                   takesBatches()
                               ? SplitInsert(pending)
                               : std::nullopt) {
                if (!batch.Add(pending, *parts)) {
                    dispatch();
                    batch.Add(pending, *parts);
                }
                // A batch ends where the count is shown, so that what the status log shows has
                // arrived, and a cancel there keeps exactly that. The first batch of a table is
                // one step of the count, so that it shows soon; later ones take many steps, as
                // each batch costs its round trips whatever its size. A load in flight counts as
                // sent.
                const int sent = statementCount +
                                 (inFlight ? static_cast<int>(inFlight->Statements.Count()) : 0);
                const int gathered = sent + static_cast<int>(batch.Count());
                const int step = kRefreshEvery * (sent < kRefreshEvery ? 1 : kStepsPerBatch);
                if (gathered % kRefreshEvery == 0 &&
                    (gathered % step == 0 ||
                     static_cast<int>(batch.Count()) >= EvenShare(batch, step - sent % step)))
                    dispatch();
            } else {
                flush();
                if (!m_cancel.Requested() && (loadAlone(pending) || m_cancel.Requested()))
                    countStatements(m_cancel.Requested() ? 0 : 1);
                else if (!m_cancel.Requested() && execute(pending, true, &pending))
                    countStatements(1);
            }
            assembler.Clear();
        }
        if (!m_cancel.Requested())
            flush();
        settle();
    } catch (...) {
        // The error reaches the run; what was executed of the open table block stays, once a
        // load in flight has ended.
        if (inFlight && inFlight->Done.valid())
            inFlight->Done.wait();
        reader.Close();
        if (inTransaction) {
            try {
                commitBlock();
            } catch (...) {
            }
        }
        throw;
    }

    reader.Close();
    if (atEnd && !pending.empty()) {
        // A statement the file ends in before its ";" or its literal closes still runs, so that
        // it arrives or is logged and counted as failed.
        while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
            pending.pop_back();
        execute(pending, false);
        if (!deleting)
            ++statementCount;
    }
    m_status.AdvanceProgress(fileSize);
    showCount();
    if (inTransaction) {
        inTransaction = false;
        commitBlock();
    }
    return 0;
}

}  // namespace vorlanex
