// Messages that share all but their first 16 bytes, hashed one at a time
// (md5_compute_head) and side by side (md5_compute_heads, and each
// side-by-side path directly, whichever the machine would pick), against
// md5_compute of each whole message.
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <gtest/gtest.h>

#if defined(VQMD5_HAVE_NEON_PATH)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vqmd5::Md5Tail;

struct Messages {
    std::vector<char> heads;
    std::vector<char> tail;
};

Messages random_messages(std::size_t count, std::size_t tail_length, std::mt19937& random) {
    Messages m{std::vector<char>(16 * count), std::vector<char>(tail_length)};
    for (auto& b : m.heads)
        b = char(random());
    for (auto& b : m.tail)
        b = char(random());
    return m;
}

std::string expected_digest(const Messages& m, std::size_t i) {
    std::string message(m.heads.data() + 16 * i, 16);
    message.append(m.tail.data(), m.tail.size());
    char digest[16];
    vqmd5::md5_compute(message.data(), message.size(), digest);
    return std::string(digest, 16);
}

using LanesPath = void (*)(const Md5Tail*, const unsigned char*, std::size_t, unsigned char*);

// One path, `count` messages, against md5_compute; and exactly 16 bytes a
// message written.
void check_count(LanesPath path, std::size_t count, std::size_t tail_length, std::mt19937& random) {
    const Messages m = random_messages(count, tail_length, random);
    Md5Tail tail;
    vqmd5::md5_prepare_tail(m.tail.data(), tail_length, &tail);
    std::vector<unsigned char> out(16 * count + 32, 0xa5);
    path(&tail, reinterpret_cast<const unsigned char*>(m.heads.data()), count, out.data() + 16);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(std::string(reinterpret_cast<char*>(out.data()) + 16 + 16 * i, 16), expected_digest(m, i))
            << "message " << i << " of " << count << ", tail of " << tail_length << " bytes";
    for (std::size_t i = 0; i < 16; ++i) {
        ASSERT_EQ(out[i], 0xa5) << "before, count " << count;
        ASSERT_EQ(out[16 + 16 * count + i], 0xa5) << "after, count " << count;
    }
}

// Every tail length in two whole groups and a remainder; and every count up
// to three groups (each size of remainder, after none, one and two whole
// groups), with tails of one block and of several.
void check_path(LanesPath path, int lanes) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(lanes));
    for (std::size_t tail_length = 0; tail_length <= vqmd5::MD5_MAX_SHARED_TAIL; ++tail_length)
        check_count(path, 2 * std::size_t(lanes) + 5, tail_length, random);
    for (std::size_t tail_length : {0u, 16u, 39u, 40u, 200u, 256u})
        for (std::size_t count = 0; count <= 3 * std::size_t(lanes); ++count)
            check_count(path, count, tail_length, random);
}

TEST(Md5Heads, PortablePathMatchesMd5Compute) {
    check_path(vqmd5::md5_lanes_portable, vqmd5::MD5_LANES_PORTABLE);
}

TEST(Md5Heads, Avx2PathMatchesMd5Compute) {
#if defined(VQMD5_HAVE_AVX2_PATH)
    if (!__builtin_cpu_supports("avx2")) {
        std::printf("skipped: this CPU has no AVX2\n");
        GTEST_SKIP();
    }
    check_path(vqmd5::md5_lanes_avx2, vqmd5::MD5_LANES_AVX2);
#else
    std::printf("skipped: no AVX2 path for this target\n");
    GTEST_SKIP();
#endif
}

TEST(Md5Heads, NeonPathMatchesMd5Compute) {
#if defined(VQMD5_HAVE_NEON_PATH)
    if (!(getauxval(AT_HWCAP) & HWCAP_NEON)) {
        std::printf("skipped: this CPU has no NEON\n");
        GTEST_SKIP();
    }
    check_path(vqmd5::md5_lanes_neon, vqmd5::MD5_LANES_NEON);
#else
    std::printf("skipped: no NEON path for this target\n");
    GTEST_SKIP();
#endif
}

// Any count, whole groups and a remainder, through the path this machine
// picks; and exactly 16 bytes a message written.
TEST(Md5Heads, AnyCountMatchesMd5ComputeAndWritesOnlyItsDigests) {
    std::mt19937 random(16);
    for (std::size_t tail_length : {0u, 1u, 16u, 31u, 32u, 39u, 40u, 47u, 48u, 103u, 104u, 200u, 256u}) {
        for (std::size_t count = 0; count <= 40; ++count) {
            const Messages m = random_messages(count, tail_length, random);
            Md5Tail tail;
            vqmd5::md5_prepare_tail(m.tail.data(), tail_length, &tail);
            std::vector<char> out(16 * count + 32, char(0xa5));
            vqmd5::md5_compute_heads(&tail, m.heads.data(), count, out.data() + 16);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(std::string(out.data() + 16 + 16 * i, 16), expected_digest(m, i))
                    << "message " << i << " of " << count << ", tail of " << tail_length << " bytes";
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(out[std::size_t(i)], char(0xa5)) << "before, count " << count;
                ASSERT_EQ(out[16 + 16 * count + std::size_t(i)], char(0xa5)) << "after, count " << count;
            }
        }
    }
}

// One message, its head and digest as words, little-endian.
TEST(Md5Heads, OneHeadMatchesMd5Compute) {
    std::mt19937 random(1);
    for (std::size_t tail_length = 0; tail_length <= vqmd5::MD5_MAX_SHARED_TAIL; ++tail_length) {
        const Messages m = random_messages(1, tail_length, random);
        Md5Tail tail;
        vqmd5::md5_prepare_tail(m.tail.data(), tail_length, &tail);
        vqmd5::Md5Words head_words;
        const auto* head = reinterpret_cast<const unsigned char*>(m.heads.data());
        for (int w = 0; w < 4; ++w)
            head_words.w[w] = std::uint32_t(head[4 * w]) | std::uint32_t(head[4 * w + 1]) << 8 |
                              std::uint32_t(head[4 * w + 2]) << 16 | std::uint32_t(head[4 * w + 3]) << 24;
        const vqmd5::Md5Words words = vqmd5::md5_compute_head(&tail, head_words);
        unsigned char digest[16];
        for (int w = 0; w < 4; ++w)
            for (int byte = 0; byte < 4; ++byte)
                digest[4 * w + byte] = static_cast<unsigned char>(words.w[w] >> (8 * byte));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(digest), 16), expected_digest(m, 0))
            << "tail of " << tail_length << " bytes";
    }
}

}  // namespace
