#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/OdbcColumn.h"

namespace vorlanex::db {

// The catalog functions answer with ODBC column names and codes; the callers read the rowsets
// with the names and values of the OLE DB schema rowsets. This turns the one into the other.
class SchemaRowsetAdapter {
public:
    SchemaRowsetAdapter(SchemaRowset rowset, std::optional<std::string> tableFilter)
        : m_rowset(rowset), m_tableFilter(std::move(tableFilter)) {}

    // Renames and retypes the described columns; a Columns rowset gets IS_NULLABLE.
    void AdaptColumns(std::vector<OdbcColumn>& columns);
    // Table names given to the catalog are patterns, in which "_" and "%" match any character:
    // false for a row of another table that the pattern let through.
    bool Keeps(const std::vector<OdbcColumn>& columns) const;
    // The current row's DATA_TYPE as the ADO code and IS_NULLABLE as a boolean.
    void AdaptRow(std::vector<OdbcColumn>& columns) const;

private:
    SchemaRowset m_rowset;
    std::optional<std::string> m_tableFilter;
    int m_tableNameColumn = -1;
    int m_dataTypeColumn = -1;
    int m_typeNameColumn = -1;
    int m_nullableColumn = -1;
    int m_isNullableColumn = -1;
};

}  // namespace vorlanex::db
