#pragma once

// The one helper through which tests set up and read their databases: a connection of the
// program's own database layer, opened on a connection string.
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"

namespace vorlanex::testing {

class TestConnection {
public:
    explicit TestConnection(const std::string& connectionString)
        : m_connection(db::CreateConnection()) {
        m_connection->SetConnectionString(connectionString);
        m_connection->Open();
    }

    db::IConnection& Connection() { return *m_connection; }

    void Exec(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->ExecSQL();
    }
    // For clean-ups that may find nothing to clean.
    void ExecQuietly(const std::string& sql) {
        try {
            Exec(sql);
        } catch (const db::DatabaseError&) {
        }
    }
    // Every row of a query, each value as its text or "NULL".
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        auto query = m_connection->CreateQuery();
        query->SetSQL(sql);
        query->Open();
        std::vector<std::vector<std::string>> rows;
        for (query->First(); !query->Eof(); query->Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < query->FieldCount(); ++i)
                row.push_back(query->IsNull(i) ? "NULL" : std::string(query->AsText(i)));
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // The first value of the first row; "<none>" for no row.
    std::string Scalar(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }

private:
    std::unique_ptr<db::IConnection> m_connection;
};

}  // namespace vorlanex::testing
