#include "db/SqliteDatabase.h"

#include "db/QueryMessages.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "db/OdbcConnectionString.h"
#include "db/OdbcTypes.h"
#include "model/NameCompare.h"
#include "model/SqlLexer.h"
#include "model/TextHelpers.h"

namespace vorlanex::db {

namespace {

constexpr int kBusyTimeoutMs = 10000;

// The SQLite result code's error as the layer's error, with the library's message.
[[noreturn]] void fail(sqlite3* db, int rc, bool access = false) {
    // The class of SQLSTATE the ODBC driver reports for SQLite's errors; interrupted calls are
    // cancelled operations. The message starts with it, as the ODBC layer's messages do.
    const std::string state = (rc & 0xFF) == SQLITE_INTERRUPT ? "HY008" : "HY000";
    const std::string message = state + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (access)
        throw DatabaseAccessError(message, state, rc);
    throw DatabaseError(message, state, rc);
}

// Steps a prepared statement to its end, unless rc (its binding) failed, and finalizes it;
// gives the rows it changed.
std::int64_t runToEnd(sqlite3* handle, sqlite3_stmt* statement, int rc) {
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(statement);
        fail(handle, rc);
    }
    const std::int64_t changes = sqlite3_changes64(handle);
    sqlite3_finalize(statement);
    return changes;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isIntegerType(FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt:
        case FieldType::AutoInc:
            return true;
        default:
            return false;
    }
}

bool isRealType(FieldType type) {
    return type == FieldType::Float || type == FieldType::Currency ||
           type == FieldType::BCDBinary || type == FieldType::FMTBcd;
}

bool isDateType(FieldType type) {
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime ||
           type == FieldType::TimeStamp;
}

class SqliteSession;

class SqliteQuery final : public IQuery {
public:
    explicit SqliteQuery(std::shared_ptr<SqliteSession> session) : m_session(std::move(session)) {}
    ~SqliteQuery() override { Close(); }

    int FieldCount() const override { return static_cast<int>(m_columns.size()); }
    const std::string& FieldName(int index) const override { return column(index).Name; }
    FieldType FieldTypeOf(int index) const override { return column(index).Type; }
    std::int32_t DataTypeOf(int index) const override { return column(index).AdoType; }
    bool IsBinary(int index) const override { return column(index).Binary; }
    bool IsNull(int index) const override { return storage(index) == SQLITE_NULL; }
    std::string_view AsText(int index) const override;
    DateTime AsDateTime(int index) const override;
    std::int64_t AsInteger(int index) const override;
    bool AsBoolean(int index) const override;
    int FieldIndex(std::string_view name) const override {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (SameName(m_columns[i].Name, name))
                return static_cast<int>(i);
        }
        return -1;
    }
    StoredKind StoredKindOf(int index) const override;

    void SetSQL(std::string sql) override {
        Close();
        m_sql = std::move(sql);
    }
    const std::string& SQL() const override { return m_sql; }
    void Prepare() override {}
    void Open() override;
    bool IsOpen() const override { return m_statement != nullptr; }
    bool IsEmpty() const override { return !IsOpen() || m_empty; }
    void First() override;
    void Next() override;
    bool Eof() const override { return !IsOpen() || m_eof; }
    std::int64_t RecordCount() override;
    void Close() noexcept override;
    void ExecSQL() override;
    bool execLargeStatement(std::int64_t& changes);
    std::int64_t RowsAffected() const override { return m_rowsAffected; }

    // Opens the query over a catalog statement whose first parameter is the table name.
    void OpenCatalog(std::string sql, std::optional<std::string> table);

private:
    struct Column {
        std::string Name;
        FieldType Type = FieldType::String;
        std::int32_t AdoType = 200;
        bool Binary = false;
        bool Boolean = false;
        mutable char Number[32] = {};
    };

    const Column& column(int index) const {
        if (index < 0 || index >= FieldCount())
            throw DatabaseError(std::string(kNoSuchField) + std::to_string(index));
        return m_columns[static_cast<size_t>(index)];
    }
    int storage(int index) const {
        column(index);
        if (!m_statement)
            throw DatabaseError(std::string(kNotOpen));
        if (m_eof)
            throw DatabaseError(std::string(kNoCurrentRow));
        return sqlite3_column_type(m_statement, index);
    }
    sqlite3* db() const;
    void prepare(const std::string& sql);
    void step();

    std::shared_ptr<SqliteSession> m_session;
    std::string m_sql;
    sqlite3_stmt* m_statement = nullptr;
    std::optional<std::string> m_parameter;
    std::vector<Column> m_columns;
    bool m_eof = true;
    bool m_empty = true;
    std::int64_t m_row = 0;
    std::int64_t m_rowsAffected = -1;
};

// The database handle the connection shares with its queries; closing the connection ends the
// queries' statements first.
class SqliteSession {
public:
    sqlite3* Db = nullptr;
    bool InTransaction = false;
    std::vector<SqliteQuery*> Queries;
};

sqlite3* SqliteQuery::db() const {
    if (!m_session->Db)
        throw DatabaseError(std::string(kNotConnected));
    return m_session->Db;
}

void SqliteQuery::prepare(const std::string& sql) {
    sqlite3* handle = db();
    const int rc =
        sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        m_statement = nullptr;
        fail(handle, rc, true);
    }
    if (m_parameter)
        sqlite3_bind_text(m_statement, 1, m_parameter->data(),
                          static_cast<int>(m_parameter->size()), SQLITE_TRANSIENT);
    const int count = sqlite3_column_count(m_statement);
    m_columns.assign(static_cast<size_t>(count), Column{});
    for (int i = 0; i < count; ++i) {
        Column& c = m_columns[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(m_statement, i);
        c.Name = name ? name : "";
        const char* declared = sqlite3_column_decltype(m_statement, i);
        const short sqlType = SqliteSqlType(declared ? declared : "");
        c.AdoType = AdoTypeFromOdbc(sqlType, false);
        c.Type = FieldTypeFromDataType(c.AdoType);
        c.Binary = ValueKindOf(sqlType) == ValueKind::Binary;
        c.Boolean = sqlType == SQL_BIT;
    }
    m_session->Queries.push_back(this);
}

void SqliteQuery::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        m_eof = false;
        return;
    }
    m_eof = true;
    if (rc != SQLITE_DONE)
        fail(db(), rc);
}

void SqliteQuery::Open() {
    if (IsOpen())
        return;
    try {
        prepare(m_sql);
        step();
    } catch (const DatabaseAccessError&) {
        Close();
        throw;
    } catch (const DatabaseError& e) {
        Close();
        throw DatabaseAccessError(e.what(), e.SqlState(), e.NativeCode());
    }
    m_row = 0;
    m_empty = m_eof;
}

void SqliteQuery::OpenCatalog(std::string sql, std::optional<std::string> table) {
    Close();
    m_sql = std::move(sql);
    m_parameter = std::move(table);
    Open();
}

void SqliteQuery::First() {
    if (!IsOpen())
        throw DatabaseError(std::string(kNotOpen));
    if (m_row == 0)
        return;
    sqlite3_reset(m_statement);
    m_row = 0;
    step();
}

void SqliteQuery::Next() {
    if (!IsOpen())
        throw DatabaseError(std::string(kNotOpen));
    if (m_eof)
        return;
    ++m_row;
    step();
}

std::int64_t SqliteQuery::RecordCount() {
    if (!IsOpen() || m_empty)
        return 0;
    // A second statement walks the same request, so the position of this one is kept.
    SqliteQuery counter(m_session);
    counter.m_parameter = m_parameter;
    counter.SetSQL(m_sql);
    counter.m_parameter = m_parameter;
    counter.Open();
    std::int64_t count = 0;
    for (; !counter.Eof(); counter.Next())
        ++count;
    return count;
}

void SqliteQuery::Close() noexcept {
    if (m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        std::erase(m_session->Queries, this);
    }
    m_eof = true;
    m_empty = true;
    m_row = 0;
    m_columns.clear();
}

namespace {

// A statement of megabytes holds a large value. SQLite would keep a copy of the statement's text
// and another of the literal in the prepared program: the literal is bound instead, straight
// from the statement, so that the value is held once besides the row SQLite builds of it.
constexpr size_t kLargeStatement = size_t{1} << 20;

// Where the statement's one literal of a large value stands: a text literal (bound as it stands
// when it holds no quote) or a hex literal (bound as its bytes).
struct LargeLiteral {
    size_t Begin = 0;  // at the quote, or at the X of a hex literal
    size_t End = 0;    // after the closing quote
    bool Hex = false;
    bool DoubledQuotes = false;  // the text holds '' for each quote of the value
};

std::optional<LargeLiteral> FindLargeLiteral(std::string_view sql) {
    std::optional<LargeLiteral> found;
    TSqlLexer lexer(sql, 0, SqlLexerOptions{.BracketNames = true, .EscapeStrings = false});
    for (SqlToken token = lexer.Next(); token.Kind != SqlTokenKind::End; token = lexer.Next()) {
        if (token.Kind == SqlTokenKind::Unclosed)
            return std::nullopt;  // an open literal: SQLite tells what is wrong
        if (token.Kind != SqlTokenKind::Literal)
            continue;
        const size_t open = token.Begin + (token.Hex ? 1 : 0);
        if (token.End - open - 1 <= kLargeStatement / 2)
            continue;
        if (found)
            return std::nullopt;  // more than one: left as they are
        const std::string_view inside = sql.substr(open + 1, token.End - open - 2);
        found = LargeLiteral{token.Begin, token.End, token.Hex,
                             inside.find('\'') != std::string_view::npos};
    }
    return found;
}

}  // namespace

// Prepares and runs a statement whose one large literal is bound rather than parsed. False,
// with nothing run, where the statement is not of that shape; the caller then runs it as text.
bool SqliteQuery::execLargeStatement(std::int64_t& changes) {
    const std::optional<LargeLiteral> literal = FindLargeLiteral(m_sql);
    if (!literal)
        return false;
    std::string bytes;
    std::string_view value;
    if (literal->Hex) {
        const std::string_view digits(m_sql.data() + literal->Begin + 2,
                                      literal->End - literal->Begin - 3);
        if (digits.size() % 2 != 0)
            return false;
        bytes.resize(digits.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int high = HexDigitValue(digits[2 * i]);
            const int low = HexDigitValue(digits[2 * i + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes[i] = static_cast<char>(high * 16 + low);
        }
        value = bytes;
    } else {
        value =
            std::string_view(m_sql.data() + literal->Begin + 1, literal->End - literal->Begin - 2);
        if (literal->DoubledQuotes) {
            bytes.reserve(value.size());
            for (size_t i = 0; i < value.size(); ++i) {
                bytes += value[i];
                if (value[i] == '\'')
                    ++i;
            }
            value = bytes;
        }
    }
    const std::string text = m_sql.substr(0, literal->Begin) + "?" + m_sql.substr(literal->End);
    sqlite3* handle = db();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v2(handle, text.data(), static_cast<int>(text.size()), &statement, &tail);
    if (rc != SQLITE_OK) {
        // The literal stands where a parameter may not (a column's DEFAULT, say): the text
        // runs as it was written, and SQLite tells anything that is wrong with it.
        sqlite3_finalize(statement);
        return false;
    }
    // One statement with this one parameter, or the text runs as it was written.
    const bool single = statement && sqlite3_bind_parameter_count(statement) == 1 &&
                        TrimControl(std::string_view(tail, text.data() + text.size() - tail))
                                .find_first_not_of(';') == std::string_view::npos;
    if (!single) {
        sqlite3_finalize(statement);
        return false;
    }
    rc = literal->Hex ? sqlite3_bind_blob64(statement, 1, value.data(), value.size(), SQLITE_STATIC)
                      : sqlite3_bind_text64(statement, 1, value.data(), value.size(), SQLITE_STATIC,
                                            SQLITE_UTF8);
    changes = runToEnd(handle, statement, rc);
    return true;
}

void SqliteQuery::ExecSQL() {
    Close();
    m_rowsAffected = -1;
    if (m_sql.size() > kLargeStatement) {
        std::int64_t changes = 0;
        if (execLargeStatement(changes)) {
            m_rowsAffected = changes;
            return;
        }
    }
    sqlite3* handle = db();
    // A text may hold several statements; each runs in turn.
    const char* next = m_sql.data();
    const char* end = m_sql.data() + m_sql.size();
    std::int64_t changes = 0;
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(handle, next, static_cast<int>(end - next), &statement, &tail);
        if (rc != SQLITE_OK)
            fail(handle, rc);
        if (!statement)
            break;  // only blanks or comments were left
        changes = runToEnd(handle, statement, rc);
        next = tail;
    }
    m_rowsAffected = changes;
}

std::string_view SqliteQuery::AsText(int index) const {
    const int type = storage(index);
    const Column& c = m_columns[static_cast<size_t>(index)];
    switch (type) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(m_statement, index);
            if (c.Boolean && (value == 0 || value == 1))
                return value ? "True" : "False";
            const auto result = std::to_chars(c.Number, c.Number + sizeof c.Number, value);
            return {c.Number, static_cast<size_t>(result.ptr - c.Number)};
        }
        case SQLITE_FLOAT: {
            // The shortest text that reads back as the same double.
            const double value = sqlite3_column_double(m_statement, index);
            const auto result = std::to_chars(c.Number, c.Number + sizeof c.Number, value);
            return {c.Number, static_cast<size_t>(result.ptr - c.Number)};
        }
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(m_statement, index);
            const int size = sqlite3_column_bytes(m_statement, index);
            return {static_cast<const char*>(data), static_cast<size_t>(size)};
        }
        default: {
            const auto* data = sqlite3_column_text(m_statement, index);
            const int size = sqlite3_column_bytes(m_statement, index);
            return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)};
        }
    }
}

StoredKind SqliteQuery::StoredKindOf(int index) const {
    const int type = storage(index);
    const Column& c = m_columns[static_cast<size_t>(index)];
    switch (type) {
        case SQLITE_NULL:
            return StoredKind::AsColumn;
        case SQLITE_INTEGER:
            if (c.Boolean) {
                const sqlite3_int64 value = sqlite3_column_int64(m_statement, index);
                return value == 0 || value == 1 ? StoredKind::AsColumn : StoredKind::Integer;
            }
            return isIntegerType(c.Type) || isRealType(c.Type) || c.Type == FieldType::String ||
                           c.Type == FieldType::Memo || c.Type == FieldType::FixedChar ||
                           c.Type == FieldType::WideString
                       ? StoredKind::AsColumn
                       : StoredKind::Integer;
        case SQLITE_FLOAT:
            return isRealType(c.Type) || c.Type == FieldType::String || c.Type == FieldType::Memo ||
                           c.Type == FieldType::FixedChar || c.Type == FieldType::WideString
                       ? StoredKind::AsColumn
                       : StoredKind::Real;
        case SQLITE_BLOB:
            return c.Binary ? StoredKind::AsColumn : StoredKind::Blob;
        default:
            if (isDateType(c.Type))
                return ParseIsoDateTime(AsText(index)) ? StoredKind::AsColumn : StoredKind::Text;
            if (isIntegerType(c.Type) || isRealType(c.Type) || c.Binary || c.Boolean)
                return StoredKind::Text;
            return StoredKind::AsColumn;
    }
}

DateTime SqliteQuery::AsDateTime(int index) const {
    const int type = storage(index);
    const Column& c = m_columns[static_cast<size_t>(index)];
    if (type == SQLITE_TEXT) {
        if (auto value = ParseIsoDateTime(AsText(index)))
            return *value;
    }
    throw DatabaseError(FillPattern(kNotADate, c.Name));
}

std::int64_t SqliteQuery::AsInteger(int index) const {
    const int type = storage(index);
    if (type == SQLITE_NULL)
        return 0;
    if (type == SQLITE_INTEGER)
        return sqlite3_column_int64(m_statement, index);
    const std::string_view text = AsText(index);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw DatabaseError(FillPattern(kNotAnInteger, column(index).Name).append(text));
    return value;
}

bool SqliteQuery::AsBoolean(int index) const {
    const int type = storage(index);
    if (type == SQLITE_NULL)
        return false;
    if (type == SQLITE_INTEGER)
        return sqlite3_column_int64(m_statement, index) != 0;
    const std::string_view text = AsText(index);
    if (SameName(text, "True"))
        return true;
    if (SameName(text, "False"))
        return false;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw DatabaseError(FillPattern(kNotABoolean, column(index).Name).append(text));
    return value != 0;
}

// The catalog statements. Names are compared exactly, as the driver does.
constexpr const char* kTablesSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, name AS TABLE_NAME, "
    "upper(type) AS TABLE_TYPE, NULL AS DESCRIPTION FROM sqlite_master "
    "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND (?1 IS NULL OR name = ?1) ORDER BY rowid";
constexpr const char* kColumnsSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, ?1 AS TABLE_NAME, name AS COLUMN_NAME, "
    "vorlanex_ado_type(type) AS DATA_TYPE, type AS TYPE_NAME, "
    "CASE WHEN \"notnull\" THEN 'False' ELSE 'True' END AS IS_NULLABLE "
    "FROM pragma_table_info(?1) ORDER BY cid";
constexpr const char* kPrimaryKeysSql =
    "SELECT NULL AS TABLE_CATALOG, NULL AS TABLE_SCHEMA, ?1 AS TABLE_NAME, name AS COLUMN_NAME, "
    "pk AS KEY_SEQ FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk";

// The ADO type code of a declared type, as the catalog's DATA_TYPE column gives it.
void adoTypeFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* text = sqlite3_value_text(arguments[0]);
    const std::string_view declared = text ? reinterpret_cast<const char*>(text) : "";
    bool isUnsigned = false;
    const short sqlType = SqliteSqlType(declared, &isUnsigned);
    sqlite3_result_int(context, AdoTypeFromOdbc(sqlType, isUnsigned));
}

class SqliteConnection final : public IConnection {
public:
    SqliteConnection() : m_session(std::make_shared<SqliteSession>()) {}
    ~SqliteConnection() override { Close(); }

    const std::string& ConnectionString() const override { return m_connectionString; }
    void SetConnectionString(std::string connectionString) override {
        m_connectionString = std::move(connectionString);
    }
    bool Connected() const override { return m_session->Db != nullptr; }

    void Open() override {
        if (Connected())
            return;
        const std::string file = SQLiteDatabaseFile(m_connectionString);
        sqlite3* handle = nullptr;
        // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new database. One thread
        // uses a connection; the only call from another, sqlite3_interrupt, takes no lock, so
        // the connection's own mutex (a lock and an unlock in every column read) is left out.
        const int rc = sqlite3_open_v2(file.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
            sqlite3_close_v2(handle);
            throw DatabaseError(message + ": " + file, "08001", rc);
        }
        sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_create_function(handle, "vorlanex_ado_type", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, adoTypeFunction, nullptr, nullptr);
        m_session->Db = handle;
        m_session->InTransaction = false;
        m_handle.store(handle);
    }

    void Close() noexcept override {
        SqliteSession& session = *m_session;
        if (!session.Db)
            return;
        for (SqliteQuery* query : std::vector<SqliteQuery*>(session.Queries))
            query->Close();
        if (session.InTransaction) {
            // Work that was never committed is not kept.
            sqlite3_exec(session.Db, "ROLLBACK", nullptr, nullptr, nullptr);
            session.InTransaction = false;
        }
        m_handle.store(nullptr);
        sqlite3_close_v2(session.Db);
        session.Db = nullptr;
    }

    void BeginTrans() override {
        exec("BEGIN");
        m_session->InTransaction = true;
    }

    void CommitTrans() override {
        if (!m_session->InTransaction)
            throw DatabaseError(std::string(kNoTransaction));
        exec("COMMIT");
        m_session->InTransaction = false;
    }

    std::unique_ptr<IQuery> CreateQuery() override {
        return std::make_unique<SqliteQuery>(m_session);
    }

    std::unique_ptr<IQuery> OpenSchema(SchemaRowset rowset,
                                       const std::vector<Restriction>& restrictions) override {
        const Restriction table = restrictions.size() > 2 ? restrictions[2] : std::nullopt;
        auto query = std::make_unique<SqliteQuery>(m_session);
        switch (rowset) {
            case SchemaRowset::Tables:
                query->OpenCatalog(kTablesSql, table);
                break;
            case SchemaRowset::Columns:
                query->OpenCatalog(kColumnsSql, table.value_or(""));
                break;
            case SchemaRowset::PrimaryKeys:
                query->OpenCatalog(kPrimaryKeysSql, table.value_or(""));
                break;
        }
        return query;
    }

    // sqlite3_interrupt may be called from any thread while the connection is open.
    void CancelRunning() noexcept override {
        if (sqlite3* handle = m_handle.load())
            sqlite3_interrupt(handle);
    }

private:
    void exec(const char* sql) {
        if (!m_session->Db)
            throw DatabaseError(std::string(kNotConnected));
        const int rc = sqlite3_exec(m_session->Db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(m_session->Db, rc);
    }

    std::string m_connectionString;
    std::shared_ptr<SqliteSession> m_session;
    std::atomic<sqlite3*> m_handle{nullptr};
};

}  // namespace

short SqliteSqlType(std::string_view declaredType, bool* isUnsigned) noexcept {
    std::string p;
    p.reserve(declaredType.size());
    for (char c : declaredType)
        p += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    bool testSign = false;
    short result = SQL_VARCHAR;
    // The driver looks at how the declared type starts, in this order.
    if (startsWith(p, "inter")) {
    } else if (startsWith(p, "int") || startsWith(p, "mediumint")) {
        testSign = true;
        result = SQL_INTEGER;
    } else if (startsWith(p, "numeric")) {
        result = SQL_DOUBLE;
    } else if (startsWith(p, "tinyint")) {
        testSign = true;
        result = SQL_TINYINT;
    } else if (startsWith(p, "smallint")) {
        testSign = true;
        result = SQL_SMALLINT;
    } else if (startsWith(p, "float") || startsWith(p, "double") || startsWith(p, "real")) {
        result = SQL_DOUBLE;
    } else if (startsWith(p, "timestamp") || startsWith(p, "datetime")) {
        result = SQL_TYPE_TIMESTAMP;
    } else if (startsWith(p, "time")) {
        result = SQL_TYPE_TIME;
    } else if (startsWith(p, "date")) {
        result = SQL_TYPE_DATE;
    } else if (startsWith(p, "text") || startsWith(p, "memo") || startsWith(p, "longvarchar")) {
        result = SQL_LONGVARCHAR;
    } else if (startsWith(p, "bigint")) {
        testSign = true;
        result = SQL_BIGINT;
    } else if (startsWith(p, "bit") || startsWith(p, "bool")) {
        result = SQL_BIT;
    } else if (startsWith(p, "blob")) {
        result = SQL_BINARY;
    } else if (startsWith(p, "varbinary")) {
        result = SQL_VARBINARY;
    } else if (startsWith(p, "longvarbinary")) {
        result = SQL_LONGVARBINARY;
    }
    if (isUnsigned)
        *isUnsigned = testSign && p.find("unsigned") != std::string::npos;
    return result;
}

std::unique_ptr<IConnection> CreateSqliteConnection() {
    return std::make_unique<SqliteConnection>();
}

}  // namespace vorlanex::db
