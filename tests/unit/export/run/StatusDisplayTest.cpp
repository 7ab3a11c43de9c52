/*
 * Checks how TStatusDisplay builds its status log, where each line is a list of StatusRun pieces
 * holding text, colour and a bold flag, and calls keep adding to the last, open line until it is
 * ended. The helpers build the expected runs, with labels in black and values in red as LogStatus
 * writes them. linesOf flattens the log for comparison, and its result includes the open line. The
 * last test covers the progress position, which a reset puts back to zero and which stays between
 * zero and its maximum.
 */
#include "export/StatusDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlanex {
namespace {

using Runs = std::vector<StatusRun>;
constexpr auto kBlack = StatusColour::Black;
constexpr auto kRed = StatusColour::Red;

StatusRun black(std::string text) {
    return {std::move(text), kBlack, false};
}
StatusRun red(std::string text) {
    return {std::move(text), kRed, false};
}
StatusRun heading(std::string text) {
    return {std::move(text), kBlack, true};
}

// Lines() includes the open line, so a fresh log gives one empty entry here.
std::vector<Runs> linesOf(const TStatusLog& log) {
    std::vector<Runs> lines;
    for (const auto& line : log.Lines())
        lines.push_back(line.Runs);
    return lines;
}

TEST(StatusLog, EndingTheStatusLineOnAnEmptyLineAddsABlankLine) {
    TStatusDisplay status;
    // The only line is empty and open; ending it finishes it and opens a new one, so the log lists
    // two empty lines.
    status.EndStatusLine();
    EXPECT_EQ(linesOf(status.Log()), (std::vector<Runs>{{}, {}}));
}

TEST(StatusLog, CallsWithoutEndLineShareOneLine) {
    TStatusDisplay status;
    status.LogStatus("A: ", "1", false);
    status.LogStatus("B: ", "2", false);
    EXPECT_EQ(linesOf(status.Log()),
              (std::vector<Runs>{{black("A: "), red("1"), black("B: "), red("2")}}));
}

TEST(StatusLog, BlankTextsAreNotWrittenButAZeroHighlightIs) {
    TStatusDisplay status;
    // A label of blanks and a value that is a tab both add no run. The next call shows that a "0"
    // value with an empty label still adds a red run, so a zero count stays visible.
    status.LogStatus("   ", "\t", false);
    EXPECT_FALSE(status.Log().OpenLine().HasText());
    status.LogStatus("", "0", false);
    EXPECT_EQ(status.Log().OpenLine().Runs, (Runs{red("0")}));
}

TEST(StatusLog, ReplaceOnAnEmptyOpenLineTakesBackTheLastFinishedLine) {
    TStatusDisplay status;
    status.LogStatus("A: ", "0", true);
    status.EndStatusLine();  // a blank finished line
    // The open line is empty here, so the replacement takes it away and overwrites the blank
    // finished line before it. That leaves no gap between the two counts.
    status.ReplaceLastStatusLine("A: ", "7");
    EXPECT_EQ(linesOf(status.Log()),
              (std::vector<Runs>{{black("A: "), red("0")}, {black("A: "), red("7")}}));
    status.ReplaceLastStatusLine("A: ", "8");  // the open line has text: it is replaced
    EXPECT_EQ(linesOf(status.Log()),
              (std::vector<Runs>{{black("A: "), red("0")}, {black("A: "), red("8")}}));
}

TEST(StatusLog, RemovingFromAnEmptyLogDoesNothing) {
    TStatusLog log;
    log.RemoveLastLine();
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(StatusLog, SetStatusAddsAHeadingAndSetsTheLabel) {
    TStatusDisplay status;
    EXPECT_EQ(status.Label(), "Idle:");
    status.LogStatus("open", "", false);
    status.SetStatus("Reading Records");
    // A line with text is ended first; the heading becomes the open line.
    EXPECT_EQ(linesOf(status.Log()),
              (std::vector<Runs>{{black("open")}, {heading("Reading Records")}}));
    EXPECT_EQ(status.Label(), "Status: Reading Records");
    status.LogColored("-- 0 error(s) found!", StatusColour::Green);
    // The colour changes, the bold style of the heading stays: that is the log's setting.
    EXPECT_EQ(status.Log().Lines().back().Runs,
              (Runs{{"-- 0 error(s) found!", StatusColour::Green, true}}));
}

TEST(Progress, StaysWithinItsMaximum) {
    TStatusDisplay status;
    status.ResetProgress(3);
    status.AdvanceProgress(2);
    status.StepProgress();
    status.StepProgress();
    // Two advanced plus two stepped against a maximum of three stops at 3. With a maximum of zero
    // the position stays at zero, and after a reset to 10 one step gives 1, so the reset also
    // cleared the position.
    EXPECT_EQ(status.ProgressPosition(), 3);
    status.ResetProgress(0);
    status.StepProgress();
    EXPECT_EQ(status.ProgressPosition(), 0);
    status.ResetProgress(10);
    status.StepProgress();
    EXPECT_EQ(status.ProgressPosition(), 1);
}

}  // namespace
}  // namespace vorlanex
