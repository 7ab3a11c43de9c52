/*
 * Maps the rowsets of the ODBC catalog functions onto the column names and values of the OLE DB
 * schema rowsets. AdaptColumns runs once on the described columns. It renames them by position and
 * records where TABLE_NAME, DATA_TYPE, TYPE_NAME, NULLABLE and IS_NULLABLE sit. Keeps and AdaptRow
 * then read those positions on every fetched row, so AdaptColumns must run first. Foreign key
 * rowsets are left as the driver gives them.
 */
#include "db/OdbcSchemaRowset.h"

#include <charconv>

#include "model/NameCompare.h"

namespace vorlanex::db {

namespace {
OdbcColumn& at(std::vector<OdbcColumn>& columns, int index) {
    return columns[static_cast<size_t>(index)];
}
const OdbcColumn& at(const std::vector<OdbcColumn>& columns, int index) {
    return columns[static_cast<size_t>(index)];
}
}  // namespace

void SchemaRowsetAdapter::AdaptColumns(std::vector<OdbcColumn>& columns) {
    const int count = static_cast<int>(columns.size());
    // Positions past the described columns are skipped, so a driver with fewer columns keeps what
    // it has.
    auto rename = [&](int index, const char* name) {
        if (index < count)
            at(columns, index).Name = name;
    };
    // Cleared first, because the early returns below leave these unset for every rowset other than
    // Columns.
    m_dataTypeColumn = m_typeNameColumn = m_nullableColumn = m_isNullableColumn = -1;
    // Foreign keys keep ODBC's names; they are read by position.
    if (m_rowset == SchemaRowset::ForeignKeys)
        return;
    rename(0, "TABLE_CATALOG");
    rename(1, "TABLE_SCHEMA");
    rename(2, "TABLE_NAME");
    m_tableNameColumn = count > 2 ? 2 : -1;
    if (m_rowset == SchemaRowset::Tables) {
        rename(3, "TABLE_TYPE");
        rename(4, "DESCRIPTION");
        return;
    }
    rename(3, "COLUMN_NAME");
    if (m_rowset != SchemaRowset::Columns)
        return;
    rename(4, "DATA_TYPE");
    rename(5, "TYPE_NAME");
    rename(10, "NULLABLE");
    m_dataTypeColumn = count > 4 ? 4 : -1;
    m_typeNameColumn = count > 5 ? 5 : -1;
    m_nullableColumn = count > 10 ? 10 : -1;
    // In ODBC 3, SQLColumns gives IS_NULLABLE as its 18th column, index 17. A driver with fewer
    // columns gets an empty column appended, whose value AdaptRow fills.
    if (count > 17) {
        m_isNullableColumn = 17;
    } else {
        columns.emplace_back();
        m_isNullableColumn = static_cast<int>(columns.size()) - 1;
    }
    OdbcColumn& isNullable = at(columns, m_isNullableColumn);
    isNullable.Name = "IS_NULLABLE";
    // These are the codes AdoTypeFromOdbc gives SQL_BIT and SQL_INTEGER, matching the values
    // AdaptRow writes.
    isNullable.AdoType = 11;
    isNullable.Type = FieldType::Boolean;
    if (m_dataTypeColumn >= 0) {
        OdbcColumn& dataType = at(columns, m_dataTypeColumn);
        dataType.AdoType = 3;
        dataType.Type = FieldType::Integer;
    }
}

bool SchemaRowsetAdapter::Keeps(const std::vector<OdbcColumn>& columns) const {
    // Example: the filter "my_table" is a pattern, so the catalog may also return "myXtable", and
    // that row is dropped. A filter without _ or % keeps every row.
    return !m_tableFilter || m_tableNameColumn < 0 ||
           m_tableFilter->find_first_of("_%") == std::string::npos ||
           SameName(at(columns, m_tableNameColumn).TextValue(), *m_tableFilter);
}

void SchemaRowsetAdapter::AdaptRow(std::vector<OdbcColumn>& columns) const {
    if (m_dataTypeColumn >= 0) {
        OdbcColumn& dataType = at(columns, m_dataTypeColumn);
        const std::string_view codeText = dataType.TextValue();
        int code = 0;
        // A failed parse leaves code at 0, which AdoTypeFromOdbc maps to 0.
        std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        bool isUnsigned = false;
        // Example: TYPE_NAME "INT UNSIGNED" with SQL_INTEGER gives 19 instead of 3. Character
        // types are never marked unsigned.
        if (m_typeNameColumn >= 0)
            isUnsigned =
                ContainsText(UpperAZ(at(columns, m_typeNameColumn).TextValue()), "UNSIGNED");
        const auto sqlType = static_cast<SQLSMALLINT>(code);
        dataType.SetText(
            std::to_string(AdoTypeFromOdbc(sqlType, isUnsigned && !IsCharacterType(sqlType))));
    }
    if (m_isNullableColumn >= 0) {
        OdbcColumn& isNullable = at(columns, m_isNullableColumn);
        bool nullable = false;
        if (m_nullableColumn >= 0) {
            const OdbcColumn& source = at(columns, m_nullableColumn);
            // Only the exact text of SQL_NULLABLE counts. NULL, SQL_NO_NULLS and
            // SQL_NULLABLE_UNKNOWN all give false.
            nullable = !source.Null && source.TextValue() == std::to_string(SQL_NULLABLE);
        }
        isNullable.Null = false;
        isNullable.SetText(std::string(nullable ? kTrue : kFalse));
    }
}

}  // namespace vorlanex::db
