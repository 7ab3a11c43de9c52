#pragma once

#include <memory>
#include <string>

#include "db/Database.h"
#include "db/OdbcConnectionString.h"
#include "db/OdbcQuery.h"
#include "db/PgBulkSession.h"

namespace vorlanex::db {

// A connection over unixODBC. Keeps the program's connection string as given and connects
// with its ODBC translation; the driver's own login prompt is never shown.
class OdbcConnection final : public IConnection {
public:
    OdbcConnection();
    ~OdbcConnection() override;

    const std::string& ConnectionString() const override { return m_connectionString; }
    void SetConnectionString(std::string connectionString) override;
    bool Connected() const override;
    void Open() override;
    void Close() noexcept override;
    void BeginTrans() override;
    void CommitTrans() override;
    void RollbackTrans() override;
    std::unique_ptr<IQuery> CreateQuery() override;
    std::unique_ptr<IQuery> OpenSchema(SchemaRowset rowset,
                                       const std::vector<Restriction>& restrictions) override;
    void CancelRunning() noexcept override {
        m_session->CancelRunning();
        m_bulkSessions->CancelRunning();
    }
    std::unique_ptr<IBulkSession> OpenBulkSession() noexcept override;

private:
    void endTransaction(SQLSMALLINT completion);
    std::string m_connectionString;
    std::shared_ptr<OdbcSession> m_session;
    // The database the catalog rowsets are limited to, where the driver needs telling.
    std::optional<std::string> m_currentCatalog;
    // The completed ODBC string of a PostgreSQL or MySQL connection, from which a bulk session
    // reaches the same server; empty for every other server. For MySQL, the driver's version,
    // which its messages name.
    std::string m_postgresString;
    std::string m_mysqlString;
    std::string m_driverVersion;
    std::shared_ptr<BulkSessionRegistry> m_bulkSessions = std::make_shared<BulkSessionRegistry>();
};

// The driver lookup of the ODBC translation, answered by the driver manager.
OdbcDriverLookup MachineDriverLookup();

}  // namespace vorlanex::db
