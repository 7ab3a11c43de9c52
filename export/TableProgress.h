#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlanex {

// A status line of a table under way, "Artist: 7500": its label and its rows so far (-1 where
// the line ends in no count).
struct LiveCount {
    std::string Label;
    long long Rows = -1;
};
LiveCount ReadLiveCount(std::string_view lineText);

// "about 3 s left", "about 12 min left", "about 1 h 5 min left".
std::string TimeLeftText(double seconds);

// The rows so far of a table against its total, as the terminal and the status bar show them:
// " of 275 rows (43%), 5400 rows/s, about 1 s left" (the rate and the time left once seconds
// have passed). An estimated total reads "of about"; rows beyond it make it the rows so far.
std::string TableProgressText(long long rows, std::int64_t total, bool estimated, double seconds);

}  // namespace vorlanex
