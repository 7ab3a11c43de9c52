/*
 * Opens a direct libpq session to the PostgreSQL server that an ODBC connection reached, for COPY
 * loads and plain commands. PgSetupFromOdbc turns the completed ODBC connection string into libpq
 * keyword pairs plus the driver's ConnSettings SQL. OpenPgBulkSession connects with them, requires
 * standard_conforming_strings, runs the settings and returns a PgBulkSession. Each session
 * registers in a shared BulkSessionRegistry so that a cancel of the connection reaches it. Every
 * command reads all of its results through finish, which turns failures into DatabaseError worded
 * like the ODBC driver's errors.
 */
#include "db/PgBulkSession.h"

#include <libpq-fe.h>

#include <algorithm>
#include <mutex>

#include "db/OdbcConnectionString.h"
#include "model/NameCompare.h"
#include "model/TextHelpers.h"

namespace vorlanex::db {

namespace {

// libpq takes connect_timeout as text, in seconds.
constexpr const char* kConnectTimeoutSeconds = "15";

// The driver writes a password's special characters as %hh.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Example: "p%41ss%" becomes "pAss%". A % not followed by two hex digits, like the trailing
    // one, is kept as it is.
    const auto hex = HexDigitValue;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Worded as the ODBC driver words the server's errors (severity, message and detail; no hint),
// so that the error log reads the same whichever session ran the statement.
std::string DriverWording(const PGresult* result) {
    const auto field = [result](int code) -> std::string {
        const char* value = PQresultErrorField(result, code);
        return value ? value : "";
    };
    std::string severity = field(PG_DIAG_SEVERITY);
    // A missing severity falls back to ERROR, so the text always starts with a severity.
    std::string text = (severity.empty() ? std::string("ERROR") : severity) + ": " +
                       field(PG_DIAG_MESSAGE_PRIMARY);
    if (const std::string detail = field(PG_DIAG_MESSAGE_DETAIL); !detail.empty())
        text += "\nDETAIL: " + detail;
    return text + ";\nError while executing the query";
}

class PgBulkSession final : public IBulkSession {
public:
    PgBulkSession(PGconn* connection, std::shared_ptr<BulkSessionRegistry> registry)
        : m_connection(connection), m_registry(std::move(registry)) {
        // The cancel object is made once, up front, so CancelRunning on another thread works only
        // on it and never on m_connection.
        m_cancel = PQgetCancel(m_connection);
        if (m_registry)
            m_registry->Add(this);
    }
    ~PgBulkSession() override {
        // The session is unregistered first; Remove waits for the registry's mutex, so a cancel in
        // progress finishes before the cancel object is freed.
        if (m_registry)
            m_registry->Remove(this);
        {
            const std::lock_guard lock(m_cancelMutex);
            if (m_cancel)
                PQfreeCancel(m_cancel);
            m_cancel = nullptr;
        }
        PQfinish(m_connection);
    }
    PgBulkSession(const PgBulkSession&) = delete;
    PgBulkSession& operator=(const PgBulkSession&) = delete;

    void Execute(const std::string& sql) override {
        PGresult* result = PQexec(m_connection, sql.c_str());
        finish(result, PGRES_COMMAND_OK);
    }

    void Copy(const std::string& sql, std::string_view rows) override {
        PGresult* result = PQexec(m_connection, sql.c_str());
        // A statement that is not a COPY FROM STDIN, or that fails, is reported by finish with the
        // status it got.
        if (PQresultStatus(result) != PGRES_COPY_IN) {
            finish(result, PGRES_COPY_IN);
            return;
        }
        PQclear(result);
        // Rows go out in 1 MiB pieces, each within the int range PQputCopyData takes. The loop
        // stops at the first piece that fails.
        constexpr size_t kPiece = size_t{1} << 20;
        bool sent = true;
        for (size_t at = 0; sent && at < rows.size(); at += kPiece) {
            const std::string_view piece = rows.substr(at, kPiece);
            sent = PQputCopyData(m_connection, piece.data(), static_cast<int>(piece.size())) == 1;
        }
        // After a failed send, the copy is ended with an error message so the server aborts it.
        // The copy's final result then comes through PQgetResult.
        if (PQputCopyEnd(m_connection, sent ? nullptr : "the rows could not be sent") != 1)
            throw lost();
        finish(PQgetResult(m_connection), PGRES_COMMAND_OK);
    }

    std::string ServerSetting(const std::string& name) const override {
        const char* value = PQparameterStatus(m_connection, name.c_str());
        return value ? value : "";
    }

    std::vector<std::uint32_t> ColumnTypes(const std::string& query) override {
        PGresult* result = PQexec(m_connection, query.c_str());
        // On this path finish always throws, since the status cannot equal the expected one, so
        // the empty return is never reached.
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            finish(result, PGRES_TUPLES_OK);
            return {};
        }
        std::vector<std::uint32_t> types;
        for (int i = 0; i < PQnfields(result); ++i)
            types.push_back(PQftype(result, i));
        PQclear(result);
        // Further results of a multi-statement string are discarded, so the connection is ready
        // for the next command.
        drain();
        return types;
    }

    void CancelRunning() noexcept override {
        const std::lock_guard lock(m_cancelMutex);
        if (m_cancel) {
            // The text of a failed cancel is dropped; a cancel is only a request to the server.
            char message[256];
            PQcancel(m_cancel, message, sizeof message);
        }
    }

private:
    DatabaseError lost() const {
        std::string message = PQerrorMessage(m_connection);
        // Trailing newlines and spaces left on libpq's message are trimmed. 08S01 is the SQLSTATE
        // for a communication link failure.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        if (message.empty())
            message = "the server closed the connection";
        return DatabaseError("08S01: " + message, "08S01");
    }

    // Reads every result left of a command string.
    void drain() noexcept {
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
    }

    // Throws for a result other than the expected one, after every result of the command
    // string has been read.
    void finish(PGresult* result, ExecStatusType expected) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        // A command string whose last statement returns rows still counts as success where a
        // command result is expected.
        if (status == expected || (expected == PGRES_COMMAND_OK && status == PGRES_TUPLES_OK)) {
            PQclear(result);
            drain();
            return;
        }
        // A null result means libpq produced no result at all, which is treated like a dropped
        // connection.
        if (!result || PQstatus(m_connection) == CONNECTION_BAD) {
            PQclear(result);
            throw lost();
        }
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        // HY000, the general error state, is used when the server sent no SQLSTATE.
        const std::string sqlState = state ? state : "HY000";
        const std::string text = status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR
                                     ? DriverWording(result)
                                     : std::string("unexpected result: ") + PQresStatus(status);
        PQclear(result);
        drain();
        // Checked again after draining, because reading the remaining results can show that the
        // connection dropped.
        if (PQstatus(m_connection) == CONNECTION_BAD)
            throw lost();
        throw DatabaseError(sqlState + ": " + text, sqlState);
    }

    PGconn* m_connection;
    std::shared_ptr<BulkSessionRegistry> m_registry;
    std::mutex m_cancelMutex;
    PGcancel* m_cancel = nullptr;
};

}  // namespace

std::optional<PgSessionSetup> PgSetupFromOdbc(std::string_view completedOdbcString) {
    ConnectionItems items;
    try {
        items = ParseOdbcConnectionString(completedOdbcString);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
    // The first key with a non-empty value wins, taking that key's last occurrence. Example:
    // SERVER= (empty) with Servername=db1 gives db1.
    const auto value = [&items](std::initializer_list<std::string_view> keys) {
        for (std::string_view key : keys) {
            if (auto found = FindLastItem(items, key); found && !found->empty())
                return found;
        }
        return std::optional<std::string>();
    };
    const auto server = value({"SERVER", "Servername"});
    if (!server || value({"pqopt"}))
        return std::nullopt;
    PgParameters parameters{{"host", *server}};
    if (const auto port = value({"PORT"}))
        parameters.emplace_back("port", *port);
    if (const auto database = value({"DATABASE"}))
        parameters.emplace_back("dbname", *database);
    if (const auto user = value({"UID", "Username"}))
        parameters.emplace_back("user", *user);
    // libpq needs the plain password, not the driver's %hh form.
    if (const auto password = value({"PWD", "Password"}))
        parameters.emplace_back("password", PercentDecoded(*password));
    if (const auto ssl = value({"SSLmode", "sslmode"}))
        parameters.emplace_back("sslmode", *ssl);
    parameters.emplace_back("connect_timeout", kConnectTimeoutSeconds);
    // Fixed settings that no key of the ODBC string supplies; UTF8 makes COPY data and messages
    // travel as UTF-8.
    parameters.emplace_back("client_encoding", "UTF8");
    parameters.emplace_back("application_name", "vorlanex");
    return PgSessionSetup{std::move(parameters), value({"ConnSettings"}).value_or("")};
}

void BulkSessionRegistry::Add(IBulkSession* session) {
    const std::lock_guard lock(m_mutex);
    m_sessions.push_back(session);
}

void BulkSessionRegistry::Remove(IBulkSession* session) noexcept {
    const std::lock_guard lock(m_mutex);
    std::erase(m_sessions, session);
}

void BulkSessionRegistry::CancelRunning() noexcept {
    const std::lock_guard lock(m_mutex);
    // Runs under the registry's mutex, which Remove also takes, so no session is destroyed while
    // it is being cancelled.
    for (IBulkSession* session : m_sessions)
        session->CancelRunning();
}

std::unique_ptr<IBulkSession> OpenPgBulkSession(const PgSessionSetup& setup,
                                                std::shared_ptr<BulkSessionRegistry> registry) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    // The pointers refer into setup's strings, which outlive the call. Both arrays end with the
    // null pair that PQconnectdbParams needs.
    for (const auto& [keyword, value] : setup.Parameters) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 stops libpq from reading dbname as a connection string of its own.
    PGconn* connection = PQconnectdbParams(keywords.data(), values.data(), 0);
    // A failed connection comes back as a handle with a bad status, which is checked below.
    if (connection == nullptr)
        return nullptr;
    // Where backslashes in plain literals are escapes, COPY would read the program's literals
    // otherwise than its INSERTs.
    const char* conforming = PQparameterStatus(connection, "standard_conforming_strings");
    if (PQstatus(connection) != CONNECTION_OK || conforming == nullptr ||
        std::string_view(conforming) != "on") {
        PQfinish(connection);
        return nullptr;
    }
    auto session = std::make_unique<PgBulkSession>(connection, std::move(registry));
    if (!setup.Settings.empty()) {
        try {
            session->Execute(setup.Settings);
        } catch (const DatabaseError&) {
            // The session is destroyed on this return, which closes its connection.
            return nullptr;
        }
    }
    return session;
}

}  // namespace vorlanex::db
