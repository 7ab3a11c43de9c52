/*
 * Renders a RunSummary, the per-table counts of an export run, either as an aligned plain-text
 * table or as a JSON object. Both forms sum the tables with Sum and show unknown counts as '-' or
 * null. The inserted, updated and kept columns appear only where KeepsOrUpdates finds some table
 * holding one of them. The rate is the total rows read divided by the run's seconds.
 * RunSummary::For finds a table's entry by name or appends a new one, so entries keep the order in
 * which tables were first reported.
 */
#include "export/RunSummary.h"

#include <algorithm>
#include <cstdio>

namespace vorlanex {

namespace {

// Where a count was never known it shows '-', so it differs visibly from a count of zero.
std::string Number(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// In JSON, null stands for an unknown count, matching Number's '-'.
std::string JsonNumber(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// RowsRead is always known. The optional sums stay empty unless AddCount meets some table that
// knew that count.
struct Totals {
    std::int64_t RowsRead = 0;
    std::optional<std::int64_t> Statements;
    std::optional<std::int64_t> Failed;
    std::optional<std::int64_t> TargetRows;
    std::optional<std::int64_t> Inserted;
    std::optional<std::int64_t> Updated;
    std::optional<std::int64_t> Kept;
};

// A present optional counts as set even when it holds zero, so a table that inserted 0 rows still
// turns these columns on.
bool KeepsOrUpdates(const RunSummary& summary) {
    return std::any_of(summary.Tables.begin(), summary.Tables.end(), [](const TableSummary& t) {
        return t.Inserted || t.Updated || t.Kept;
    });
}

Totals Sum(const RunSummary& summary) {
    Totals totals;
    for (const TableSummary& table : summary.Tables) {
        totals.RowsRead += table.RowsRead;
        AddCount(totals.Statements, table.Statements);
        AddCount(totals.Failed, table.Failed);
        AddCount(totals.TargetRows, table.TargetRows);
        AddCount(totals.Inserted, table.Inserted);
        AddCount(totals.Updated, table.Updated);
        AddCount(totals.Kept, table.Kept);
    }
    return totals;
}

// A run of zero recorded seconds gives a rate of 0 rather than dividing by zero.
double RowsPerSecond(const RunSummary& summary, std::int64_t rows) {
    return summary.Seconds > 0 ? static_cast<double>(rows) / summary.Seconds : 0;
}

}  // namespace

std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The search is linear on the exact name. A new name is appended with zero and unknown counts, so
// later calls for the same name add into that one entry.
TableSummary& RunSummary::For(const std::string& table) {
    const auto found = std::find_if(Tables.begin(), Tables.end(), [&](const TableSummary& entry) {
        return entry.Table == table;
    });
    if (found != Tables.end())
        return *found;
    TableSummary& added = Tables.emplace_back();
    added.Table = table;
    return added;
}

std::string SummaryText(const RunSummary& summary) {
    const bool existing = KeepsOrUpdates(summary);
    std::vector<std::vector<std::string>> rows{
        {"table", "rows read", "statements", "failed", "target rows", "seconds"}};
    if (existing)
        rows[0].insert(rows[0].begin() + 5, {"inserted", "updated", "kept"});
    const auto line = [existing](std::vector<std::string> cells, const auto& counts) {
        if (existing)
            cells.insert(cells.begin() + 5, {Number(counts.Inserted), Number(counts.Updated),
                                             Number(counts.Kept)});
        return cells;
    };
    for (const TableSummary& table : summary.Tables)
        rows.push_back(line({table.Table, std::to_string(table.RowsRead), Number(table.Statements),
                             Number(table.Failed), Number(table.TargetRows),
                             Seconds(table.Seconds)},
                            table));
    const Totals totals = Sum(summary);
    rows.push_back(line({"total", std::to_string(totals.RowsRead), Number(totals.Statements),
                         Number(totals.Failed), Number(totals.TargetRows),
                         Seconds(summary.Seconds)},
                        totals));
    // After a verify, what it found, as the last column.
    if (std::any_of(summary.Tables.begin(), summary.Tables.end(),
                    [](const TableSummary& table) { return table.Verified.has_value(); })) {
        rows[0].push_back("verified");
        // Row i+1 holds table i, because row 0 is the header. The totals row, which is last, gets
        // an empty cell so that every row has the same number of columns.
        for (size_t i = 0; i < summary.Tables.size(); ++i)
            rows[i + 1].push_back(summary.Tables[i].Verified.value_or("-"));
        rows.back().push_back("");
    }
    // Every row has the header's column count by this point, so one width per header column covers
    // all the rows.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    std::string text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            // The name to the left, the numbers to the right.
            const std::string pad(widths[i] - row[i].size(), ' ');
            // For example, with a width of 9 and the cell "42", the first column gives "42"
            // followed by seven spaces, while any other column gives two separator spaces, seven
            // padding spaces, then "42".
            text += i == 0 ? row[i] + pad : "  " + pad + row[i];
        }
        // Only the current line is trimmed, since earlier ones end in '\n'. This removes the
        // padding left by a short last cell, such as an empty verified cell.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text += '\n';
    }
    char rate[64];
    // %.0f rounds the rate to whole rows per second.
    std::snprintf(rate, sizeof rate, "%.0f rows/s\n", RowsPerSecond(summary, totals.RowsRead));
    text += rate;
    for (const TableSummary& table : summary.Tables)
        for (const std::string& note : table.Notes)
            text += table.Table + ": " + note + '\n';
    return text;
}

std::string SummaryJson(const RunSummary& summary) {
    std::string json = "{\n  \"tables\": [";
    for (size_t i = 0; i < summary.Tables.size(); ++i) {
        const TableSummary& table = summary.Tables[i];
        // The first entry starts on a new line and each later one after ",\n", so the array never
        // ends in a trailing comma.
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"table\": " + JsonText(table.Table) +
                ", \"rows_read\": " + std::to_string(table.RowsRead) +
                ", \"statements\": " + JsonNumber(table.Statements) +
                ", \"failed\": " + JsonNumber(table.Failed) +
                ", \"target_rows\": " + JsonNumber(table.TargetRows);
        // Each table shows the three counts only where it has one of them, while the totals use
        // KeepsOrUpdates across all the tables.
        if (table.Inserted || table.Updated || table.Kept)
            json += ", \"inserted\": " + JsonNumber(table.Inserted) +
                    ", \"updated\": " + JsonNumber(table.Updated) +
                    ", \"kept\": " + JsonNumber(table.Kept);
        json += ", \"seconds\": " + Seconds(table.Seconds);
        if (table.Verified)
            json += ", \"verified\": " + JsonText(*table.Verified);
        if (!table.Notes.empty()) {
            json += ", \"notes\": [";
            for (size_t n = 0; n < table.Notes.size(); ++n)
                json += (n == 0 ? "" : ", ") + JsonText(table.Notes[n]);
            json += "]";
        }
        json += "}";
    }
    const Totals totals = Sum(summary);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.0f", RowsPerSecond(summary, totals.RowsRead));
    json += "\n  ],\n  \"totals\": {\"rows_read\": " + std::to_string(totals.RowsRead) +
            ", \"statements\": " + JsonNumber(totals.Statements) +
            ", \"failed\": " + JsonNumber(totals.Failed) +
            ", \"target_rows\": " + JsonNumber(totals.TargetRows) +
            (KeepsOrUpdates(summary)
                 ? ", \"inserted\": " + JsonNumber(totals.Inserted) +
                       ", \"updated\": " + JsonNumber(totals.Updated) +
                       ", \"kept\": " + JsonNumber(totals.Kept)
                 : std::string()) +
            ", \"seconds\": " + Seconds(summary.Seconds) + "},\n  \"rows_per_second\": " + rate;
    // The outcome and reason are written together only once the run has ended; the reason may be
    // empty.
    if (!summary.Outcome.empty())
        json += ",\n  \"outcome\": " + JsonText(summary.Outcome) +
                ",\n  \"reason\": " + JsonText(summary.Reason);
    json += "\n}\n";
    return json;
}

}  // namespace vorlanex
