/*
 * Runs SQL text or a catalog request on a fresh statement from the shared session, describes the
 * result columns and fetches forward one row at a time. Every fetch loads each column's value into
 * its OdbcColumn, either from a bound row buffer or by SQLGetData, so the accessors only read what
 * FetchRow left there. A schema rowset, when set, adapts the columns, drops rows it does not keep
 * and adapts each kept row. Because the cursor only moves forward, First and RecordCount run the
 * stored request again. ExecSQL runs commands on a second statement handle of its own and records
 * the affected row count.
 */
#include "db/OdbcQuery.h"

#include "db/QueryMessages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "model/NameCompare.h"
#include "model/TextHelpers.h"

namespace vorlanex::db {

namespace {

// Some drivers pad the whole buffer they are given, so a value is first asked for in a small
// piece and only a long one continues in large pieces.
constexpr size_t kFirstChunkSize = 512;
// ReadChunks sizes m_buffer to this once; every piece after the first uses the whole buffer.
constexpr size_t kChunkSize = 64 * 1024;

// A bound text or binary column gets room for its declared size within these limits; a longer
// value is read again, whole, with SQLGetData.
constexpr SQLULEN kMinBoundWidth = 64;
// Worked widths: a text column of size 10 gives 10*4+1 = 41, raised to 64; size 200 gives 801,
// lowered to 512; a binary column of size 1000 gets 512.
constexpr SQLULEN kMaxBoundWidth = 512;
// Row buffer offsets keep every value aligned for the C structs and doubles stored there.
constexpr size_t kBoundAlignment = 16;

}  // namespace

OdbcQuery::OdbcQuery(std::shared_ptr<OdbcSession> session) : m_session(std::move(session)) {}

OdbcQuery::~OdbcQuery() {
    // Close releases the result statement before the row buffer its bindings point into.
    Close();
}

SQLHANDLE OdbcQuery::Stmt() const {
    // Throws kNotConnected when no statement has been allocated or its handle is empty.
    if (!m_stmt || !*m_stmt)
        throw DatabaseError(std::string(kNotConnected));
    return m_stmt->Get();
}

void OdbcQuery::SetSQL(std::string sql) {
    // A new text ends any open result, so the next Open runs it instead of returning early.
    Close();
    m_sql = std::move(sql);
    m_prepared = false;
}

void OdbcQuery::Open() {
    // Opening an open query does nothing; new SQL must come through SetSQL, which closes first.
    if (m_open)
        return;
    Close();
    // The lambda owns its copy of the text, so the stored request keeps running this SQL when
    // First or RecordCount repeat it.
    const std::string sql = m_sql;
    Run([sql](SQLHANDLE stmt) {
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                             static_cast<SQLINTEGER>(sql.size()));
    });
}

void OdbcQuery::OpenSchema(SchemaRowset rowset, Request request,
                           std::optional<std::string> tableFilter) {
    Close();
    // The schema is set after Close, because Close resets it.
    m_schema.emplace(rowset, std::move(tableFilter));
    Run(request);
}

void OdbcQuery::Run(const Request& request) {
    // The previous statement is freed before the new one is allocated.
    m_stmt.reset();
    m_stmt = m_session->NewStatement<DatabaseAccessError>();
    const SQLHANDLE stmt = m_stmt->Get();
    SQLRETURN rc = SQL_SUCCESS;
    {
        // BusyCall is held for the request alone and has ended before Check reads the diagnostics.
        const OdbcSession::BusyCall busy(*m_session, stmt);
        rc = request(stmt);
    }
    // Throws DatabaseAccessError on failure; SQL_NO_DATA passes and ends up as an empty result
    // below.
    Check<DatabaseAccessError>(rc, SQL_HANDLE_STMT, stmt, "Opening the query");
    // The request is stored only once it has succeeded, for First and RecordCount to repeat.
    m_request = request;
    try {
        DescribeColumns();
        if (m_schema)
            m_schema->AdaptColumns(m_columns);
        else
            BindColumns();
        m_open = true;
        m_rowIndex = 0;
        // A result with no columns, such as a command's, counts as at its end, as does a first
        // fetch that finds no row; m_empty keeps that first outcome.
        m_eof = rc == SQL_NO_DATA || m_columns.empty() || !FetchRow();
        m_empty = m_eof;
    } catch (const DatabaseAccessError&) {
        Close();
        throw;
    } catch (const DatabaseError& e) {
        Close();
        throw DatabaseAccessError(e.what(), e.SqlState(), e.NativeCode());
    }
}

void OdbcQuery::DescribeColumns() {
    const SQLHANDLE stmt = Stmt();
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "Reading the result columns");
    // Columns are rebuilt on every run; m_resultColumns keeps the driver's count for the binding
    // and fetch loops.
    m_columns.assign(static_cast<size_t>(count), OdbcColumn{});
    m_resultColumns = count;
    for (SQLSMALLINT i = 0; i < count; ++i) {
        OdbcColumn& column = m_columns[static_cast<size_t>(i)];
        // A longer name is cut to fit this buffer by SQLDescribeCol.
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        Check(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &nameLength,
                             &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, stmt, "Describing a result column");
        SQLLEN isUnsigned = SQL_FALSE;
        // The result is not checked: when the call fails, isUnsigned stays SQL_FALSE and the
        // column is treated as signed.
        SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_UNSIGNED, nullptr, 0,
                        nullptr, &isUnsigned);
        column.Name = reinterpret_cast<const char*>(name);
        column.SqlType = type;
        column.Size = size;
        // Character columns are never taken as unsigned, whatever the driver reports.
        column.AdoType = AdoTypeFromOdbc(type, isUnsigned == SQL_TRUE && !IsCharacterType(type));
        column.Type = FieldTypeFromDataType(column.AdoType);
        column.Kind = ValueKindOf(type);
        // A date-as-text entry whose name matches turns the column into a date or timestamp; when
        // several match, the last one wins.
        for (const DateAsText& date : m_datesAsText) {
            if (!SameName(date.Name, column.Name))
                continue;
            column.SqlType = date.WithTime ? SQL_TYPE_TIMESTAMP : SQL_TYPE_DATE;
            column.AdoType = AdoTypeFromOdbc(column.SqlType, false);
            column.Type = FieldTypeFromDataType(column.AdoType);
            column.Kind = ValueKindOf(column.SqlType);
        }
    }
}

// A bound column is filled by SQLFetch itself, which spares one driver manager call per value.
// Only drivers that allow SQLGetData on a bound column get bindings: a value longer than its
// buffer is then read again whole. Catalog rowsets stay unbound; they are small.
void OdbcQuery::BindColumns() {
    const SQLHANDLE stmt = Stmt();
    SQLUINTEGER extensions = 0;
    // Without SQL_GD_BOUND, or when SQLGetInfo fails, no column is bound and the row buffer stays
    // empty.
    if (!SQL_SUCCEEDED(SQLGetInfo(m_session->Dbc.Get(), SQL_GETDATA_EXTENSIONS, &extensions,
                                  sizeof extensions, nullptr)) ||
        (extensions & SQL_GD_BOUND) == 0)
        return;
    size_t offset = 0;
    for (OdbcColumn& column : m_columns) {
        if (column.Kind == ValueKind::Text) {
            // Up to four bytes a character once the driver hands over UTF-8.
            column.Width = static_cast<SQLLEN>(std::clamp<SQLULEN>(
                std::min(column.Size, kMaxBoundWidth) * 4 + 1, kMinBoundWidth, kMaxBoundWidth));
        } else if (column.Kind == ValueKind::Binary) {
            column.Width = static_cast<SQLLEN>(
                std::clamp<SQLULEN>(column.Size, kMinBoundWidth, kMaxBoundWidth));
        } else {
            // Fixed-width kinds take the width of their C type from InfoOf.
            column.Width = InfoOf(column.Kind).Width;
        }
        column.Offset = offset;
        // Each slot is rounded up to 16 bytes: a width of 41 takes 48 and the next column starts
        // at 48; a width of 64 takes exactly 64.
        offset += (static_cast<size_t>(column.Width) + kBoundAlignment - 1) / kBoundAlignment *
                  kBoundAlignment;
    }
    // The buffer gets its full size before any SQLBindCol, because the bound addresses point into
    // it and must not move while the statement lives.
    m_rowBuffer.assign(offset, '\0');
    m_indicators.assign(static_cast<size_t>(m_resultColumns), 0);
    for (int i = 0; i < m_resultColumns; ++i) {
        OdbcColumn& column = m_columns[static_cast<size_t>(i)];
        // A column the driver will not bind is read with SQLGetData.
        column.Bound =
            SQL_SUCCEEDED(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1),
                                     InfoOf(column.Kind).CType, m_rowBuffer.data() + column.Offset,
                                     column.Width, &m_indicators[static_cast<size_t>(i)]));
    }
}

bool OdbcQuery::FetchRow() {
    const SQLHANDLE stmt = Stmt();
    for (;;) {
        SQLRETURN rc = SQL_SUCCESS;
        // Some drivers leave the indicator of a bound value they do not think needs one (a
        // MariaDB BIT): the NULL of an earlier row must not stay.
        std::fill(m_indicators.begin(), m_indicators.end(), 0);
        {
            const OdbcSession::BusyCall busy(*m_session, stmt);
            rc = SQLFetch(stmt);
        }
        // SQL_NO_DATA is the end of the result, not an error.
        if (rc == SQL_NO_DATA)
            return false;
        Check(rc, SQL_HANDLE_STMT, stmt, "Fetching a row");
        // Columns are read in ascending order on every fetch, which SQLGetData on unbound columns
        // generally requires.
        for (int i = 0; i < m_resultColumns; ++i) {
            if (m_columns[static_cast<size_t>(i)].Bound)
                LoadBoundColumn(i);
            else
                ReadColumn(i);
        }
        if (!m_schema)
            return true;
        // A row the schema does not keep is skipped and the next one is fetched.
        if (!m_schema->Keeps(m_columns))
            continue;
        m_schema->AdaptRow(m_columns);
        return true;
    }
}

void OdbcQuery::LoadBoundColumn(int index) {
    OdbcColumn& column = m_columns[static_cast<size_t>(index)];
    const SQLLEN indicator = m_indicators[static_cast<size_t>(index)];
    const char* data = m_rowBuffer.data() + column.Offset;
    column.Pending = false;
    column.Null = indicator == SQL_NULL_DATA;
    column.View = {};
    if (column.Null)
        return;
    if (IsFixedWidth(column.Kind)) {
        // Date kinds with a character C type arrive as text; an indicator at or past the buffer
        // width means the text was cut.
        if (InfoOf(column.Kind).CType == SQL_C_CHAR &&
            (indicator == SQL_NO_TOTAL || indicator >= column.Width)) {
            // A date's text longer than its buffer: read whole, never cut.
            ReadChunks(index, SQL_C_CHAR);
            const std::string text = column.Text;
            column.Decode(text.c_str());
            return;
        }
        column.Decode(data);
        return;
    }
    // A full buffer is read again too: not every driver reports the whole length of a value it
    // cut short.
    const SQLLEN room = column.Kind == ValueKind::Text ? column.Width - 1 : column.Width;
    if (indicator == SQL_NO_TOTAL || indicator < 0 || indicator >= room)
        ReadChunks(index, InfoOf(column.Kind).CType);
    else
        column.View = std::string_view(data, static_cast<size_t>(indicator));
    // GUIDs are lowered to a-z only when the session asks for it, and are then held as the
    // column's own text.
    if (column.SqlType == SQL_GUID && m_session->GuidsInLowerCase)
        column.SetText(LowerAZ(column.View));
}

void OdbcQuery::ReadChunks(int index, SQLSMALLINT cType) {
    OdbcColumn& column = m_columns[static_cast<size_t>(index)];
    const SQLHANDLE stmt = Stmt();
    // Character data is terminated by the driver, so each piece holds one byte less than its size;
    // binary data uses the whole piece.
    const size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    // The chunk buffer is allocated on first need and kept for the query's life.
    if (m_buffer.empty())
        m_buffer.resize(kChunkSize);
    column.Text.clear();
    column.View = {};
    column.Pending = false;
    column.Null = false;
    // A 2000-character value: the first 512-byte piece yields 511 characters and a truncation, the
    // next 64 KiB piece reports the remaining 1489, which fit, and the loop ends.
    size_t size = kFirstChunkSize;
    for (;; size = m_buffer.size()) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(index + 1), cType,
                                        m_buffer.data(), static_cast<SQLLEN>(size), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, SQL_HANDLE_STMT, stmt, "Reading a value");
        if (indicator == SQL_NULL_DATA) {
            column.Null = true;
            return;
        }
        const size_t room = size - terminator;
        // A cut piece appends all its room and continues, unless the call returned plain
        // SQL_SUCCESS, which ends the value here.
        if (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room) {
            column.Text.append(m_buffer.data(), room);
            if (rc == SQL_SUCCESS)
                break;
            continue;
        }
        column.Text.append(m_buffer.data(), static_cast<size_t>(indicator));
        break;
    }
    // The view refers to the column's own text, which lives until the column is read again.
    column.View = column.Text;
}

void OdbcQuery::ReadColumn(int index) {
    OdbcColumn& column = m_columns[static_cast<size_t>(index)];
    column.Pending = false;
    column.View = {};
    if (!IsFixedWidth(column.Kind)) {
        ReadChunks(index, InfoOf(column.Kind).CType);
        return;
    }
    const SQLHANDLE stmt = Stmt();
    const ValueKindInfo& info = InfoOf(column.Kind);
    // Fixed-width values are read into this aligned local buffer and decoded from it at once.
    alignas(kBoundAlignment) char value[64] = {};
    SQLLEN indicator = 0;
    Check(SQLGetData(stmt, static_cast<SQLUSMALLINT>(index + 1), info.CType, value, info.Width,
                     &indicator),
          SQL_HANDLE_STMT, stmt, "Reading a value");
    column.Null = indicator == SQL_NULL_DATA;
    if (!column.Null)
        column.Decode(value);
}

// Checks only the index range; metadata can be read without a current row.
const OdbcColumn& OdbcQuery::ColumnAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        throw DatabaseError(std::string(kNoSuchField) + std::to_string(index));
    return m_columns[static_cast<size_t>(index)];
}

// Value accessors need an open query positioned on a row.
const OdbcColumn& OdbcQuery::CurrentColumn(int index) const {
    if (!m_open)
        throw DatabaseError(std::string(kNotOpen));
    if (m_eof)
        throw DatabaseError(std::string(kNoCurrentRow));
    return ColumnAt(index);
}

int OdbcQuery::FieldCount() const {
    return static_cast<int>(m_columns.size());
}
const std::string& OdbcQuery::FieldName(int index) const {
    return ColumnAt(index).Name;
}
FieldType OdbcQuery::FieldTypeOf(int index) const {
    return ColumnAt(index).Type;
}
std::int32_t OdbcQuery::DataTypeOf(int index) const {
    return ColumnAt(index).AdoType;
}
bool OdbcQuery::IsBinary(int index) const {
    return ColumnAt(index).Kind == ValueKind::Binary;
}
bool OdbcQuery::IsNull(int index) const {
    return CurrentColumn(index).Null;
}

std::string_view OdbcQuery::AsText(int index) const {
    const OdbcColumn& column = CurrentColumn(index);
    if (column.Null)
        return {};
    return column.TextValue();
}

DateTime OdbcQuery::AsDateTime(int index) const {
    const OdbcColumn& column = CurrentColumn(index);
    const bool isDate = column.Kind == ValueKind::Date || column.Kind == ValueKind::Time ||
                        column.Kind == ValueKind::Timestamp;
    // Throws for columns of other kinds, for NULL and for values marked NotADateOrTime.
    if (!isDate || column.Null || column.NotADateOrTime)
        throw DatabaseError(FillPattern(kNotADate, column.Name));
    return column.Date;
}

std::int64_t OdbcQuery::AsInteger(int index) const {
    const OdbcColumn& column = CurrentColumn(index);
    // NULL reads as 0, not as an error.
    if (column.Null)
        return 0;
    const std::string_view text = column.TextValue();
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The whole text must parse: "-5" passes, while "12a" and " 5" throw, since from_chars does
    // not skip blanks; the message ends with the text.
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        throw DatabaseError(FillPattern(kNotAnInteger, column.Name).append(text));
    return value;
}

bool OdbcQuery::AsBoolean(int index) const {
    const OdbcColumn& column = CurrentColumn(index);
    if (column.Null)
        return false;
    const std::string_view text = column.TextValue();
    // kTrue and kFalse are compared by SameName; any other text must be an integer, and every
    // nonzero one is true.
    if (SameName(text, kTrue))
        return true;
    if (SameName(text, kFalse))
        return false;
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        throw DatabaseError(FillPattern(kNotABoolean, column.Name).append(text));
    return value != 0;
}

int OdbcQuery::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (SameName(m_columns[i].Name, name))
            return static_cast<int>(i);
    }
    // -1 when no column has that name.
    return -1;
}

bool OdbcQuery::IsEmpty() const {
    // A closed query counts as empty and as at its end.
    return !m_open || m_empty;
}

bool OdbcQuery::Eof() const {
    return !m_open || m_eof;
}

void OdbcQuery::First() {
    if (!m_open)
        throw DatabaseError(std::string(kNotOpen));
    // Already on the first row: nothing to run again.
    if (m_rowIndex == 0)
        return;
    // The cursor only moves forward: going back means running the request again.
    const Request request = m_request;
    // The schema is saved because Close resets it.
    const auto schema = m_schema;
    Close();
    m_schema = schema;
    Run(request);
}

void OdbcQuery::Next() {
    if (!m_open)
        throw DatabaseError(std::string(kNotOpen));
    if (m_eof)
        return;
    // The index only tells First whether the cursor has left the first row.
    ++m_rowIndex;
    m_eof = !FetchRow();
}

std::int64_t OdbcQuery::RecordCount() {
    if (!m_open)
        return 0;
    if (m_empty)
        return 0;
    // A second statement walks the same request, so the position of this one is kept.
    OdbcQuery counter(m_session);
    // The counter gets the same schema, so rows it would drop are not counted; it walks every row
    // and is closed by its destructor.
    counter.m_schema = m_schema;
    counter.Run(m_request);
    std::int64_t count = 0;
    while (!counter.Eof()) {
        ++count;
        counter.Next();
    }
    return count;
}

void OdbcQuery::Close() noexcept {
    // The statement goes first: its bindings point into the row buffer.
    m_stmt.reset();
    m_rowBuffer.clear();
    m_indicators.clear();
    m_open = false;
    m_eof = true;
    m_empty = true;
    m_rowIndex = 0;
    // Columns are cleared after the statement is freed, along with the buffers its bindings
    // pointed into.
    m_columns.clear();
    m_schema.reset();
}

void OdbcQuery::ExecSQL() {
    Close();
    // A failing command leaves the count at -1.
    m_rowsAffected = -1;
    // One statement handle serves every command of this query.
    if (!m_execStmt || !*m_execStmt)
        m_execStmt = m_session->NewStatement<DatabaseError>();
    const SQLHANDLE handle = m_execStmt->Get();
    // The cursor is closed on every path, after a failure's diagnostics have been read.
    const CursorCloser closer{handle};
    SQLRETURN rc = SQL_SUCCESS;
    {
        const OdbcSession::BusyCall busy(*m_session, handle);
        rc = SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(m_sql.data()),
                           static_cast<SQLINTEGER>(m_sql.size()));
    }
    Check(rc, SQL_HANDLE_STMT, handle, "Executing the statement");
    SQLLEN count = -1;
    // SQL_NO_DATA, such as an update that matched no row, counts as 0; otherwise SQLRowCount
    // decides, and -1 stays when it fails.
    if (rc == SQL_NO_DATA)
        count = 0;
    else if (!SQL_SUCCEEDED(SQLRowCount(handle, &count)))
        count = -1;
    m_rowsAffected = count;
}

}  // namespace vorlanex::db
