/*
 * Turns a table's progress into text. ReadLiveCount splits a status line into its label and its
 * count. TableProgressText builds the part that reads rows against the total, adding a rate and,
 * through TimeLeftText, the time left.
 */
#include "export/TableProgress.h"

#include <algorithm>

namespace vorlanex {

LiveCount ReadLiveCount(std::string_view lineText) {
    // The last ": " does the split, so a label that holds ": " stays whole. "Artist: 7500" gives
    // the label "Artist" and 7500 rows.
    const size_t colon = lineText.rfind(": ");
    LiveCount count;
    count.Label = std::string(colon == std::string_view::npos ? lineText : lineText.substr(0, colon));
    if (colon == std::string_view::npos)
        return count;
    const std::string_view digits = lineText.substr(colon + 2);
    // At most 18 digits, so the sum below stays under the long long maximum. Any other character
    // leaves Rows at -1.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return count;
    count.Rows = 0;
    for (const char digit : digits)
        count.Rows = count.Rows * 10 + (digit - '0');
    return count;
}

std::string TimeLeftText(double seconds) {
    // The time is rounded to whole seconds. 89.6 s gives 90, shown as (90 + 30) / 60 = 2 min; 0.3
    // s gives 0, shown as 1 s.
    const auto whole = static_cast<long long>(seconds + 0.5);
    if (whole < 60)
        return "about " + std::to_string(std::max(whole, 1LL)) + " s left";
    if (whole < 3600)
        return "about " + std::to_string((whole + 30) / 60) + " min left";
    return "about " + std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) +
           " min left";
}

std::string TableProgressText(long long rows, std::int64_t total, bool estimated, double seconds) {
    // 120 rows of an estimated 100 read "of about 120 rows (100%)". A total of 0 with no rows
    // reads 100%.
    const long long all = std::max<long long>(total, rows);
    std::string text = " of " + std::string(estimated ? "about " : "") + std::to_string(all) +
                       " rows (" + std::to_string(all > 0 ? rows * 100 / all : 100) + "%)";
    // A rate needs a moment of the table behind it.
    if (seconds >= 0.2 && rows > 0) {
        const double rate = rows / seconds;
        text += ", " + std::to_string(static_cast<long long>(rate)) + " rows/s, " +
                TimeLeftText(static_cast<double>(all - rows) / rate);
    }
    return text;
}

}  // namespace vorlanex
