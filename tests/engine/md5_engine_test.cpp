// The digest engine against RFC 1321's vectors, coreutils' digests at the
// block boundaries, and, where OpenSSL is there for the target, OpenSSL's MD5
// over many lengths and random bytes.
#include "md5_constants.hpp"
#include "md5_engine.hpp"

#include <gtest/gtest.h>
#if defined(VQMD5_TEST_WITH_OPENSSL)
#include <openssl/evp.h>
#endif

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using vqmd5::MD5_T;
using vqmd5::md5_compute;

namespace {

// Taking the bytes as unsigned keeps one of 0x80 or more from being sign-extended when passed to
// snprintf: 0xd4 gives "d4". The buffer's third char is for the terminating zero.
std::string to_hex(const unsigned char* bytes, std::size_t n) {
    std::string hex;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

// The digest is 16 raw bytes with no terminator, so its length goes to to_hex explicitly.
std::string engine_hex(const char* data, std::size_t n) {
    unsigned char digest[16];
    md5_compute(data, n, reinterpret_cast<char*>(digest));
    return to_hex(digest, 16);
}

std::string engine_hex(const std::string& s) { return engine_hex(s.data(), s.size()); }


// The input is a std::string so that its length travels with it. The digest can stay a plain
// literal, since engine_hex returns a std::string and == then compares text, not pointers.
struct GoldenRow {
    std::string input;
    const char* digest;
};

TEST(Md5Engine, Rfc1321TestSuite) {
    const GoldenRow rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(engine_hex(row.input), row.digest) << '"' << row.input << '"';
}

// Padding adds at least 9 bytes, a 0x80 and the 8-byte bit count. So 55 bytes fill one block
// exactly (55 + 9 = 64) and 56 spill into a second; 119 fill two (128) and 120 need a third.
TEST(Md5Engine, BlockBoundaries) {
    // Runs of 'a' around the lengths where the padding changes shape.
    const std::pair<std::size_t, const char*> rows[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const auto& [length, digest] : rows)
        EXPECT_EQ(engine_hex(std::string(length, 'a')), digest) << length << " bytes";
}

// The explicit lengths matter: built from the literal alone, each string would end at its first
// zero byte.
TEST(Md5Engine, ZeroBytesAreData) {
    EXPECT_EQ(engine_hex(std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
    EXPECT_EQ(engine_hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
    EXPECT_EQ(engine_hex(std::string(1000, '\0')), "ede3d3b685b4e137ba4cb2521329a75e");
}

TEST(Md5Engine, ConstantTableIsTheSineTable) {
    for (int i = 0; i < 64; ++i) {
        // The sine takes radians and counts from 1, so T[0] is floor(2^32 * |sin 1|) = 0xd76aa478.
        // A double holds any 32-bit integer exactly, so comparing as doubles loses nothing.
        const double expected = std::floor(4294967296.0 * std::fabs(std::sin(double(i + 1))));
        EXPECT_EQ(double(MD5_T[i]), expected) << "T[" << i << "]";
    }
}

// The buffer is 16 guard bytes, the digest, then 16 more guard bytes; a guard that is no longer
// 0xa5 shows a write outside the digest.
TEST(Md5Engine, WritesExactlySixteenBytes) {
    for (std::size_t n : {0u, 1u, 55u, 56u, 64u, 200u}) {
        const std::string input(n, 'x');
        unsigned char out[48];
        std::memset(out, 0xa5, sizeof out);
        md5_compute(input.data(), n, reinterpret_cast<char*>(out + 16));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i], 0xa5) << "byte before the digest, length " << n;
            EXPECT_EQ(out[32 + i], 0xa5) << "byte after the digest, length " << n;
        }
        EXPECT_EQ(to_hex(out + 16, 16), engine_hex(input));
    }
}

#if defined(VQMD5_TEST_WITH_OPENSSL)
// EXPECT, not ASSERT, because a fatal assertion returns without a value and so can't be used in a
// function that returns a string.
std::string openssl_hex(const char* data, std::size_t n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data, n, digest, &size, EVP_md5(), nullptr), 1);
    return to_hex(digest, size);
}

TEST(Md5Engine, MatchesOpenSslOnEveryLengthAndAlignment) {
    std::mt19937 random(20261222);
    // The 8 spare bytes keep the longest read inside: offset 7 plus 1100 bytes ends at 1107 of
    // 1108.
    std::vector<char> bytes(1100 + 8);
    for (auto& b : bytes)
        b = char(random());
    // Eight consecutive offsets meet every alignment modulo 8, wherever the vector's storage
    // starts.
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t n = 0; n <= 1100; ++n)
            ASSERT_EQ(engine_hex(bytes.data() + offset, n), openssl_hex(bytes.data() + offset, n))
                << n << " bytes at offset " << offset;
}

// Past 2^32 bytes the bit count needs its high word; OpenSSL, fed the same
// pattern in pieces, is the reference.
TEST(Md5EngineLarge, InputLongerThan4GiB) {
    // This is 4294968333 bytes, or 8 * 2^32 + 8296 bits: the count's high word is 8 and its low
    // word 8296. The last 13 bytes make a partial block.
    const std::size_t length = (std::size_t(1) << 32) + 1000 + 37;
    // At 12305 bytes, 17 more than a multiple of 64, each repeat starts at a different place in a
    // block, so a skipped or repeated block changes the data hashed.
    std::vector<char> pattern(4096 * 3 + 17);
    std::mt19937 random(7);
    for (auto& b : pattern)
        b = char(random());
    std::vector<char> message(length);
    // The last copy is cut to what is left, 6523 bytes after 349042 whole patterns. The updates
    // below step the same way, so both sides hash the same bytes.
    for (std::size_t at = 0; at < length; at += pattern.size())
        std::memcpy(message.data() + at, pattern.data(),
                    std::min(pattern.size(), length - at));

    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestInit_ex(context, EVP_md5(), nullptr), 1);
    for (std::size_t at = 0; at < length; at += pattern.size())
        ASSERT_EQ(EVP_DigestUpdate(context, pattern.data(), std::min(pattern.size(), length - at)), 1);
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_DigestFinal_ex(context, expected, &size), 1);
    EVP_MD_CTX_free(context);

    EXPECT_EQ(engine_hex(message.data(), length), to_hex(expected, size));
}

#endif

}  // namespace
