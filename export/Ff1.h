#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorlanex {

// Format-preserving encryption FF1 (NIST SP 800-38G) with AES: a keyed permutation of the strings
// of numerals 0 to radix-1 of each length. Any radix from 2 to 65536, strings of 2 numerals or
// more; the standard's smallest domain (radix^length of at least 1,000,000) is the caller's to
// keep.
class TFf1 {
public:
    // key: 16, 24 or 32 bytes (AES-128, -192, -256). Throws std::invalid_argument otherwise.
    // Halves below 2^64 are computed in machine integers unless machineIntegers is false (which
    // only tests want: both ways must give the same).
    TFf1(std::span<const std::uint8_t> key, unsigned radix, bool machineIntegers = true);
    ~TFf1();
    TFf1(const TFf1&) = delete;
    TFf1& operator=(const TFf1&) = delete;

    std::vector<std::uint16_t> Encrypt(std::span<const std::uint16_t> numerals,
                                       std::span<const std::uint8_t> tweak) const;
    std::vector<std::uint16_t> Decrypt(std::span<const std::uint16_t> numerals,
                                       std::span<const std::uint8_t> tweak) const;

    unsigned Radix() const noexcept { return m_radix; }

private:
    struct State;
    std::vector<std::uint16_t> run(std::span<const std::uint16_t> numerals,
                                   std::span<const std::uint8_t> tweak, bool encrypt) const;
    std::vector<std::uint16_t> runSmall(std::span<const std::uint16_t> numerals,
                                        std::span<const std::uint8_t> tweak, bool encrypt) const;
    std::vector<std::uint16_t> runLarge(std::span<const std::uint16_t> numerals,
                                        std::span<const std::uint8_t> tweak, bool encrypt) const;
    // P of the standard, the tweak and the zeros before the round's number.
    std::vector<std::uint8_t> head(size_t n, size_t u, size_t bytes,
                                   std::span<const std::uint8_t> tweak) const;
    std::unique_ptr<State> m_state;
    unsigned m_radix;
    bool m_machineIntegers;
};

}  // namespace vorlanex
