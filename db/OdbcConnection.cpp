/*
 * Opens, closes and drives one unixODBC connection whose handles live in a shared OdbcSession, so
 * queries created from it before or after Open use the same handles. Open translates the program's
 * string to ODBC and connects without a prompt, then asks what the server is. A MySQL or MariaDB
 * server limits the catalog rowsets to its current database and keeps the completed string for a
 * Connector/C bulk session. A PostgreSQL server keeps its string for a PostgreSQL bulk session and
 * reports GUIDs in lower case. Transactions switch autocommit off and back on, and Close rolls
 * back what is still open before disconnecting.
 */
#include "db/OdbcConnection.h"

#include "db/QueryMessages.h"

#include <algorithm>

#include "db/DataSources.h"
#include "db/MySqlBulkSession.h"
#include "db/OdbcConnectionString.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

constexpr SQLULEN kLoginTimeoutSeconds = 15;

// An absent restriction becomes a null pointer with length zero, which the ODBC catalog functions
// read as no restriction on that argument.
SQLCHAR* Text(const std::optional<std::string>& value) {
    return value ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(value->c_str())) : nullptr;
}
SQLSMALLINT Length(const std::optional<std::string>& value) {
    return value ? static_cast<SQLSMALLINT>(value->size()) : 0;
}

// The database a MySQL or MariaDB connection works in; nothing for other servers, whose catalog
// functions stay within the connected database by themselves.
std::optional<std::string> catalogOfMySql(SQLHDBC dbc) {
    SQLCHAR dbms[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
        return std::nullopt;
    // The DBMS name is compared upper-cased, so any spelling of MySQL or MariaDB the driver
    // reports matches.
    const std::string name = UpperAZ(reinterpret_cast<const char*>(dbms));
    if (name.find("MYSQL") == std::string::npos && name.find("MARIADB") == std::string::npos)
        return std::nullopt;
    SQLCHAR catalog[512] = {};
    SQLINTEGER catalogLength = 0;
    // A current catalog that cannot be read or is empty means no database was chosen, so the
    // rowsets get no limit.
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog,
                                         &catalogLength)) ||
        catalogLength <= 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(catalog));
}

// Only the DBMS name decides. A failed SQLGetInfo counts as not PostgreSQL.
bool IsPostgreSql(SQLHDBC dbc) {
    SQLCHAR dbms[128] = {};
    SQLSMALLINT length = 0;
    return SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)) &&
           UpperAZ(reinterpret_cast<const char*>(dbms)).find("POSTGRES") != std::string::npos;
}

}  // namespace

// DriverInstalled lists the machine's drivers afresh on each call and compares names with
// SameName. DriverOfDataSource gives an empty string for a data source it cannot find, which
// leaves TranslateOdbc with no driver defaults to add.
OdbcDriverLookup MachineDriverLookup() {
    OdbcDriverLookup lookup;
    lookup.DriverInstalled = [](std::string_view driver) {
        const auto drivers = ListDrivers();
        return std::any_of(drivers.begin(), drivers.end(), [&](const OdbcListEntry& entry) {
            return SameName(entry.Name, driver);
        });
    };
    lookup.DriverOfDataSource = [](std::string_view dataSource) {
        return DataSourceDriver(dataSource, DataSourceScope::All).value_or(std::string());
    };
    return lookup;
}

namespace {

// A completed string that only names its data source gets the data source's own settings, so
// that a session of the program's own reaches the same server.
std::string WithDataSourceSettings(const std::string& completed) {
    ConnectionItems items;
    try {
        items = ParseOdbcConnectionString(completed);
    } catch (const DatabaseError&) {
        return completed;
    }
    // Settings are added only when the string names a DSN and no SERVER. A string the parser
    // rejects comes back unchanged.
    const std::optional<std::string> dataSource = FindLastItem(items, "DSN");
    if (!dataSource || FindLastItem(items, "SERVER"))
        return completed;
    // The data source's settings come first, and only for keys the string lacks; the string's own
    // items follow. A data source with SERVER=h and UID=a and a string DSN=x;UID=u give
    // SERVER=h;DSN=x;UID=u.
    ConnectionItems withSettings;
    for (auto& [key, value] : DataSourceSettings(*dataSource)) {
        if (!FindLastItem(items, key))
            withSettings.push_back({std::move(key), std::move(value)});
    }
    withSettings.insert(withSettings.end(), items.begin(), items.end());
    return FormatOdbcConnectionString(withSettings);
}

}  // namespace

// The session exists from construction so that CreateQuery works before Open; Open fills in its
// handles.
OdbcConnection::OdbcConnection() : m_session(std::make_shared<OdbcSession>()) {}

OdbcConnection::~OdbcConnection() {
    Close();
}

void OdbcConnection::SetConnectionString(std::string connectionString) {
    m_connectionString = std::move(connectionString);
}

bool OdbcConnection::Connected() const {
    return m_session->Connected;
}

void OdbcConnection::Open() {
    if (m_session->Connected)
        return;
    // An open connection is left as it is. The translation runs before any handle is allocated, so
    // a malformed string allocates nothing.
    const std::string odbc = TranslateToOdbc(m_connectionString, MachineDriverLookup());

    EnvHandle env = AllocateEnvironment();
    DbcHandle connection = AllocateConnection(env);
    const SQLHANDLE dbc = connection.Get();
    // A server that does not answer must not block the window for good.
    Check(SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0),
          SQL_HANDLE_DBC, dbc, "Setting the login timeout");
    // The driver writes the completed connection string here: the resolved settings, including the
    // password.
    SQLCHAR out[4096];
    SQLSMALLINT outLength = 0;
    Check(
        SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(odbc.c_str())),
                         static_cast<SQLSMALLINT>(odbc.size()), out, sizeof out, &outLength,
                         SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc, "Opening the connection");
    // Queries created before the open share this session and work from now on.
    m_session->Env = std::move(env);
    // The handles join the session only after both checked calls above, and the state of any
    // earlier connection is reset with them.
    m_session->Dbc = std::move(connection);
    m_session->InTransaction = false;
    m_session->Connected = true;
    m_currentCatalog = catalogOfMySql(m_session->Dbc.Get());
    // Strings from an earlier connection are cleared so that a server of another kind cannot reuse
    // them.
    m_postgresString.clear();
    m_mysqlString.clear();
    m_session->GuidsInLowerCase = IsPostgreSql(m_session->Dbc.Get());
    // outLength is the full length the driver had, which can exceed the buffer. Clamping it to
    // 4095 keeps the copy inside out.
    std::string completed(reinterpret_cast<const char*>(out),
                                static_cast<size_t>(std::clamp<SQLSMALLINT>(
                                    outLength, 0, static_cast<SQLSMALLINT>(sizeof out - 1))));
    // PostgreSQL is tested first. MySQL or MariaDB is recognised by having a current catalog, so
    // such a connection with no database chosen keeps no bulk string.
    if (m_session->GuidsInLowerCase) {
        m_postgresString = completed;
    } else if (m_currentCatalog) {
        m_mysqlString = WithDataSourceSettings(completed);
        SQLCHAR version[64] = {};
        SQLSMALLINT versionLength = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(m_session->Dbc.Get(), SQL_DRIVER_VER, version, sizeof version,
                                     &versionLength)))
            m_driverVersion = reinterpret_cast<const char*>(version);
    }
    // The string holds the password; it is kept only where a bulk session needs it.
    std::fill(completed.begin(), completed.end(), '\0');
    // The output buffer held the same text, so it is wiped as well.
    std::fill(std::begin(out), std::end(out), SQLCHAR{0});
}

std::unique_ptr<IBulkSession> OdbcConnection::OpenBulkSession() noexcept {
    if (!m_session->Connected)
        return nullptr;
    try {
        // The string Open kept decides which session opens: MySQL first, then PostgreSQL. Any
        // other server, a string that yields no setup, or any exception gives nullptr, as noexcept
        // requires.
        if (!m_mysqlString.empty()) {
            const std::optional<MySqlSessionSetup> setup =
                MySqlSetupFromOdbc(m_mysqlString, m_driverVersion);
            return setup ? OpenMySqlBulkSession(*setup, m_bulkSessions) : nullptr;
        }
        if (m_postgresString.empty())
            return nullptr;
        const std::optional<PgSessionSetup> setup = PgSetupFromOdbc(m_postgresString);
        return setup ? OpenPgBulkSession(*setup, m_bulkSessions) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void OdbcConnection::Close() noexcept {
    OdbcSession& session = *m_session;
    if (!session.Connected)
        return;
    // Statements go before the rollback and the disconnect. The handles are reset only after
    // SQLDisconnect, the connection before the environment.
    session.ReleaseStatements();
    if (session.InTransaction) {
        // Work that was never committed is not kept.
        SQLEndTran(SQL_HANDLE_DBC, session.Dbc.Get(), SQL_ROLLBACK);
        session.InTransaction = false;
    }
    SQLDisconnect(session.Dbc.Get());
    // The string holds the password; it is kept no longer than the connection.
    std::fill(m_postgresString.begin(), m_postgresString.end(), '\0');
    m_postgresString.clear();
    std::fill(m_mysqlString.begin(), m_mysqlString.end(), '\0');
    m_mysqlString.clear();
    session.Dbc.Reset();
    session.Env.Reset();
    session.Connected = false;
}

void OdbcConnection::BeginTrans() {
    OdbcSession& session = *m_session;
    if (!session.Connected)
        throw DatabaseError(std::string(kNotConnected));
    const SQLHANDLE dbc = session.Dbc.Get();
    Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc, "Beginning a transaction");
    // A transaction here is autocommit switched off. The flag is set only after the attribute call
    // has been checked.
    session.InTransaction = true;
}

void OdbcConnection::CommitTrans() {
    endTransaction(SQL_COMMIT);
}

void OdbcConnection::RollbackTrans() {
    endTransaction(SQL_ROLLBACK);
}

void OdbcConnection::endTransaction(SQLSMALLINT completion) {
    OdbcSession& session = *m_session;
    if (!session.Connected)
        throw DatabaseError(std::string(kNotConnected));
    if (!session.InTransaction)
        throw DatabaseError(std::string(kNoTransaction));
    const SQLHANDLE dbc = session.Dbc.Get();
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc, completion), SQL_HANDLE_DBC, dbc,
          completion == SQL_COMMIT ? "Committing the transaction" : "Rolling back the transaction");
    // The flag is cleared right after the transaction ends, before autocommit is switched back on.
    // Close then has nothing to roll back even if that last call fails.
    session.InTransaction = false;
    Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc, "Ending the transaction");
}

std::unique_ptr<IQuery> OdbcConnection::CreateQuery() {
    // Each query shares the connection's session, so it sees the current handles and transaction
    // state.
    return std::make_unique<OdbcQuery>(m_session);
}

std::unique_ptr<IQuery> OdbcConnection::OpenSchema(SchemaRowset rowset,
                                                   const std::vector<Restriction>& restrictions) {
    // A missing or short restriction list leaves the later arguments unrestricted.
    auto at = [&](size_t index) -> Restriction {
        return index < restrictions.size() ? restrictions[index] : std::nullopt;
    };
    // MySQL and MariaDB list every database the login can see unless told which one.
    const Restriction catalog = at(0) ? at(0) : m_currentCatalog;
    const Restriction schema = at(1), table = at(2), type = at(3);
    OdbcQuery::Request request;
    switch (rowset) {
        case SchemaRowset::Tables:
            request = [=](SQLHANDLE stmt) {
                return SQLTables(stmt, Text(catalog), Length(catalog), Text(schema), Length(schema),
                                 Text(table), Length(table), Text(type), Length(type));
            };
            break;
        case SchemaRowset::Columns:
            request = [=](SQLHANDLE stmt) {
                return SQLColumns(stmt, Text(catalog), Length(catalog), Text(schema),
                                  Length(schema), Text(table), Length(table), nullptr, 0);
            };
            break;
        case SchemaRowset::PrimaryKeys:
            request = [=](SQLHANDLE stmt) {
                return SQLPrimaryKeys(stmt, Text(catalog), Length(catalog), Text(schema),
                                      Length(schema), Text(table), Length(table));
            };
            break;
        case SchemaRowset::ForeignKeys:
            request = [=](SQLHANDLE stmt) {
                // The restrictions go to the foreign-key table's arguments, so the rowset lists
                // the keys the table holds, not the keys that point at it.
                return SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0, Text(catalog),
                                      Length(catalog), Text(schema), Length(schema), Text(table),
                                      Length(table));
            };
            break;
    }
    auto query = std::make_unique<OdbcQuery>(m_session);
    // The table name goes along only for Tables and Columns; primary and foreign keys pass nothing
    // in its place.
    query->OpenSchema(rowset, std::move(request),
                      rowset == SchemaRowset::PrimaryKeys || rowset == SchemaRowset::ForeignKeys
                          ? std::nullopt
                          : table);
    return query;
}

}  // namespace vorlanex::db
