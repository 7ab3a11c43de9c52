/*
 * Checks the four status bar panel texts, and how CollectSettings copies the window's controls
 * into the connection info and the misc options.
 */
#include "ui/StatusTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlanex {
namespace {

TEST(StatusBar, PanelTexts) {
    // When the flag is false the table count reads 0 even though 12 is passed, and an empty
    // template reads NONE.
    EXPECT_EQ(StatusBarTexts({0, false, 12, 3, ""}),
              (std::array<std::string, 4>{" Errors: 0", " Table Count: 0", " Tables to Export: 3",
                                          " Template: NONE"}));
    // When the flag is true the count of 12 shows, and the template shows only its file name,
    // without the folder.
    EXPECT_EQ(StatusBarTexts({5, true, 12, 0, "/home/u/orders.etf"}),
              (std::array<std::string, 4>{" Errors: 5", " Table Count: 12", " Tables to Export: 0",
                                          " Template: orders.etf"}));
}

TEST(CollectSettings, CopiesTheControlsAndAnEmptyEngineBoxGives255) {
    WindowSettingsSnapshot controls;
    controls.SourceConnectionString = "Provider=SQLite;Data Source=a.db";
    controls.TargetConnectionString = "Provider=SQLite;Data Source=b.db";
    controls.FileText = "out.sql";
    controls.ODBCChecked = false;
    // An index of -1, meaning nothing is chosen in the engine box, is expected to come out as
    // engine value 255.
    controls.EngineItemIndex = -1;
    controls.DeleteRecsChecked = true;
    controls.SynonymsChecked = true;
    TConnInfo info;
    // This is set before the call, so the check below proves that CollectSettings leaves the
    // source engine unchanged.
    info.SourceEngine = DatabaseEngine::Oracle;
    MiscOptions misc;
    CollectSettings(controls, info, misc);
    EXPECT_EQ(info.DSNFrom, controls.SourceConnectionString);
    EXPECT_EQ(info.DSNTo, controls.TargetConnectionString);
    EXPECT_EQ(info.FileName, "out.sql");
    EXPECT_FALSE(info.ODBCDestination);
    EXPECT_EQ(EngineValue(info.DBEngine), 255);
    EXPECT_EQ(info.SourceEngine, DatabaseEngine::Oracle);
    EXPECT_TRUE(misc.DeleteRecs);
    EXPECT_FALSE(misc.DisplaySystem);
    EXPECT_TRUE(misc.DisplaySynonyms);
}

}  // namespace
}  // namespace vorlanex
