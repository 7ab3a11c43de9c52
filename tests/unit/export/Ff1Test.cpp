// FF1 against the nine samples NIST publishes for SP 800-38G (AES-128, -192 and -256; radix 10
// with and without a tweak, radix 36 with one), and back again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/Ff1.h"

namespace vorlanex {
namespace {

// Takes two characters per byte, so an odd character at the end is ignored; an empty string gives
// no bytes, which is how the samples pass no tweak.
std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Maps "0"–"9" to 0–9 and lowercase letters to 10 and up; uppercase letters are not handled.
std::vector<std::uint16_t> numerals(const std::string& text) {
    std::vector<std::uint16_t> out;
    for (const char c : text)
        out.push_back(static_cast<std::uint16_t>(c <= '9' ? c - '0' : c - 'a' + 10));
    return out;
}

// Does the reverse of numerals for values below 36.
std::string text(const std::vector<std::uint16_t>& digits) {
    std::string out;
    for (const std::uint16_t d : digits)
        out += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    return out;
}

struct Sample {
    const char* Key;
    unsigned Radix;
    const char* Tweak;
    const char* Plain;
    const char* Cipher;
};

constexpr const char* k128 = "2B7E151628AED2A6ABF7158809CF4F3C";
constexpr const char* k192 = "2B7E151628AED2A6ABF7158809CF4F3CEF4359D8D580AA4F";
constexpr const char* k256 = "2B7E151628AED2A6ABF7158809CF4F3CEF4359D8D580AA4F7F036D6F04FC6A94";
constexpr const char* kDigits = "0123456789";
constexpr const char* kLetters = "0123456789abcdefghi";
constexpr const char* kTweak10 = "39383736353433323130";
constexpr const char* kTweak11 = "3737373770717273373737";

TEST(Ff1, GivesNistsSamplesAndTakesThemBack) {
    const Sample samples[] = {
        {k128, 10, "", kDigits, "2433477484"},
        {k128, 10, kTweak10, kDigits, "6124200773"},
        {k128, 36, kTweak11, kLetters, "a9tv40mll9kdu509eum"},
        {k192, 10, "", kDigits, "2830668132"},
        {k192, 10, kTweak10, kDigits, "2496655549"},
        {k192, 36, kTweak11, kLetters, "xbj3kv35jrawxv32ysr"},
        {k256, 10, "", kDigits, "6657667009"},
        {k256, 10, kTweak10, kDigits, "1001623463"},
        {k256, 36, kTweak11, kLetters, "xs8a0azh2avyalyzuwd"},
    };
    for (const Sample& sample : samples) {
        // The key has four bits per hex character, so the trace shows 128, 192 or 256.
        SCOPED_TRACE(std::string(sample.Key).size() * 4);
        SCOPED_TRACE(sample.Cipher);
        // In machine integers and in big numbers alike.
        for (const bool machineIntegers : {true, false}) {
            const TFf1 ff1(hex(sample.Key), sample.Radix, machineIntegers);
            const auto tweak = hex(sample.Tweak);
            const auto cipher = ff1.Encrypt(numerals(sample.Plain), tweak);
            EXPECT_EQ(text(cipher), sample.Cipher) << machineIntegers;
            EXPECT_EQ(text(ff1.Decrypt(cipher, tweak)), sample.Plain) << machineIntegers;
        }
    }
}

// Halves beyond 2^64 (here 60 digits) go by big numbers, and come back.
TEST(Ff1, LongStringsComeBack) {
    const TFf1 ff1(hex(k256), 10);
    // Sixty sevens, which makes halves of thirty digits.
    const auto plain = numerals(std::string(60, '7'));
    const auto cipher = ff1.Encrypt(plain, hex(kTweak10));
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(ff1.Decrypt(cipher, hex(kTweak10)), plain);
}

TEST(Ff1, RefusesWhatItCannotTake) {
    // A key of four bytes is refused, and so is radix 1.
    EXPECT_THROW(TFf1(hex("2B7E1516"), 10), std::invalid_argument);
    EXPECT_THROW(TFf1(hex(k128), 1), std::invalid_argument);
    const TFf1 ff1(hex(k128), 10);
    // One numeral is too short to encrypt, and a numeral of 10 lies outside radix 10.
    EXPECT_THROW(ff1.Encrypt(numerals("7"), {}), std::invalid_argument);
    EXPECT_THROW(ff1.Encrypt(std::vector<std::uint16_t>{1, 10}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace vorlanex
