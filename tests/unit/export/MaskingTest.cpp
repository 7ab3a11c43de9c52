// The masks' promises: formats kept, bijections where the method is one (small runs and small
// numbers too), integers in the range their column can hold, and the key deciding everything.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "export/Masking.h"

namespace vorlanex {
namespace {

// The key every masker in this file is built from, except where a test builds a second one to show
// that a different key changes the output.
constexpr const char* kSecret = "a secret of the unit test";

// Compares two strings position by position by kind of character. ASCII digits, lower-case letters
// and upper-case letters each count as one kind, and every other byte must be identical. So
// spaces, punctuation and the UTF-8 bytes of "São" must stay where they were. Strings of different
// byte lengths never match.
bool sameShape(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto kind = [](char c) {
            return c >= '0' && c <= '9'   ? 'd'
                   : c >= 'a' && c <= 'z' ? 'l'
                   : c >= 'A' && c <= 'Z' ? 'u'
                                          : c;
        };
        if (kind(a[i]) != kind(b[i]))
            return false;
    }
    return true;
}

TEST(Masking, KeepFormatKeepsEveryCharactersKindAndPlace) {
    TMasker masker(kSecret);
    for (const std::string value : {"+1 (204) 452-6452", "Ab-12 cD", "x", "7", "São José 12",
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", ""}) {
        const std::string masked = masker.MaskText(MaskMethod::KeepFormat, value);
        EXPECT_TRUE(sameShape(value, masked)) << value << " -> " << masked;
        // Only values longer than 8 bytes are required to change; a one-character value such as
        // "7" or "x" may mask to itself.
        if (value.size() > 8) {
            EXPECT_NE(masked, value);
        }
    }
}

// Runs too short for FF1 are shuffled within their whole domain: still a bijection.
TEST(Masking, ShortRunsAndSmallNumbersAreBijections) {
    TMasker masker(kSecret);
    std::set<std::string> digits;
    // "000" to "999" are every value a three-digit run can take, so 1000 distinct outputs show the
    // mask permutes that whole domain.
    for (int i = 0; i < 1000; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d", i);
        digits.insert(masker.MaskText(MaskMethod::KeepFormat, text));
    }
    EXPECT_EQ(digits.size(), 1000u);
    std::set<std::string> small;
    // The 400 integers from -200 to 199, masked with the small flag.
    for (int i = -200; i < 200; ++i) {
        const std::string masked =
            masker.MaskInteger(MaskMethod::KeepFormat, std::to_string(i), /*small=*/true);
        const long value = std::stol(masked);
        // Within its own range and sign: below 128, or below 32,768.
        EXPECT_EQ(value < 0, i < 0) << i;
        // Folding a negative v to -1 - v maps -1 to 0 and -128 to 127, so the signed one-byte
        // range -128..127 folds to below 128. For example, i = -129 folds to 128, so its mask must
        // also fold to 128 or more and stay outside that range.
        EXPECT_EQ(std::abs(i < 0 ? -1 - i : i) < 128, (value < 0 ? -1 - value : value) < 128) << i;
        small.insert(masked);
    }
    // 400 distinct masks for 400 inputs: no two small integers collide.
    EXPECT_EQ(small.size(), 400u);
}

TEST(Masking, IntegersStayInTheirRangeAndMaskAlikeEverywhere) {
    TMasker masker(kSecret);
    std::set<std::string> seen;
    // The values sit at the edges of the signed 32-bit and 64-bit ranges: 2147483647 is the
    // largest 32-bit value and 2147483648 the first beyond it. The 64-bit maximum and minimum are
    // included, and -1 folds to 0.
    for (const std::string value : {"0", "1", "59", "127", "40000", "2147483647", "2147483648",
                                    "9223372036854775807", "-1", "-9223372036854775808"}) {
        const std::string masked = masker.MaskInteger(MaskMethod::KeepFormat, value);
        const long long in = std::stoll(value);
        const long long out = std::stoll(masked);
        const auto magnitude = [](long long v) { return v < 0 ? -1 - v : v; };
        EXPECT_EQ(out < 0, in < 0) << value;
        // With the same fold as above, a value that fits a 32-bit column still fits after masking,
        // and one that needs 64 bits still does.
        EXPECT_EQ(magnitude(in) < 2147483648LL, magnitude(out) < 2147483648LL) << value << masked;
        // Masking the same value again gives the same text, so a value masks alike wherever it
        // appears.
        EXPECT_EQ(masker.MaskInteger(MaskMethod::KeepFormat, value), masked);
        seen.insert(masked);
    }
    EXPECT_EQ(seen.size(), 10u);
    // Not an integer: masked as text.
    EXPECT_TRUE(sameShape("12.50", masker.MaskInteger(MaskMethod::KeepFormat, "12.50")));
}

TEST(Masking, EmailsOfDifferentDomainsStayDifferent) {
    // The second argument is the domain that replaces the address's own, as the ends_with check
    // shows.
    TMasker masker(kSecret, "test.invalid");
    const std::string a = masker.MaskText(MaskMethod::Email, "john@a.com");
    const std::string b = masker.MaskText(MaskMethod::Email, "john@b.com");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.ends_with("@test.invalid")) << a;
    EXPECT_EQ(a.find("john"), std::string::npos) << a;
}

TEST(Masking, HashesKeepTheLengthAndTheKeyDecidesEveryMask) {
    TMasker masker(kSecret);
    TMasker other("another secret entirely");
    // size() counts bytes. "Gonçalves" is 10 bytes in UTF-8 but 9 characters, so the hash keeps
    // the character count and writes one byte per character.
    EXPECT_EQ(masker.MaskText(MaskMethod::Hash, "Gonçalves").size(), 9u);
    EXPECT_EQ(masker.MaskText(MaskMethod::Hash, std::string(100, 'x')).size(), 100u);
    for (const MaskMethod method : {MaskMethod::KeepFormat, MaskMethod::Email, MaskMethod::Hash})
        EXPECT_NE(masker.MaskText(method, "luisg@embraer.com.br"),
                  other.MaskText(method, "luisg@embraer.com.br"));
    // A key as short as "short" is refused when the masker is constructed.
    EXPECT_THROW(TMasker("short"), std::invalid_argument);
}

// Words from the shipped lists: the same value the same word, a name of several words a given
// and a family name; a date moved 1 to the range's days, the same day alike.
TEST(Masking, ListWordsAndShiftedDaysAreKeyedAndBounded) {
    TMasker masker(kSecret, kDefaultMaskDomain, 10);
    EXPECT_EQ(masker.MaskText(MaskMethod::Name, "Gonçalves"),
              masker.MaskText(MaskMethod::Name, "Gonçalves"));
    EXPECT_EQ(masker.MaskText(MaskMethod::Name, "Gonçalves").find(' '), std::string::npos);
    EXPECT_NE(masker.MaskText(MaskMethod::Name, "Luís Gonçalves").find(' '), std::string::npos);
    EXPECT_FALSE(masker.MaskText(MaskMethod::City, "Stuttgart").empty());
    const std::string street = masker.MaskText(MaskMethod::Street, "Theodor-Heuss-Straße 34");
    // The masked street starts with a digit from 1 to 9.
    EXPECT_TRUE(street[0] >= '1' && street[0] <= '9') << street;
    std::set<int> shifts;
    for (int day = 1; day <= 28; ++day) {
        char date[16];
        std::snprintf(date, sizeof date, "2024-02-%02d", day);
        const int days = masker.DaysFor(date);
        EXPECT_TRUE(days != 0 && days >= -10 && days <= 10) << date << " " << days;
        // The shift depends only on the date: the same day with a time of day appended gives the
        // same number of days.
        EXPECT_EQ(masker.DaysFor(std::string(date) + " 10:30:00"), days);
        shifts.insert(days);
    }
    // More than 5 distinct shifts across 28 days show that the shift varies with the date.
    EXPECT_GT(shifts.size(), 5u);
}

}  // namespace
}  // namespace vorlanex
