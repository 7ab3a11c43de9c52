/*
 * Turns the window's state into text and settings: StatusBarTexts builds the four status bar
 * panels, and CollectSettings copies a snapshot of the controls into the connection info and the
 * run options.
 */
#include "ui/StatusTexts.h"

#include <filesystem>

#include "model/NameCompare.h"

namespace vorlanex {

std::array<std::string, 4> StatusBarTexts(const StatusBarInputs& inputs) {
    // Only the file name is shown: "templates/sales.tpl" gives " Template: sales.tpl", and a blank
    // name shows NONE.
    std::string templateName = std::filesystem::path(inputs.TemplateFilePath).filename().string();
    if (IsBlank(templateName))
        templateName = "NONE";
    // Without a source connection the list's count is not reported, so the panel reads 0.
    const int tableCount = inputs.SourceConnected ? inputs.TableListCount : 0;
    return {" Errors: " + std::to_string(inputs.ErrorCount),
            " Table Count: " + std::to_string(tableCount),
            " Tables to Export: " + std::to_string(inputs.TablesToExport),
            " Template: " + templateName};
}

void CollectSettings(const WindowSettingsSnapshot& controls, TConnInfo& connInfo,
                     MiscOptions& miscOptions) {
    connInfo.DSNFrom = controls.SourceConnectionString;
    connInfo.DSNTo = controls.TargetConnectionString;
    connInfo.FileName = controls.FileText;
    connInfo.ODBCDestination = controls.ODBCChecked;
    // The cast to std::uint8_t turns the index -1, the snapshot's default, into 255 before
    // EngineFromValue sees it.
    connInfo.DBEngine = EngineFromValue(static_cast<std::uint8_t>(controls.EngineItemIndex));
    miscOptions.DeleteRecs = controls.DeleteRecsChecked;
    miscOptions.DisplaySystem = controls.SystemTablesChecked;
    miscOptions.DisplayViews = controls.ViewsChecked;
    miscOptions.DisplaySystemViews = controls.SystemViewsChecked;
    miscOptions.DisplaySynonyms = controls.SynonymsChecked;
    miscOptions.TrimTextEnds = controls.TrimTextChecked;
    miscOptions.FollowKeys = controls.FollowKeysChecked;
    miscOptions.CreateKeys = controls.CreateKeysChecked;
    miscOptions.Stream = controls.StreamChecked;
    miscOptions.Jobs = controls.Jobs;
    miscOptions.MoveSequences = controls.MoveSequencesChecked;
    miscOptions.MaxErrors = controls.MaxErrors;
    // Index 1 gives Keep and 2 gives Update; any other index, 0 and -1 included, gives Fail.
    miscOptions.Existing = controls.ExistingRowsIndex == 1   ? ExistingRows::Keep
                           : controls.ExistingRowsIndex == 2 ? ExistingRows::Update
                                                             : ExistingRows::Fail;
}

}  // namespace vorlanex
