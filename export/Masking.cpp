/*
 * Masks field values from one secret, so that equal inputs under the same secret and settings give
 * equal outputs. MakeMasker checks the template's mask names, reads the secret from the
 * environment or a key file, and builds a TMasker, which derives separate FF1, hash and shuffle
 * keys from it. Text keeps its format by permuting runs of capitals, small letters and digits
 * (through FF1 for large domains, through a cached keyed shuffle for small ones), becomes hex
 * digits of a keyed hash, or becomes words picked from the shipped lists. Integers are permuted
 * within a range that depends on the column's width, and dates move by a day count decided by the
 * date alone.
 */
#include "export/Masking.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "db/Database.h"
#include "export/MaskLists.h"

namespace vorlanex {

namespace {

// FF1's smallest domain; runs of fewer numerals are shuffled within their whole domain instead.
constexpr std::uint64_t kSmallestDomain = 1'000'000;

// The order fixes the list MaskMethodNames gives; both lookups scan it.
constexpr std::array<std::pair<MaskMethod, std::string_view>, 7> kNames{{
    {MaskMethod::KeepFormat, "keep-format"},
    {MaskMethod::Email, "email"},
    {MaskMethod::Hash, "hash"},
    {MaskMethod::Name, "name"},
    {MaskMethod::City, "city"},
    {MaskMethod::Street, "street"},
    {MaskMethod::ShiftDate, "shift-date"},
}};

// One-shot HMAC-SHA-256; a failure, or a digest that is not 32 bytes, throws.
std::vector<std::uint8_t> hmac(const std::vector<std::uint8_t>& key, std::string_view data) {
    std::vector<std::uint8_t> out(32);
    unsigned length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
              &length) ||
        length != 32)
        throw std::runtime_error("HMAC-SHA-256 failed");
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// radix^length, or kSmallestDomain where it is at least that.
std::uint64_t domainSize(unsigned radix, size_t length) {
    std::uint64_t size = 1;
    // Multiplying stops once the cap is reached, so long runs cannot overflow: radix 26 and length
    // 4 give 456,976, while length 5 gives 11,881,376 and is capped at 1,000,000.
    for (size_t i = 0; i < length && size < kSmallestDomain; ++i)
        size *= radix;
    return std::min(size, kSmallestDomain);
}

// The integer ranges a number is masked within: each fits every integer type that holds its
// largest member, signed; the first two only for columns of one or two bytes.
constexpr std::array<std::uint64_t, 5> kTiers{0, 128, 32768, 2147483648ULL, 9223372036854775808ULL};

}  // namespace

// HMAC-SHA-256 under one key, its two padded key blocks hashed once: each value costs the two
// hashes of its own, and no allocation.
class TKeyedHash {
public:
    explicit TKeyedHash(const std::vector<std::uint8_t>& key) {
        m_sha = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        m_inner = EVP_MD_CTX_new();
        m_outer = EVP_MD_CTX_new();
        m_work = EVP_MD_CTX_new();
        if (!m_sha || !m_inner || !m_outer || !m_work)
            throw std::runtime_error("SHA-256 could not be set up");
        std::array<std::uint8_t, 64> inner{};
        std::array<std::uint8_t, 64> outer{};
        // A key shorter than the 64-byte block is padded with zeros; the hash key passed in here
        // is a 32-byte HMAC output.
        for (size_t i = 0; i < 64; ++i) {
            const std::uint8_t k = i < key.size() ? key[i] : 0;
            inner[i] = k ^ 0x36;
            outer[i] = k ^ 0x5c;
        }
        if (EVP_DigestInit_ex(m_inner, m_sha, nullptr) != 1 ||
            EVP_DigestUpdate(m_inner, inner.data(), 64) != 1 ||
            EVP_DigestInit_ex(m_outer, m_sha, nullptr) != 1 ||
            EVP_DigestUpdate(m_outer, outer.data(), 64) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    ~TKeyedHash() {
        EVP_MD_CTX_free(m_inner);
        EVP_MD_CTX_free(m_outer);
        EVP_MD_CTX_free(m_work);
        EVP_MD_free(m_sha);
    }
    TKeyedHash(const TKeyedHash&) = delete;
    TKeyedHash& operator=(const TKeyedHash&) = delete;

    std::array<std::uint8_t, 32> Of(std::string_view data) {
        std::array<std::uint8_t, 32> digest{};
        unsigned length = 0;
        // For each value: copy the inner prefix state, add the data and finish, then copy the
        // outer state and hash that digest into the same buffer.
        if (EVP_MD_CTX_copy_ex(m_work, m_inner) != 1 ||
            EVP_DigestUpdate(m_work, data.data(), data.size()) != 1 ||
            EVP_DigestFinal_ex(m_work, digest.data(), &length) != 1 ||
            EVP_MD_CTX_copy_ex(m_work, m_outer) != 1 ||
            EVP_DigestUpdate(m_work, digest.data(), 32) != 1 ||
            EVP_DigestFinal_ex(m_work, digest.data(), &length) != 1)
            throw std::runtime_error("HMAC-SHA-256 failed");
        return digest;
    }

private:
    EVP_MD* m_sha = nullptr;
    EVP_MD_CTX* m_inner = nullptr;
    EVP_MD_CTX* m_outer = nullptr;
    EVP_MD_CTX* m_work = nullptr;
};

std::string_view MaskMethodName(MaskMethod method) noexcept {
    for (const auto& [known, name] : kNames) {
        if (known == method)
            return name;
    }
    return {};
}

std::optional<MaskMethod> MaskMethodNamed(std::string_view name) noexcept {
    for (const auto& [method, known] : kNames) {
        if (known == name)
            return method;
    }
    return std::nullopt;
}

std::string MaskMethodNames() {
    std::string names;
    for (const auto& [method, name] : kNames)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

std::unique_ptr<TMasker> MakeMasker(const TZTDBSchema& schema, const MiscOptions& misc,
                                    const std::filesystem::path& keyFile) {
    // With no exported table that masks a field, there is no masker and no key is needed.
    if (!MasksUsed(schema))
        return nullptr;
    // Every mask name is checked before the key is looked for, so a misspelt method fails ahead of
    // a missing key.
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (!table.Export)
            continue;
        for (const auto& [field, method] : table.FieldMasks) {
            if (!MaskMethodNamed(method))
                throw db::DatabaseError("The mask of " + table.TableName + "." + field + " is " +
                                        method + ", which is none of " + MaskMethodNames() +
                                        ". Nothing was read or written.");
        }
    }
    std::string secret;
    std::string from = kMaskKeyVariable;
    // The environment variable wins over the key file.
    if (const char* variable = std::getenv(kMaskKeyVariable)) {
        secret = variable;
    } else if (!keyFile.empty()) {
        from = "the key file " + keyFile.string();
        std::ifstream file(keyFile, std::ios::binary);
        if (!file)
            throw db::DatabaseError("The template masks fields, but " + from +
                                    " that the settings name cannot be read. Nothing was read "
                                    "or written.");
        // Only the first line of the file counts; trailing carriage returns and spaces are
        // dropped.
        std::getline(file, secret);
        while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' '))
            secret.pop_back();
    } else {
        throw db::DatabaseError(std::string("The template masks fields, but ") + kMaskKeyVariable +
                                " is not set: set it, or MaskKeyFile in the settings, to the "
                                "secret the masks are made with (16 characters or more). "
                                "Nothing was read or written.");
    }
    if (secret.size() < 16)
        throw db::DatabaseError("The template masks fields, but " + from +
                                " holds fewer than 16 characters. Nothing was read or written.");
    // An empty domain, or a day count of zero or less, falls back to the defaults.
    return std::make_unique<TMasker>(
        secret, misc.MaskDomain.empty() ? std::string(kDefaultMaskDomain) : misc.MaskDomain,
        misc.MaskDays > 0 ? misc.MaskDays : kDefaultMaskDays);
}

bool MasksUsed(const TZTDBSchema& schema) {
    for (int i = 0; i < schema.CountTables(kCountAll); ++i) {
        const TZTTable& table = *schema.GetTable(i);
        if (table.Export && !table.FieldMasks.empty())
            return true;
    }
    return false;
}

TMasker::TMasker(std::string_view secret, std::string domain, int dateDays)
    : m_domain(std::move(domain)), m_dateDays(std::max(dateDays, 1)) {
    if (secret.size() < 16)
        throw std::invalid_argument("the masking key has fewer than 16 characters");
    const std::vector<std::uint8_t> master(secret.begin(), secret.end());
    // Three keys derived from the one secret under different labels keep the FF1, hash and shuffle
    // keys apart; the three TFf1 share the FF1 key and differ in radix.
    m_ff1Key = hmac(master, "vorlanex mask ff1");
    m_hashKey = hmac(master, "vorlanex mask hash");
    m_shuffleKey = hmac(master, "vorlanex mask shuffle");
    m_digits = std::make_unique<TFf1>(m_ff1Key, 10);
    m_letters = std::make_unique<TFf1>(m_ff1Key, 26);
    m_bits = std::make_unique<TFf1>(m_ff1Key, 2);
    m_hash = std::make_unique<TKeyedHash>(m_hashKey);
}

TMasker::~TMasker() = default;

std::string TMasker::MaskText(MaskMethod method, std::string_view text) {
    switch (method) {
        case MaskMethod::KeepFormat:
            return keepFormat(text);
        case MaskMethod::Hash:
            return hashText(text);
        case MaskMethod::Name:
        case MaskMethod::City:
        case MaskMethod::Street:
            return listWord(method, text);
        case MaskMethod::ShiftDate:
            return std::string(text);
        case MaskMethod::Email: {
            // The whole address masked, its "@" then read as "+": the local part keeps the
            // masked domain, so that addresses of different domains stay different.
            std::string masked = keepFormat(text);
            const size_t at = masked.rfind('@');
            if (at == std::string::npos)
                return masked;
            masked[at] = '+';
            return masked + "@" + m_domain;
        }
    }
    return std::string(text);
}

std::string TMasker::MaskInteger(MaskMethod method, std::string_view text, bool small) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that is not a whole int64 (a leading "+", a fraction, a value out of range) and every
    // email mask go to MaskText instead.
    if (error != std::errc() || end != text.data() + text.size() || method == MaskMethod::Email)
        return MaskText(method, text);
    // For example -5 becomes 4, which is masked to m and returned as -1 - m, so negatives stay
    // negative; the lowest int64 maps to the highest without overflow.
    const bool hash = method == MaskMethod::Hash;
    // -1 - x maps the negatives onto the others and back.
    const std::int64_t masked = value >= 0 ? maskMagnitude(value, hash, small, text)
                                           : -1 - maskMagnitude(-1 - value, hash, small, text);
    return std::to_string(masked);
}

std::int64_t TMasker::maskMagnitude(std::int64_t value, bool hash, bool small,
                                    std::string_view text) {
    const auto v = static_cast<std::uint64_t>(value);
    size_t tier = 0;
    // For v = 200 in a small column: 200 is at least 128 but under 32768, so tier 1, low 128 and
    // size 32640, using a shuffle. In a wide column the tier is raised to 2, low is 0 and the size
    // is 2^31, using FF1 on 31 bits.
    while (v >= kTiers[tier + 1])
        ++tier;
    // Wide columns mask every number below 2^31 among all of them.
    if (!small && tier < 2)
        tier = 2;
    // For wide columns low drops to 0, so tiers 0 to 2 merge into one range starting at zero.
    const std::uint64_t low = tier == 2 && !small ? 0 : kTiers[tier];
    const std::uint64_t size = kTiers[tier + 1] - low;
    // Hash picks a number in the same range from the keyed hash of the text.
    if (hash)
        return static_cast<std::int64_t>(low + hashNumber(text) % size);
    // Ranges under 1,000,000 (tiers 0 and 1 of small columns) use a cached shuffle indexed by the
    // distance from low.
    if (size < kSmallestDomain)
        return static_cast<std::int64_t>(low + shuffled('i', 10, size)[v - low]);
    // FF1 on the 31 or 63 bits of the number, walked along its cycle until it falls in the
    // range again (2^31 to 2^63 is nearly all of 63 bits): a permutation of the range.
    const size_t bits = tier == 2 ? 31 : 63;
    std::uint64_t x = v;
    // Each round encrypts the previous output; as the FF1 map permutes all 2^bits values, walking
    // its cycle from v comes back inside the range.
    do {
        std::vector<std::uint16_t> numerals(bits);
        for (size_t k = bits; k-- > 0; x >>= 1)
            numerals[k] = static_cast<std::uint16_t>(x & 1);
        numerals = m_bits->Encrypt(numerals, std::vector<std::uint8_t>{'i', 'n', 't'});
        x = 0;
        for (const std::uint16_t numeral : numerals)
            x = (x << 1) | numeral;
    } while (x < low || x - low >= size);
    return static_cast<std::int64_t>(x);
}

std::vector<std::uint16_t> TMasker::Permute(unsigned radix, std::vector<std::uint16_t> numerals,
                                            std::string_view tweak) {
    // For example 3 digits give a domain of 1000: the run is read as a number from 0 to 999,
    // looked up in a shuffle of 1000 and written back with leading zeros. Seven digits reach
    // 1,000,000 and go through FF1 with the tweak.
    const std::uint64_t size = domainSize(radix, numerals.size());
    if (size >= kSmallestDomain) {
        const std::vector<std::uint8_t> bytes(tweak.begin(), tweak.end());
        return (radix == 10 ? *m_digits : *m_letters).Encrypt(numerals, bytes);
    }
    std::uint64_t x = 0;
    for (const std::uint16_t numeral : numerals)
        x = x * radix + numeral;
    std::uint64_t y = shuffled(radix == 10 ? 'd' : 'l', radix, size)[x];
    for (size_t k = numerals.size(); k-- > 0; y /= radix)
        numerals[k] = static_cast<std::uint16_t>(y % radix);
    return numerals;
}

std::string TMasker::keepFormat(std::string_view text) {
    std::string out(text);
    // Capitals, small letters and digits each masked as one run; each run's tweak holds the
    // masks of the runs before it, so that a change anywhere reaches the later runs.
    std::string tweak = "keep-format";
    // The runs are taken as capitals, then small letters, then digits; characters of other kinds,
    // such as "@" or "-", stay where they are.
    const std::array<std::pair<char, bool (*)(char)>, 3> kinds{
        {{'U', isUpper}, {'L', isLower}, {'D', isDigit}}};
    for (const auto& [tag, isKind] : kinds) {
        std::vector<size_t> at;
        std::vector<std::uint16_t> numerals;
        const char base = tag == 'U' ? 'A' : tag == 'L' ? 'a' : '0';
        for (size_t i = 0; i < out.size(); ++i) {
            if (isKind(out[i])) {
                at.push_back(i);
                numerals.push_back(static_cast<std::uint16_t>(out[i] - base));
            }
        }
        if (at.empty())
            continue;
        // For "Ab1" the capitals use the tweak "keep-formatU", the small letters that plus the
        // masked capital plus "L", and the digit that plus the masked small letter plus "D".
        tweak += tag;
        numerals = Permute(tag == 'D' ? 10 : 26, std::move(numerals), tweak);
        for (size_t k = 0; k < at.size(); ++k) {
            out[at[k]] = static_cast<char>(base + numerals[k]);
            tweak += out[at[k]];
        }
    }
    return out;
}

std::string TMasker::listWord(MaskMethod method, std::string_view text) {
    const auto pick = [&](MaskListKind kind, std::string_view label) -> const std::string& {
        const std::vector<std::string>& words = MaskList(kind);
        // The label and the text are joined with a NUL, so that the city, street, given name and
        // family name picks for one text fall independently.
        return words[hashNumber(std::string(label) + '\0' + std::string(text)) % words.size()];
    };
    if (method == MaskMethod::City)
        return pick(MaskListKind::Cities, "city");
    // The house number, 1 to 199, comes from its own hash label.
    if (method == MaskMethod::Street)
        return std::to_string(1 + hashNumber("house" + std::string(1, '\0') + std::string(text)) %
                                      199) +
               " " + pick(MaskListKind::Streets, "street");
    // Several words means a space followed later by a non-space: "Ann Lee" gets a given and a
    // family name, "Ann " a family name only.
    const bool severalWords = text.find(' ') != std::string_view::npos &&
                              text.find_first_not_of(' ', text.find(' ')) != std::string_view::npos;
    if (severalWords)
        return pick(MaskListKind::GivenNames, "given") + " " +
               pick(MaskListKind::FamilyNames, "family");
    return pick(MaskListKind::FamilyNames, "family");
}

int TMasker::DaysFor(std::string_view dateText) {
    // The date alone decides, so that a date and the same day's date and time move alike.
    const std::string day(dateText.substr(0, std::min<size_t>(dateText.size(), 10)));
    const auto days = static_cast<int>(hashNumber("shift-date" + std::string(1, '\0') + day) %
                                       static_cast<std::uint64_t>(2 * m_dateDays));
    // 1 to m_dateDays either way, never 0.
    return days < m_dateDays ? days - m_dateDays : days - m_dateDays + 1;
}

DateTime TMasker::ShiftDate(DateTime value) {
    char day[16];
    // This is the same "YYYY-MM-DD" prefix DaysFor takes from date text, so a date value and its
    // text move alike; fields other than year, month and day are kept.
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", value.Year, value.Month, value.Day);
    // The days are added as calendar days, so a shift past a month's end rolls into the next
    // month, and into the next year where needed.
    const std::chrono::year_month_day moved(
        std::chrono::sys_days(std::chrono::year_month_day(
            std::chrono::year(value.Year), std::chrono::month(static_cast<unsigned>(value.Month)),
            std::chrono::day(static_cast<unsigned>(value.Day)))) +
        std::chrono::days(DaysFor(day)));
    value.Year = static_cast<int>(moved.year());
    value.Month = static_cast<int>(static_cast<unsigned>(moved.month()));
    value.Day = static_cast<int>(static_cast<unsigned>(moved.day()));
    return value;
}

std::string TMasker::hashText(std::string_view text) {
    // As many hexadecimal digits as the text has characters.
    size_t characters = 0;
    // This counts UTF-8 characters: each byte not of the form 10xxxxxx starts one, so a two-byte
    // "é" counts once.
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each block adds 64 hex digits from the hash of the text, a NUL and the block number, until
    // there are enough; the result is then cut to length.
    for (std::uint32_t block = 0; out.size() < characters; ++block) {
        const auto digest = m_hash->Of(std::string(text) + '\0' + std::to_string(block));
        for (const std::uint8_t byte : digest) {
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    out.resize(characters);
    return out;
}

std::uint64_t TMasker::hashNumber(std::string_view text) {
    const auto digest = m_hash->Of(text);
    // The first 8 digest bytes, read big-endian.
    std::uint64_t number = 0;
    for (size_t i = 0; i < 8; ++i)
        number = (number << 8) | digest[i];
    return number;
}

const std::vector<std::uint32_t>& TMasker::shuffled(char kind, unsigned radix, std::uint64_t size) {
    // The kind sits above the radix in the key's first half, with the size as its second half, so
    // each kind, radix and size is shuffled once per masker.
    const auto key = std::make_pair((static_cast<std::uint32_t>(kind) << 24) | radix, size);
    auto found = m_shuffles.find(key);
    if (found != m_shuffles.end())
        return found->second;
    std::vector<std::uint32_t> table(size);
    for (std::uint32_t i = 0; i < size; ++i)
        table[i] = i;
    // Fisher-Yates, its choices from AES-256 in counter mode under the shuffle key.
    const std::vector<std::uint8_t> iv = hmac(
        m_shuffleKey, std::string(1, kind) + std::to_string(radix) + "/" + std::to_string(size));
    // The IV comes from an HMAC of the kind, radix and size, so each table has its own keystream.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx ||
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, m_shuffleKey.data(), iv.data()) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("AES could not be set up");
    }
    const std::array<std::uint8_t, 8> zeros{};
    std::array<std::uint8_t, 8> stream{};
    // Each step draws 8 bytes of keystream, by encrypting zeros, as a big-endian number, and swaps
    // slot i with one of the slots 0 to i.
    for (std::uint64_t i = size; i-- > 1;) {
        int length = 0;
        EVP_EncryptUpdate(ctx, stream.data(), &length, zeros.data(), 8);
        std::uint64_t random = 0;
        for (const std::uint8_t byte : stream)
            random = (random << 8) | byte;
        std::swap(table[i], table[random % (i + 1)]);
    }
    EVP_CIPHER_CTX_free(ctx);
    return m_shuffles.emplace(key, std::move(table)).first->second;
}

}  // namespace vorlanex
