#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "model/DatabaseEngine.h"

namespace vorlanex {

// Both connection strings together with the destination choices a template stores.
struct TConnInfo {
    std::string DSNFrom;
    std::string DSNTo;
    std::string FileName;
    DatabaseEngine DBEngine = kDefaultEngine;
    DatabaseEngine SourceEngine = DatabaseEngine::Access;
    bool ODBCDestination = true;
};

// What a run does with a row whose key the target holds already: the statement fails (and is
// logged and counted), the target's row stays, or it takes the source row's exported values.
enum class ExistingRows : std::uint8_t { Fail, Keep, Update };

// "fail", "keep", "update", as templates and the runner write them.
std::string_view ExistingRowsName(ExistingRows existing) noexcept;
std::optional<ExistingRows> ExistingRowsNamed(std::string_view name) noexcept;

// A type the user gives the columns check --create makes: those whose source type matches
// SourceType ("NVARCHAR(*)", "*" any) and, where Column is given, whose table and name match it
// ("Customer.Email", "*.Email"); '*' stands for any text, letters compare without their case.
struct ColumnTypeRule {
    std::string SourceType;
    std::string Column;
    std::string TargetType;
};

struct MiscOptions {
    bool DeleteRecs = false;
    bool DisplaySystem = false;
    bool DisplayViews = false;
    bool DisplaySystemViews = false;
    bool DisplaySynonyms = false;
    // Text values lose the blanks, tabs, CR and LF at their ends on the way, as earlier versions
    // did. Off: text arrives exactly as read.
    bool TrimTextEnds = false;
    // A run into a database stops once this many statements have failed (0: never), so that a
    // target that refuses every row costs one error, not a log of every row.
    int MaxErrors = 0;
    // Rows whose key (the key fields of the grid) the target holds already.
    ExistingRows Existing = ExistingRows::Fail;
    // Every row a chosen row refers to through a foreign key is copied too, its table ticked
    // where it was not.
    bool FollowKeys = false;
    // The domain the email mask gives every address; empty: example.com.
    std::string MaskDomain;
    // The most days the shift-date mask moves a date either way; 0: 365.
    int MaskDays = 0;
    // After a run into a database, the counters of the tables' self-numbering columns are set
    // past the largest value the target holds (PostgreSQL's sequences; MariaDB and SQLite move
    // theirs themselves).
    bool MoveSequences = true;
    // After a run into a database, the foreign keys the source declares between exported tables
    // are added to the target tables that lack them.
    bool CreateKeys = false;
    // The user's types for the tables check --create makes, the first rule that matches a column
    // deciding; stored in a section of their own.
    std::vector<ColumnTypeRule> TypeRules;
    // A run into a database hands the rows to the target as they are read, with no script on
    // disk, reading and loading at once.
    bool Stream = false;
    // A run into a database copies up to this many tables at once, each streamed on connections
    // of its own; 1 copies one table after another.
    int Jobs = 1;
};

// The most tables a run copies at once.
inline constexpr int kMaxJobs = 16;

}  // namespace vorlanex
