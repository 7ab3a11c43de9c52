#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"

namespace vorlanex {

// A problem makes statements fail; a warning may, or makes the rows depend on what the target
// holds already.
enum class FindingSeverity : std::uint8_t { Warning, Problem };

// The kind of the finding for a ticked table the target lacks.
inline constexpr std::string_view kMissingTable = "missing-table";

struct CheckFinding {
    FindingSeverity Severity = FindingSeverity::Problem;
    // A short fixed word for programs: "missing-table", "missing-column", "too-long" and so on.
    std::string Kind;
    std::string Table;
    // Empty for a finding about the whole table.
    std::string Column;
    std::string Message;
};

// A column of a table the check creates, with the type the source declares and the one the
// target gets (the type table's or a rule's).
struct PlannedColumn {
    std::string Column;
    std::string SourceType;
    std::string TargetType;
};

// A table the check created in the target, with the statement that did it; or, among AfterRun,
// an index or foreign key a run will add once its rows have arrived.
struct CreatedTable {
    std::string Table;
    std::string Statement;
    std::vector<PlannedColumn> Columns;
};

struct CheckReport {
    int Tables = 0;
    std::vector<CreatedTable> Created;
    // With CreateKeys: the indexes and foreign keys a run will add, as statements.
    std::vector<CreatedTable> AfterRun;
    std::vector<CheckFinding> Findings;

    int Count(FindingSeverity severity) const;
};

struct CheckOptions {
    // Reads the keys of both tables to count the source rows whose key the target holds
    // already (only when the run does not delete first).
    bool CountExistingKeys = true;
    // Creates each ticked table the target lacks from the source catalog (its exported columns
    // with the nearest types, NOT NULL and the primary key), then checks it like the others. A
    // table that cannot be created is a problem with the driver's message; the others go on.
    // Existing tables are never altered.
    bool CreateMissingTables = false;
    // With CreateMissingTables: the statements are worked out and reported as created, and none
    // is run (check --create --ddl).
    bool StatementsOnly = false;
};

// Checks, before anything is written, whether the target takes the ticked tables of the
// selection: tables and columns under the names the script uses, NOT NULL columns that get no
// value, values longer or larger than the target's columns (measured in the source where the
// declarations cannot tell), keys the target holds already, and foreign keys whose table comes
// later or not at all. Tables without fields get the source catalog's, as an export does.
// Throws DatabaseError when a catalog cannot be read. Both connections must be open; the
// catalogs of PostgreSQL, MySQL/MariaDB and SQLite are read, other engines give a warning.
CheckReport CheckTarget(db::IConnection& source, db::IConnection& target, TZTDBSchema& schema,
                        const TConnInfo& info, const MiscOptions& misc,
                        const CheckOptions& options = {});

// "created  Table: CREATE TABLE ...", one line without its line end; for an index or key a run
// will add, "after-run  Table: CREATE INDEX ...".
std::string CreatedLine(const CreatedTable& created, bool afterRun = false);
// "problem  Table.Column: message", one line without its line end.
std::string FindingLine(const CheckFinding& finding);
// The created table as one line of JSON: severity "created", kind "created-table", table and
// the statement as its message; for an index or key a run will add, severity "after-run" and
// kind "added-after-run".
std::string CreatedJson(const CreatedTable& created, bool afterRun = false);
// The finding as one line of JSON: severity, kind, table, column (null for the table), message.
std::string FindingJson(const CheckFinding& finding);
// "3 tables checked: 2 problems, 1 warning".
std::string CheckTotalsLine(const CheckReport& report);

}  // namespace vorlanex
