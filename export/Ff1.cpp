/*
 * Encrypts or decrypts a sequence of numerals in a given radix so that the result keeps the same
 * radix and length (FF1), using AES through OpenSSL as its block cipher. The numerals are split
 * into two halves that go through ten Feistel rounds. Each round feeds a fixed header, the tweak
 * and the other half's number to a CBC-MAC to get the value added to one half. run checks the
 * input and picks the 128-bit integer path for short halves or the OpenSSL big-number path for
 * long ones. head builds the bytes both paths share.
 */
#include "export/Ff1.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace vorlanex {

namespace {

using Block = std::array<std::uint8_t, 16>;
// The unsigned 128-bit integer that holds a half and the round's sums on the short path.
__extension__ typedef unsigned __int128 Wide;

struct BnDeleter {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// Every big number here comes from this, so an allocation failure throws instead of leaving a null
// pointer.
Bn newBn() {
    Bn number(BN_new());
    if (!number)
        throw std::bad_alloc();
    return number;
}

// radix^exponent.
Bn power(unsigned radix, size_t exponent, BN_CTX* ctx) {
    Bn result = newBn();
    Bn base = newBn();
    Bn e = newBn();
    BN_set_word(base.get(), radix);
    BN_set_word(e.get(), exponent);
    BN_exp(result.get(), base.get(), e.get(), ctx);
    return result;
}

}  // namespace

// Holds the AES context, keyed once by the constructor, and a big-number scratch context that
// every call of runLarge reuses.
struct TFf1::State {
    EVP_CIPHER_CTX* Cipher = nullptr;
    BN_CTX* Numbers = nullptr;

    ~State() {
        EVP_CIPHER_CTX_free(Cipher);
        BN_CTX_free(Numbers);
    }

    // The cipher is ECB with padding off, so each 16-byte update yields exactly one 16-byte block.
    Block encryptBlock(const Block& in) const {
        Block out{};
        int length = 0;
        if (EVP_EncryptUpdate(Cipher, out.data(), &length, in.data(), 16) != 1 || length != 16)
            throw std::runtime_error("AES failed");
        return out;
    }

    // CBC-MAC of whole blocks with a zero IV: the last block.
    Block prf(const std::vector<std::uint8_t>& data) const {
        Block state{};
        // Reads in whole 16-byte blocks, so callers pass data whose size is a multiple of 16,
        // which head's zero padding ensures.
        for (size_t at = 0; at < data.size(); at += 16) {
            for (size_t i = 0; i < 16; ++i)
                state[i] ^= data[at + i];
            state = encryptBlock(state);
        }
        return state;
    }
};

TFf1::TFf1(std::span<const std::uint8_t> key, unsigned radix, bool machineIntegers)
    : m_state(std::make_unique<State>()), m_radix(radix), m_machineIntegers(machineIntegers) {
    // The key length alone chooses AES-128, AES-192 or AES-256; any other length is refused before
    // anything is allocated.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                               : key.size() == 32 ? EVP_aes_256_ecb()
                                                  : nullptr;
    if (!cipher)
        throw std::invalid_argument("an FF1 key has 16, 24 or 32 bytes");
    // Numerals are 16-bit, so a radix of 65536 still fits every numeral, from 0 to 65535.
    if (radix < 2 || radix > 65536)
        throw std::invalid_argument("an FF1 radix lies between 2 and 65536");
    m_state->Cipher = EVP_CIPHER_CTX_new();
    m_state->Numbers = BN_CTX_new();
    if (!m_state->Cipher || !m_state->Numbers ||
        EVP_EncryptInit_ex(m_state->Cipher, cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_state->Cipher, 0) != 1)
        throw std::runtime_error("AES could not be set up");
}

TFf1::~TFf1() = default;

std::vector<std::uint16_t> TFf1::Encrypt(std::span<const std::uint16_t> numerals,
                                         std::span<const std::uint8_t> tweak) const {
    return run(numerals, tweak, true);
}

std::vector<std::uint16_t> TFf1::Decrypt(std::span<const std::uint16_t> numerals,
                                         std::span<const std::uint8_t> tweak) const {
    return run(numerals, tweak, false);
}

std::vector<std::uint16_t> TFf1::run(std::span<const std::uint16_t> numerals,
                                     std::span<const std::uint8_t> tweak, bool encrypt) const {
    const size_t n = numerals.size();
    // The second half has v = n - u numerals; for n = 5 that gives u = 2 and v = 3.
    if (n < 2)
        throw std::invalid_argument("FF1 takes at least two numerals");
    for (const std::uint16_t numeral : numerals) {
        if (numeral >= m_radix)
            throw std::invalid_argument("a numeral beyond the radix");
    }
    const size_t u = n / 2;
    const size_t v = n - u;
    // Halves below 2^64 take machine integers; longer ones big numbers.
    Wide radixV = 1;
    // Stops multiplying once the bound is passed. radixV is then at most 2^64 times 65536, so it
    // cannot overflow 128 bits. With radix 10, n = 30 gives 10^15, which is small, while n = 42
    // gives 10^21, which is large.
    for (size_t i = 0; i < v && radixV <= (static_cast<Wide>(1) << 64); ++i)
        radixV *= m_radix;
    // With machineIntegers false, every length takes the big-number path.
    if (m_machineIntegers && radixV <= (static_cast<Wide>(1) << 64))
        return runSmall(numerals, tweak, encrypt);
    return runLarge(numerals, tweak, encrypt);
}

std::vector<std::uint8_t> TFf1::head(size_t n, size_t u, size_t bytes,
                                     std::span<const std::uint8_t> tweak) const {
    const std::uint32_t t = static_cast<std::uint32_t>(tweak.size());
    // Pads with zeros so that tweak, padding, round byte and number fill whole blocks. With no
    // tweak and 2 bytes, (0+2+1)%16 = 3, so 13 zeros are added, and after the round's 3 bytes the
    // data is 32 bytes.
    const size_t zeros = (16 - (tweak.size() + bytes + 1) % 16) % 16;
    std::vector<std::uint8_t> data(16 + tweak.size() + zeros, 0);
    // The first block holds the radix in three bytes, u mod 256, and n and the tweak length in
    // four big-endian bytes each.
    const std::uint8_t p[16] = {1,
                                2,
                                1,
                                static_cast<std::uint8_t>(m_radix >> 16),
                                static_cast<std::uint8_t>(m_radix >> 8),
                                static_cast<std::uint8_t>(m_radix),
                                10,
                                static_cast<std::uint8_t>(u % 256),
                                static_cast<std::uint8_t>(n >> 24),
                                static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 8),
                                static_cast<std::uint8_t>(n),
                                static_cast<std::uint8_t>(t >> 24),
                                static_cast<std::uint8_t>(t >> 16),
                                static_cast<std::uint8_t>(t >> 8),
                                static_cast<std::uint8_t>(t)};
    std::memcpy(data.data(), p, 16);
    if (!tweak.empty())
        std::memcpy(data.data() + 16, tweak.data(), tweak.size());
    return data;
}

// The same rounds in machine integers: every half below 2^64, so the round's number (at most
// 12 bytes) fits 128 bits.
std::vector<std::uint16_t> TFf1::runSmall(std::span<const std::uint16_t> numerals,
                                          std::span<const std::uint8_t> tweak, bool encrypt) const {
    const size_t n = numerals.size();
    const size_t u = n / 2;
    const size_t v = n - u;
    Wide radixU = 1;
    Wide radixV = 1;
    for (size_t i = 0; i < v; ++i) {
        radixV *= m_radix;
        if (i < u)
            radixU *= m_radix;
    }
    // Counts the bits of radixV - 1. For radix 10 and v = 3, 999 takes 10 bits, so bytes = 2 and d
    // = 8.
    size_t bits = 0;
    for (Wide largest = radixV - 1; largest > 0; largest >>= 1)
        ++bits;
    const size_t bytes = (bits + 7) / 8;
    // d is at most 12 here because bytes is at most 8, so the loop that reads y never goes past
    // the first 16 bytes.
    const size_t d = 4 * ((bytes + 3) / 4) + 4;
    const auto number = [&](std::span<const std::uint16_t> digits) {
        Wide value = 0;
        for (const std::uint16_t digit : digits)
            value = value * m_radix + digit;
        return value;
    };
    Wide a = number(numerals.subspan(0, u));
    Wide b = number(numerals.subspan(u));
    std::vector<std::uint8_t> data = head(n, u, bytes, tweak);
    const size_t roundAt = data.size();
    // Leaves room for the round byte and the other half's number, written big-endian in bytes
    // bytes.
    data.resize(roundAt + 1 + bytes);
    // Every block but the last is the same in every round (the round's number is at most 8
    // bytes, so it lies in the last block): the CBC-MAC over them is worked out once.
    const size_t lastBlock = data.size() - 16;
    const Block start = m_state->prf(
        std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<long>(lastBlock)));
    for (int step = 0; step < 10; ++step) {
        const int i = encrypt ? step : 9 - step;
        Wide input = encrypt ? b : a;
        data[roundAt] = static_cast<std::uint8_t>(i);
        for (size_t k = bytes; k-- > 0; input >>= 8)
            data[roundAt + 1 + k] = static_cast<std::uint8_t>(input);
        // Finishes the CBC-MAC from the chain over the fixed blocks; this yields the same block
        // that prf over the whole data would.
        Block last = start;
        for (size_t k = 0; k < 16; ++k)
            last[k] ^= data[lastBlock + k];
        const Block r = m_state->encryptBlock(last);
        Wide y = 0;
        for (size_t k = 0; k < d && k < 16; ++k)
            y = (y << 8) | r[k];
        // Even rounds reduce by radix^u and odd rounds by radix^v, matching the length of the half
        // each round replaces.
        const Wide modulus = i % 2 == 0 ? radixU : radixV;
        y %= modulus;
        Wide c = 0;
        if (encrypt) {
            // a is below radixU and y is below the modulus, so the sum stays far inside 128 bits.
            c = (a + y) % modulus;
            a = b;
            b = c;
        } else {
            // Adds the modulus before subtracting so the unsigned value never wraps below zero.
            c = (b + modulus - y) % modulus;
            b = a;
            a = c;
        }
    }
    std::vector<std::uint16_t> out(n);
    // Writes each half back as digits, least significant numeral last, filling u digits from a and
    // v digits from b.
    for (size_t k = u; k-- > 0; a /= m_radix)
        out[k] = static_cast<std::uint16_t>(a % m_radix);
    for (size_t k = n; k-- > u; b /= m_radix)
        out[k] = static_cast<std::uint16_t>(b % m_radix);
    return out;
}

std::vector<std::uint16_t> TFf1::runLarge(std::span<const std::uint16_t> numerals,
                                          std::span<const std::uint8_t> tweak, bool encrypt) const {
    const size_t n = numerals.size();
    BN_CTX* ctx = m_state->Numbers;
    const size_t u = n / 2;
    const size_t v = n - u;
    std::vector<std::uint16_t> a(numerals.begin(), numerals.begin() + static_cast<long>(u));
    std::vector<std::uint16_t> b(numerals.begin() + static_cast<long>(u), numerals.end());

    // radix^u, radix^v, and the bytes that hold a number below radix^v.
    const Bn radixU = power(m_radix, u, ctx);
    const Bn radixV = power(m_radix, v, ctx);
    Bn largest = newBn();
    BN_copy(largest.get(), radixV.get());
    BN_sub_word(largest.get(), 1);
    // Byte length of radix^v - 1, the widest value a half can hold.
    const size_t bytes = (static_cast<size_t>(BN_num_bits(largest.get())) + 7) / 8;
    const size_t d = 4 * ((bytes + 3) / 4) + 4;

    std::vector<std::uint8_t> data = head(n, u, bytes, tweak);
    const size_t roundAt = data.size();
    data.resize(roundAt + 1 + bytes);

    const auto number = [&](const std::vector<std::uint16_t>& digits) {
        Bn value = newBn();
        BN_zero(value.get());
        for (const std::uint16_t digit : digits) {
            BN_mul_word(value.get(), m_radix);
            BN_add_word(value.get(), digit);
        }
        return value;
    };
    Bn y = newBn();
    Bn c = newBn();
    // Room for d bytes rounded up to whole blocks; only the first d bytes are read into y.
    std::vector<std::uint8_t> s(((d + 15) / 16) * 16);
    for (int step = 0; step < 10; ++step) {
        const int i = encrypt ? step : 9 - step;
        // The round's input is B going forwards, A going back.
        const Bn input = number(encrypt ? b : a);
        data[roundAt] = static_cast<std::uint8_t>(i);
        // Pads the number on the left to exactly bytes bytes so the round data keeps its size.
        BN_bn2binpad(input.get(), data.data() + roundAt + 1, static_cast<int>(bytes));
        const Block r = m_state->prf(data);
        std::memcpy(s.data(), r.data(), 16);
        // When d exceeds 16, each further block is the encryption of r with the counter j XORed
        // into its last four bytes.
        for (size_t j = 1; j * 16 < d; ++j) {
            Block x = r;
            for (size_t k = 0; k < 4; ++k)
                x[15 - k] ^= static_cast<std::uint8_t>(j >> (8 * k));
            const Block e = m_state->encryptBlock(x);
            std::memcpy(s.data() + 16 * j, e.data(), 16);
        }
        BN_bin2bn(s.data(), static_cast<int>(d), y.get());
        const size_t m = i % 2 == 0 ? u : v;
        const BIGNUM* modulus = i % 2 == 0 ? radixU.get() : radixV.get();
        const Bn other = number(encrypt ? a : b);
        if (encrypt)
            BN_add(c.get(), other.get(), y.get());
        else
            BN_sub(c.get(), other.get(), y.get());
        // BN_nnmod keeps the result in [0, modulus) even when decryption's subtraction went
        // negative.
        BN_nnmod(c.get(), c.get(), modulus, ctx);
        std::vector<std::uint16_t> digits(m);
        // BN_div_word returns the remainder, so the digits come out least significant first and
        // fill the vector from its end.
        for (size_t k = m; k-- > 0;)
            digits[k] = static_cast<std::uint16_t>(BN_div_word(c.get(), m_radix));
        if (encrypt) {
            a = std::move(b);
            b = std::move(digits);
        } else {
            b = std::move(a);
            a = std::move(digits);
        }
    }
    // Joins the halves back into one sequence of n numerals.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace vorlanex
