/*
 * Runs a query over one prepared SQLite statement and reads the current row's values by the class
 * SQLite stored them in, weighed against the type each column declares. Open prepares the text,
 * binds the optional catalog parameter, derives each column's field type from its declared type
 * and steps to the first row. Next steps on, First resets and steps again, and Close finalizes.
 * While it holds a statement the query is listed in the shared session. A row's storage classes
 * and a date column's parsed date are cached per step, and SQLite's failures leave through fail as
 * DatabaseError or DatabaseAccessError.
 */
#include "db/SqliteQuery.h"

#include <cstdio>
#include <cstring>

#include "db/OdbcTypes.h"
#include "db/SqliteDatabase.h"
#include "model/TextHelpers.h"

namespace vorlanex::db::sqlite {

// The class of SQLSTATE the ODBC driver reports for SQLite's errors; interrupted calls are
// cancelled operations. The message starts with it, as the ODBC layer's messages do.
void fail(sqlite3* db, int rc, bool access) {
    // Masking with 0xFF takes an extended result code down to its primary code, so any extended
    // form of an interrupt also reports HY008.
    const std::string state = (rc & 0xFF) == SQLITE_INTERRUPT ? "HY008" : "HY000";
    // With no handle only the result code's generic text can be given; with one, the connection's
    // most recent error message is used.
    const std::string message = state + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (access)
        throw DatabaseAccessError(message, state, rc);
    throw DatabaseError(message, state, rc);
}

std::int64_t runToEnd(sqlite3* handle, sqlite3_stmt* statement, int rc) {
    // A binding that failed arrives as rc: stepping is skipped and, since rc is not SQLITE_DONE,
    // the statement is finalized and the error raised. Rows a statement yields are stepped past
    // and dropped.
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
    }
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(statement);
        fail(handle, rc);
    }
    // Read from the handle before finalizing; it counts the rows changed by the connection's most
    // recent INSERT, UPDATE or DELETE.
    const std::int64_t changes = sqlite3_changes64(handle);
    sqlite3_finalize(statement);
    return changes;
}

namespace {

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

}  // namespace

sqlite3* SqliteQuery::db() const {
    if (!m_session->Db)
        throw DatabaseError(std::string(kNotConnected));
    return m_session->Db;
}

void SqliteQuery::prepare(const std::string& sql) {
    sqlite3* handle = db();
    const int rc =
        sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    // On failure m_statement is cleared so the query still reads as closed, and the error is
    // raised as a DatabaseAccessError.
    if (rc != SQLITE_OK) {
        m_statement = nullptr;
        fail(handle, rc, true);
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on m_parameter's
    // storage, and it outlasts the sqlite3_reset that First does.
    if (m_parameter)
        sqlite3_bind_text(m_statement, 1, m_parameter->data(),
                          static_cast<int>(m_parameter->size()), SQLITE_TRANSIENT);
    const int count = sqlite3_column_count(m_statement);
    m_columns.assign(static_cast<size_t>(count), Column{});
    for (int i = 0; i < count; ++i) {
        Column& c = m_columns[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(m_statement, i);
        c.Name = name ? name : "";
        // A result column that is an expression has no declared type; it is classified from an
        // empty type name.
        const char* declared = sqlite3_column_decltype(m_statement, i);
        const short sqlType = SqliteSqlType(declared ? declared : "");
        c.AdoType = AdoTypeFromOdbc(sqlType, false);
        c.Type = FieldTypeFromDataType(c.AdoType);
        c.Binary = ValueKindOf(sqlType) == ValueKind::Binary;
        c.Boolean = sqlType == SQL_BIT;
    }
    // Registered only after a successful prepare, and Close erases it only when a statement
    // exists, so listing and statement stay paired.
    m_session->Queries.push_back(this);
}

void SqliteQuery::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        m_eof = false;
        // m_steps rises on every row, rows reached again after First included, so a date cached
        // for an earlier row never matches the current one.
        ++m_steps;
        // Each value's storage class is asked once per row.
        m_storage.assign(m_columns.size(), kStorageUnknown);
        return;
    }
    // Both the end of rows and an error leave the query at its end, so no value of a stale row is
    // read after a failure.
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
    // Empty exactly when the first step found no row.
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
    // On the first row already: the statement is not run again. Otherwise it is reset and run from
    // its start, its binding kept.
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
    // m_row counts positions from 0 at the first row; First reads it to tell whether a reset is
    // needed.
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
    // The count runs the statement again, so it reflects the rows at the time of counting;
    // counter's destructor closes it on leaving.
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

// The view lasts only until the row moves on (SQLite's buffers) or, for numbers, until the same
// column is read as text again (its Number buffer).
std::string_view SqliteQuery::AsText(int index) const {
    const int type = storage(index);
    const Column& c = m_columns[static_cast<size_t>(index)];
    switch (type) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(m_statement, index);
            // Only 0 and 1 of a boolean column become True and False; 2 in the same column reads
            // as "2".
            if (c.Boolean && (value == 0 || value == 1))
                return value ? "True" : "False";
            // 32 characters hold any int64 and the shortest form of any double, so to_chars does
            // not run out of room here.
            const auto result = std::to_chars(c.Number, c.Number + sizeof c.Number, value);
            return {c.Number, static_cast<size_t>(result.ptr - c.Number)};
        }
        case SQLITE_FLOAT: {
            // The shortest text that reads back as the same double.
            const double value = sqlite3_column_double(m_statement, index);
            // Shortest round-trip form: 3.0 gives "3" and 0.1 gives "0.1".
            const auto result = std::to_chars(c.Number, c.Number + sizeof c.Number, value);
            return {c.Number, static_cast<size_t>(result.ptr - c.Number)};
        }
        case SQLITE_BLOB: {
            // The data is fetched before its size, so the size describes the value just fetched;
            // the length includes any NUL bytes.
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

// Tells whether a value is stored as its column declares (AsColumn) or names the other class.
// Integers fit any integer, real or character column, reals any real or character column, blobs
// only a binary column; text in a date column fits only if it reads as a date, and text in a
// numeric, binary or boolean column never does. So an INTEGER column holding "abc" gives Text, and
// 1.5 stored in a column of integer field type gives Real.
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
                return dateOf(index) ? StoredKind::AsColumn : StoredKind::Text;
            if (isIntegerType(c.Type) || isRealType(c.Type) || c.Binary || c.Boolean)
                return StoredKind::Text;
            return StoredKind::AsColumn;
    }
}

const std::optional<DateTime>& SqliteQuery::dateOf(int index) const {
    const Column& c = m_columns[static_cast<size_t>(index)];
    // DateStep starts at 0 and m_steps is at least 1 once a row is current, so the first ask on
    // each row parses and the second reuses the result.
    if (c.DateStep != m_steps) {
        c.Date = ParseIsoDateTime(AsText(index));
        c.DateStep = m_steps;
    }
    return c.Date;
}

DateTime SqliteQuery::AsDateTime(int index) const {
    const int type = storage(index);
    const Column& c = m_columns[static_cast<size_t>(index)];
    // Only stored text is parsed; NULL, numbers and blobs throw kNotADate, as does text that does
    // not read as an ISO date.
    if (type == SQLITE_TEXT) {
        if (const std::optional<DateTime>& value = dateOf(index))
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
    // Reals and texts go through their text form, which must be a whole integer: a REAL 3.0 prints
    // as "3" and reads as 3, while 3.5 or " 3" throw.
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
    // Text True or False, as SameName compares, is taken as written; other text must be a whole
    // integer, nonzero meaning true: "2" gives true and "yes" throws.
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

}  // namespace vorlanex::db::sqlite
