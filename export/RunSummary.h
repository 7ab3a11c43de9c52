#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlanex {

// What one table of a run came to.
struct TableSummary {
    std::string Table;
    std::int64_t RowsRead = 0;
    // Into a database only: the statements of its block executed, those that failed, and the
    // rows the target table holds after the run (nothing where they could not be counted).
    std::optional<std::int64_t> Statements;
    std::optional<std::int64_t> Failed;
    std::optional<std::int64_t> TargetRows;
    // Where rows whose key the target held already were kept or updated: the rows the table
    // gained (inserted) and the statements that met a key the target held (kept or updated),
    // from the target's own counts before and after the run.
    std::optional<std::int64_t> Inserted;
    std::optional<std::int64_t> Updated;
    std::optional<std::int64_t> Kept;
    double Seconds = 0;
    // After run --verify: "equal", or what differs ("2 missing, 1 differing").
    std::optional<std::string> Verified;
    // Where the rows took a slower way than the target's fastest, and why.
    std::vector<std::string> Notes;
};

// Adds to a count that stays unknown until something is added to it.
inline void AddCount(std::optional<std::int64_t>& count, std::optional<std::int64_t> more) {
    if (more)
        count = count.value_or(0) + *more;
}

// A run, table by table, in the order the tables ran.
struct RunSummary {
    std::vector<TableSummary> Tables;
    double Seconds = 0;
    // How the run ended: "complete", "cancelled" or "stopped" (with the error that stopped it
    // as the reason); empty while it runs.
    std::string Outcome;
    std::string Reason;

    TableSummary& For(const std::string& table);
};

// The summary as a table of plain text, one line a table and one of totals (with the columns
// inserted, updated and kept where rows were kept or updated); then the notes, a line each.
std::string SummaryText(const RunSummary& summary);
// The summary as a JSON object: "tables" (table, rows_read, statements, failed, target_rows,
// seconds; null where unknown; "inserted", "updated" and "kept" where rows were kept or
// updated; "notes" where there are any), "totals", "rows_per_second", and
// "outcome" with its "reason" once the run has ended.
std::string SummaryJson(const RunSummary& summary);

// The text as a JSON string, quotes included.
std::string JsonText(std::string_view text);

}  // namespace vorlanex
