#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Database.h"
#include "export/Masking.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"

namespace vorlanex {

// A row whose key both sides hold, with its first column that differs.
struct RowDifference {
    std::string Key;
    std::string Column;
    std::string Source;  // as the run would write it
    std::string Target;
};

// What verifying one table found.
struct TableVerdict {
    std::string Table;
    std::int64_t SourceRows = 0;
    std::int64_t TargetRows = 0;
    // Rows the source chooses that the target lacks, rows only the target holds (counted only
    // where the template copies the whole table), rows that differ.
    std::int64_t Missing = 0;
    std::int64_t Extra = 0;
    std::int64_t Differing = 0;
    bool ExtraCounted = true;
    // Matched by the key fields; without key fields the rows are compared as multisets.
    bool ByKey = true;
    std::vector<std::string> MissingKeys;
    std::vector<std::string> ExtraKeys;
    std::vector<RowDifference> Differences;
    // A table that could not be read: the database's message.
    std::string Error;

    bool Equal() const noexcept {
        return Error.empty() && Missing == 0 && Extra == 0 && Differing == 0;
    }
};

struct VerifyOptions {
    // Keys named of each kind of difference, per table.
    int Keys = 10;
};

// Compares, for each ticked table, the rows the template chooses from the source, as the run
// would write them (fields, cleared and replaced values, masks, row filters and subsets, the
// trimming of text ends), with the target table's rows: matched by the key fields, read in key
// order from both sides at once (no side is held in memory, but for a table whose key fields are
// masked, whose masked keys lose the source's order). Values compare by what they mean: numbers
// by value, dates and times by value, text and bytes exactly, truth values as truth values.
// Throws db::DatabaseError where the subset cannot be chosen; a table that cannot be read gets
// its message in Error and the others go on.
std::vector<TableVerdict> VerifyCopy(db::IConnection& source, db::IConnection& target,
                                     TZTDBSchema& schema, const TConnInfo& info,
                                     const MiscOptions& misc, TMasker* masker,
                                     const VerifyOptions& options = {});

// "Customer: equal (59 rows)" or "Invoice: 2 missing, 1 only in the target, 1 differing ...",
// with the keys on the lines below it.
std::vector<std::string> VerdictLines(const TableVerdict& verdict);
// "equal", or what differs in short: "2 missing, 1 only in the target, 1 differing".
std::string VerdictWords(const TableVerdict& verdict);
// The verdict as one line of JSON.
std::string VerdictJson(const TableVerdict& verdict);

}  // namespace vorlanex
