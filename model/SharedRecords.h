#pragma once

#include <string>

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
};

}  // namespace vorlanex
