#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/Ff1.h"
#include "model/DateTime.h"
#include "model/SchemaModel.h"
#include "model/SharedRecords.h"

namespace vorlanex {

// How a field's values are masked on their way to the target.
enum class MaskMethod : std::uint8_t {
    // Format-preserving encryption (FF1): digits stay digits, letters stay letters of their
    // case, every other character and the length stay. A bijection: unique values stay unique,
    // and a value gets the same mask in every table, so masked keys still join.
    KeepFormat,
    // The address by keep-format, the original domain folded into the local part after a "+",
    // and the domain replaced by the mask domain: unique where the source is.
    Email,
    // A keyed hash (HMAC-SHA-256) in the value's kind and length: hexadecimal digits for text, a
    // number of the same range for an integer. Not a bijection.
    Hash,
    // A word from the lists shipped with the program, chosen by a keyed hash of the value: a
    // family name (a given and a family name where the value has several words), a city, a
    // street with a house number. The same value gets the same word; not unique.
    Name,
    City,
    Street,
    // A date or date and time moved by a keyed number of days, 1 to the mask's day range
    // either way; the same value moves alike everywhere.
    ShiftDate,
};

std::string_view MaskMethodName(MaskMethod method) noexcept;
std::optional<MaskMethod> MaskMethodNamed(std::string_view name) noexcept;
// "keep-format, email, hash, ..."
std::string MaskMethodNames();

// The environment variable that holds the masking key.
inline constexpr const char* kMaskKeyVariable = "VORLANEX_MASK_KEY";
inline constexpr const char* kDefaultMaskDomain = "example.com";
inline constexpr int kDefaultMaskDays = 365;

// Whether any ticked table masks a field.
bool MasksUsed(const TZTDBSchema& schema);

class TMasker;
// The masker of the ticked tables' masks, or none where they mask nothing. The key comes from
// VORLANEX_MASK_KEY, else from keyFile (the settings' MaskKeyFile). Throws db::DatabaseError for
// an unknown method, a missing or short key, a key file that cannot be read.
std::unique_ptr<TMasker> MakeMasker(const TZTDBSchema& schema, const MiscOptions& misc,
                                    const std::filesystem::path& keyFile);

// Masks values with keys derived from one secret: the same secret gives the same masks again,
// another secret others, and without it they cannot be reversed.
class TMasker {
public:
    // secret: any text of at least 16 characters. Throws std::invalid_argument otherwise.
    explicit TMasker(std::string_view secret, std::string domain = kDefaultMaskDomain,
                     int dateDays = kDefaultMaskDays);
    ~TMasker();

    std::string MaskText(MaskMethod method, std::string_view text);
    // An integer's text (an optional "-", digits): masked within the range its size falls in,
    // each with its sign: below 2^31 or below 2^63, so that a small key is masked among two
    // billion numbers rather than among its own few digits, and the same number gets the same
    // mask in every table; for a column of one or two bytes (small) below 128 or below 32,768,
    // so that the mask fits it. Text that is no 64-bit integer is masked as text.
    std::string MaskInteger(MaskMethod method, std::string_view text, bool small = false);

    // The days shift-date moves the date given as text ("2024-03-05", with or without a time).
    int DaysFor(std::string_view dateText);
    // The date, or date and time, shift-date makes of it: the same time of day, another day.
    DateTime ShiftDate(DateTime value);

    // The keep-format mask of one run of digits (radix 10) or letters (radix 26), as numerals.
    std::vector<std::uint16_t> Permute(unsigned radix, std::vector<std::uint16_t> numerals,
                                       std::string_view tweak);

private:
    std::string keepFormat(std::string_view text);
    std::string hashText(std::string_view text);
    std::string listWord(MaskMethod method, std::string_view text);
    std::uint64_t hashNumber(std::string_view text);
    std::int64_t maskMagnitude(std::int64_t value, bool hash, bool small, std::string_view text);
    const std::vector<std::uint32_t>& shuffled(char kind, unsigned radix, std::uint64_t size);

    std::vector<std::uint8_t> m_ff1Key;
    std::vector<std::uint8_t> m_hashKey;
    std::vector<std::uint8_t> m_shuffleKey;
    std::string m_domain;
    int m_dateDays;
    std::unique_ptr<TFf1> m_digits;
    std::unique_ptr<TFf1> m_letters;
    std::unique_ptr<TFf1> m_bits;
    std::unique_ptr<class TKeyedHash> m_hash;
    // Keyed shuffles of domains too small for FF1, by kind, radix and size.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint32_t>> m_shuffles;
};

}  // namespace vorlanex
