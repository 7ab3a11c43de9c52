#include "db/MySqlBulkSession.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "db/OdbcConnectionString.h"
#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {

constexpr unsigned kConnectTimeoutSeconds = 15;

// The connection string's settings the session knows how to match, and those that change
// nothing it does. Any other makes the connection one the session could not be sure to match.
constexpr std::string_view kMatched[] = {
    "SERVER", "PORT",    "DATABASE", "DB",     "UID",       "USER",     "PWD",
    "PASSWORD", "SOCKET", "INITSTMT", "CHARSET", "SSLCA",   "SSLCERT",  "SSLKEY",
    "SSLVERIFY", "FORCETLS"};
constexpr std::string_view kHarmless[] = {"DRIVER",      "DSN",    "DESCRIPTION", "OPTION",
                                          "OPTIONS",     "NO_PROMPT", "CONN_TIMEOUT",
                                          "NO_SSPS",     "NO_CACHE"};

template <size_t N>
bool listed(std::string_view key, const std::string_view (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](std::string_view k) { return SameName(k, key); });
}

// "03.01.0015" gives "[ma-3.1.15]", as MariaDB's ODBC driver begins its messages.
std::string driverTag(std::string_view version) {
    std::string tag;
    while (!version.empty()) {
        const size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        int number = 0;
        const auto result = std::from_chars(part.data(), part.data() + part.size(), number);
        if (result.ec != std::errc() || result.ptr != part.data() + part.size())
            return {};
        tag += (tag.empty() ? "" : ".") + std::to_string(number);
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    return tag.empty() ? tag : "[ma-" + tag + "]";
}

// The rows of the load that runs, served to the server by the session's own local-infile
// handler. A request at any other time, or for any other name, is refused: no file is opened.
struct RowSource {
    std::string_view Rows;
    size_t At = 0;
    // The most a packet of rows carries: the server refuses a packet beyond its
    // max_allowed_packet, and drops the session with it.
    size_t Piece = 8192;
    bool Expected = false;
    std::string Asked;
};

int serveInit(void** handle, const char* fileName, void* userData) {
    auto* source = static_cast<RowSource*>(userData);
    *handle = source;
    source->Asked = fileName ? fileName : "";
    if (!source->Expected || source->Asked != kMySqlRowsFile)
        return 1;
    source->At = 0;
    return 0;
}

int serveRead(void* handle, char* buffer, unsigned int length) {
    auto* source = static_cast<RowSource*>(handle);
    const size_t count =
        std::min<size_t>({length, source->Piece, source->Rows.size() - source->At});
    std::memcpy(buffer, source->Rows.data() + source->At, count);
    source->At += count;
    return static_cast<int>(count);
}

void serveEnd(void* /*handle*/) {}

int serveError(void* handle, char* message, unsigned int length) {
    const auto* source = static_cast<const RowSource*>(handle);
    std::snprintf(message, length,
                  "the server asked for the file '%s', which the program does not send",
                  source->Asked.c_str());
    return CR_UNKNOWN_ERROR;
}

constexpr unsigned long kLoadPacketBytes = 256 * 1024;

// loads: the session may run LOAD DATA LOCAL, served by the handler it is given next; any
// other session refuses every file the server asks for.
MYSQL* connect(const MySqlSessionSetup& setup, bool loads) {
    MYSQL* mysql = mysql_init(nullptr);
    if (mysql == nullptr)
        return nullptr;
    const unsigned timeout = kConnectTimeoutSeconds;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const unsigned int localInfile = loads ? 1 : 0;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The rows of a load go in packets of this size: the library's 8 KB would cost a system
    // call and a wake of the server for every 8 KB of rows.
    const unsigned long netBuffer = kLoadPacketBytes;
    mysql_optionsv(mysql, MYSQL_OPT_NET_BUFFER_LENGTH, &netBuffer);
    if (!setup.SslCa.empty() || !setup.SslCert.empty() || !setup.SslKey.empty()) {
        mysql_ssl_set(mysql, setup.SslKey.empty() ? nullptr : setup.SslKey.c_str(),
                      setup.SslCert.empty() ? nullptr : setup.SslCert.c_str(),
                      setup.SslCa.empty() ? nullptr : setup.SslCa.c_str(), nullptr, nullptr);
    }
    const my_bool yes = 1;
    if (setup.SslVerify)
        mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
    if (setup.ForceTls)
        mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &yes);
    const auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    if (!mysql_real_connect(mysql, orNull(setup.Host), setup.User.c_str(), setup.Password.c_str(),
                            orNull(setup.Database), setup.Port, orNull(setup.Socket), 0)) {
        mysql_close(mysql);
        return nullptr;
    }
    return mysql;
}

class MySqlBulkSession final : public IBulkSession {
public:
    MySqlBulkSession(MYSQL* mysql, MySqlSessionSetup setup,
                     std::shared_ptr<BulkSessionRegistry> registry)
        : m_mysql(mysql), m_setup(std::move(setup)), m_registry(std::move(registry)) {
        m_threadId = mysql_thread_id(m_mysql);
        m_serverTag = std::string("[") + mysql_get_server_info(m_mysql) + "]";
        // Only the program's own rows are ever served: the handler opens no file.
        mysql_set_local_infile_handler(m_mysql, serveInit, serveRead, serveEnd, serveError,
                                       &m_source);
        m_source.Piece = loadPiece();
        if (m_registry)
            m_registry->Add(this);
    }
    ~MySqlBulkSession() override {
        if (m_registry)
            m_registry->Remove(this);
        mysql_close(m_mysql);
        std::fill(m_setup.Password.begin(), m_setup.Password.end(), '\0');
    }
    MySqlBulkSession(const MySqlBulkSession&) = delete;
    MySqlBulkSession& operator=(const MySqlBulkSession&) = delete;

    void Execute(const std::string& sql) override { run(sql); }

    void Copy(const std::string& sql, std::string_view rows) override {
        m_source.Rows = rows;
        m_source.Expected = true;
        struct Done {
            RowSource& source;
            ~Done() {
                source.Expected = false;
                source.Rows = {};
            }
        } done{m_source};
        run(sql);
    }

    std::vector<std::uint32_t> ColumnTypes(const std::string& /*query*/) override { return {}; }
    std::int64_t RowsAffected() const override { return m_rowsAffected; }
    std::int64_t WarningCount() const override { return m_warnings; }

    // A session of its own asks the server to stop this session's statement.
    void CancelRunning() noexcept override {
        const std::lock_guard lock(m_cancelMutex);
        MYSQL* other = connect(m_setup, false);
        if (other == nullptr)
            return;
        const std::string kill = "KILL QUERY " + std::to_string(m_threadId);
        mysql_real_query(other, kill.data(), kill.size());
        mysql_close(other);
    }

private:
    // The packet of rows as large as the library's buffer and the server's bound allow.
    size_t loadPiece() {
        constexpr std::string_view query = "SELECT @@max_allowed_packet";
        size_t piece = 8192;
        if (mysql_real_query(m_mysql, query.data(), query.size()) != 0)
            return piece;
        if (MYSQL_RES* result = mysql_store_result(m_mysql)) {
            if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) {
                const unsigned long long packet = std::strtoull(row[0], nullptr, 10);
                // Room for the packet's header and the protocol's own bytes.
                if (packet > 2 * 1024)
                    piece = static_cast<size_t>(
                        std::clamp<unsigned long long>(packet - 1024, 1024, kLoadPacketBytes));
            }
            mysql_free_result(result);
        }
        return piece;
    }

    void run(const std::string& sql) {
        m_rowsAffected = -1;
        m_warnings = -1;
        if (mysql_real_query(m_mysql, sql.data(), sql.size()) != 0)
            throw error();
        // The rows of a statement that returns any are read and let go.
        if (MYSQL_RES* result = mysql_store_result(m_mysql))
            mysql_free_result(result);
        else if (mysql_field_count(m_mysql) != 0)
            throw error();
        m_rowsAffected = static_cast<std::int64_t>(mysql_affected_rows(m_mysql));
        m_warnings = mysql_warning_count(m_mysql);
    }

    // Worded as MariaDB's ODBC driver words it: "23000: [ma-3.1.15][10.11.6-MariaDB]Duplicate
    // entry ...", with the connection-lost SQLSTATE for a session that lost its server.
    DatabaseError error() const {
        const unsigned code = mysql_errno(m_mysql);
        std::string state = mysql_sqlstate(m_mysql);
        if (code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == 2055)
            state = "08S01";
        return DatabaseError(state + ": " + m_setup.DriverTag + m_serverTag + mysql_error(m_mysql),
                             state, static_cast<std::int32_t>(code));
    }

    MYSQL* m_mysql;
    MySqlSessionSetup m_setup;
    std::shared_ptr<BulkSessionRegistry> m_registry;
    RowSource m_source;
    unsigned long m_threadId = 0;
    std::string m_serverTag;
    std::int64_t m_rowsAffected = -1;
    std::int64_t m_warnings = -1;
    std::mutex m_cancelMutex;
};

}  // namespace

std::optional<MySqlSessionSetup> MySqlSetupFromOdbc(std::string_view completedOdbcString,
                                                    std::string_view driverVersion) {
    ConnectionItems items;
    try {
        items = ParseOdbcConnectionString(completedOdbcString);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
    for (const ConnectionItem& item : items) {
        if (!listed(item.Key, kMatched) && !listed(item.Key, kHarmless))
            return std::nullopt;
    }
    const auto value = [&items](std::initializer_list<std::string_view> keys) {
        for (std::string_view key : keys) {
            if (auto found = FindLastItem(items, key); found && !found->empty())
                return *found;
        }
        return std::string();
    };
    MySqlSessionSetup setup;
    setup.Host = value({"SERVER"});
    setup.Socket = value({"SOCKET"});
    if (setup.Host.empty() && setup.Socket.empty())
        return std::nullopt;
    // The session speaks utf8mb4, as the Unicode driver does; another character set would read
    // the rows otherwise than the driver's statements.
    if (const std::string charset = value({"CHARSET"});
        !charset.empty() && !SameName(charset, "utf8mb4"))
        return std::nullopt;
    if (const std::string port = value({"PORT"}); !port.empty()) {
        const auto result = std::from_chars(port.data(), port.data() + port.size(), setup.Port);
        if (result.ec != std::errc() || result.ptr != port.data() + port.size())
            return std::nullopt;
    }
    setup.Database = value({"DATABASE", "DB"});
    setup.User = value({"UID", "USER"});
    setup.Password = value({"PWD", "PASSWORD"});
    setup.InitStatement = value({"INITSTMT"});
    setup.SslCa = value({"SSLCA"});
    setup.SslCert = value({"SSLCERT"});
    setup.SslKey = value({"SSLKEY"});
    const auto flag = [&](std::string_view key) {
        const std::string text = value({key});
        return !text.empty() && text != "0";
    };
    setup.SslVerify = flag("SSLVERIFY");
    setup.ForceTls = flag("FORCETLS");
    setup.DriverTag = driverTag(driverVersion);
    return setup;
}

std::unique_ptr<IBulkSession> OpenMySqlBulkSession(const MySqlSessionSetup& setup,
                                                   std::shared_ptr<BulkSessionRegistry> registry) {
    MYSQL* mysql = connect(setup, true);
    if (mysql == nullptr)
        return nullptr;
    auto session = std::make_unique<MySqlBulkSession>(mysql, setup, std::move(registry));
    if (!setup.InitStatement.empty()) {
        try {
            session->Execute(setup.InitStatement);
        } catch (const DatabaseError&) {
            return nullptr;
        }
    }
    return session;
}

}  // namespace vorlanex::db
