#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/StatusDisplay.h"
#include "model/SharedRecords.h"

namespace vorlanex {

struct Rgb {
    std::uint8_t Red, Green, Blue;
};

// The status log's colours on the screen.
constexpr Rgb ColourRgb(StatusColour colour) noexcept {
    switch (colour) {
        case StatusColour::Red:
            return {255, 0, 0};
        case StatusColour::Green:
            return {0, 128, 0};
        case StatusColour::Black:
            break;
    }
    return {0, 0, 0};
}

// The four panels of the status bar.
struct StatusBarInputs {
    int ErrorCount = 0;
    bool SourceConnected = false;
    int TableListCount = 0;
    int TablesToExport = 0;
    std::string TemplateFilePath;
};
std::array<std::string, 4> StatusBarTexts(const StatusBarInputs& inputs);

// The window's controls as CollectSettings reads them.
struct WindowSettingsSnapshot {
    std::string SourceConnectionString;
    std::string TargetConnectionString;
    std::string FileText;
    bool ODBCChecked = true;
    int EngineItemIndex = -1;
    bool DeleteRecsChecked = false;
    bool SystemTablesChecked = false;
    bool ViewsChecked = false;
    bool SystemViewsChecked = false;
    bool SynonymsChecked = false;
    bool TrimTextChecked = false;
    bool FollowKeysChecked = false;
    bool CreateKeysChecked = false;
    bool StreamChecked = false;
    int Jobs = 1;
    bool MoveSequencesChecked = true;
    int MaxErrors = 0;
    // The choice for rows whose key the target holds, in the order of ExistingRows.
    int ExistingRowsIndex = 0;
};
void CollectSettings(const WindowSettingsSnapshot& controls, TConnInfo& connInfo,
                     MiscOptions& miscOptions);

}  // namespace vorlanex
