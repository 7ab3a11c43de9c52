#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/Database.h"
#include "model/DatabaseEngine.h"
#include "model/SchemaModel.h"

namespace vorlanex {

// Whether a run must work out which rows its tables copy from other tables' rows: some ticked
// table takes dependent rows, or the rows chosen rows refer to are followed.
bool SubsetNeeded(const TZTDBSchema& schema, bool followKeys);

// Rows a foreign key of a table refers to that the run does not copy.
struct OrphanCount {
    std::string Table;
    // "(CustomerId) -> Customer"
    std::string Key;
    std::string ReferencedTable;
    std::int64_t Rows = 0;
};

// The rows each ticked table copies, as one condition on the source per table:
// - a table's row filter chooses its rows (none: every row);
// - a table that takes dependent rows chooses those that refer, through its foreign keys, to
//   rows chosen in other tables by their filters or as dependents themselves, and that pass
//   its own filter;
// - with followKeys, every row a chosen row refers to is chosen too, through rings of a table
//   referring to itself; a table not ticked that chosen rows refer to is ticked.
// The conditions are semi-joins the source evaluates itself: no key is held in the program.
class TRowSubset {
public:
    // Every table by its own row filter.
    TRowSubset() = default;

    // Reads the foreign keys of the tables concerned from the source catalog (ODBC's foreign key
    // catalog for engines whose own is not read). Where ticked is given, ticks the tables
    // followKeys reaches, with one line for each in it; else the selection stays as it is.
    // Throws DatabaseError, changing nothing, for a catalog that cannot be read, a dependent
    // table without a foreign key to a table whose rows are chosen, and a ring of foreign keys
    // among several tables.
    static TRowSubset Plan(db::IConnection& source, DatabaseEngine engine, TZTDBSchema& schema,
                           bool followKeys, std::vector<std::string>* ticked = nullptr);

    // The condition in parentheses that the rows the table copies pass, or empty for every row.
    std::string Where(const TZTTable& table) const;

    // For each foreign key of a ticked table to a ticked table whose rows are chosen, the chosen
    // rows that refer to rows not chosen (counted on the source; only counts above 0).
    std::vector<OrphanCount> CountOrphans(db::IConnection& source) const;

private:
    struct Edge {
        std::string From;
        std::string To;
        std::vector<std::string> Columns;
        std::vector<std::string> Referenced;
    };
    DatabaseEngine m_engine = DatabaseEngine::SQLite;
    bool m_planned = false;
    // By table name as the selection writes it: the condition, empty for every row.
    std::map<std::string, std::string> m_where;
    std::vector<Edge> m_edges;
};

}  // namespace vorlanex
