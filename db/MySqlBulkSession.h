#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/Database.h"
#include "db/PgBulkSession.h"

namespace vorlanex::db {

// How to open a MariaDB Connector/C session like a MariaDB ODBC connection.
struct MySqlSessionSetup {
    std::string Host;
    unsigned Port = 0;
    std::string Socket;
    std::string Database;
    std::string User;
    std::string Password;
    // Run once connected, as the driver runs its INITSTMT.
    std::string InitStatement;
    std::string SslCa;
    std::string SslCert;
    std::string SslKey;
    bool SslVerify = false;
    bool ForceTls = false;
    // "[ma-3.1.15]": how the ODBC driver begins its messages, so that the error log reads the
    // same whichever session ran the statement.
    std::string DriverTag;
};

// The set-up for the server a MariaDB ODBC connection reached, read from the completed connection
// string the driver gave back. Nothing when the string names no server (a data source the string
// only names) or holds a setting the session could not be sure to match.
std::optional<MySqlSessionSetup> MySqlSetupFromOdbc(std::string_view completedOdbcString,
                                                    std::string_view driverVersion);

// A Connector/C session with the set-up, or nothing when it cannot connect. Its Copy runs a
// "LOAD DATA LOCAL INFILE" statement naming kMySqlRowsFile and serves the rows from memory: the
// session opens no file of the machine, whatever file the server asks for.
std::unique_ptr<IBulkSession> OpenMySqlBulkSession(const MySqlSessionSetup& setup,
                                                   std::shared_ptr<BulkSessionRegistry> registry);

// The name a LOAD DATA LOCAL statement of a MySQL bulk session gives its rows.
inline constexpr std::string_view kMySqlRowsFile = "vorlanex-rows";

}  // namespace vorlanex::db
