// Messages that share all but their first 16 bytes, hashed one at a time
// (md5_digest_words) and side by side (md5_write_digests, and each row of
// the table of side-by-side paths directly, where this CPU runs it), against
// md5_compute of each whole message. Which row md5_write_digests takes is
// checked by name.
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#if defined(VQMD5_TEST_SIMDE)
namespace vqmd5 {
// md5_lanes_avx512.cpp built a second time, against SIMDe's portable AVX-512.
void md5_lanes_avx512_simde(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                            unsigned char* digests);
}  // namespace vqmd5
#endif

namespace vqmd5 {
// A row by its name, in the tests' names and messages.
void PrintTo(const Md5LanesPath& row, std::ostream* out) {
    *out << row.name;
}
}  // namespace vqmd5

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

// One path, `count` messages, against md5_compute; and exactly 16 bytes a
// message written.
void check_count(vqmd5::Md5LanesFunction path, std::size_t count, std::size_t tail_length, std::mt19937& random) {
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

// The rows under test: the table, and where it is built, the AVX-512 path's
// source on SIMDe, which runs on any CPU.
std::vector<vqmd5::Md5LanesPath> rows_under_test() {
    std::vector<vqmd5::Md5LanesPath> rows(std::begin(vqmd5::MD5_LANES_PATHS), std::end(vqmd5::MD5_LANES_PATHS));
#if defined(VQMD5_TEST_SIMDE)
    rows.push_back({"AVX-512 on SIMDe", 16, 6, vqmd5::md5_runs_anywhere, "nothing", vqmd5::md5_lanes_avx512_simde});
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    rows.push_back({"AVX-512 on SIMDe", 16, 6, [] { return false; }, "a little-endian target", nullptr});
#else
    rows.push_back({"AVX-512 on SIMDe", 16, 6, [] { return false; }, "a build with libsimde-dev", nullptr});
#endif
    return rows;
}

class Md5LanesPathTest : public testing::TestWithParam<vqmd5::Md5LanesPath> {};

// Every tail length in two whole groups and a remainder; and every count up
// to three groups (each size of remainder, after none, one and two whole
// groups), with tails of one block and of several.
TEST_P(Md5LanesPathTest, MatchesMd5Compute) {
    const vqmd5::Md5LanesPath& row = GetParam();
    if (!row.runs_here()) {
        GTEST_SKIP() << "the " << row.name << " path was not run: it needs " << row.needs;
    }
    const std::size_t group = std::size_t(row.lanes) * std::size_t(row.chains);
    std::mt19937 random(static_cast<std::mt19937::result_type>(group));
    for (std::size_t tail_length = 0; tail_length <= vqmd5::MD5_MAX_SHARED_TAIL; ++tail_length)
        check_count(row.compute, 2 * group + 5, tail_length, random);
    for (std::size_t tail_length : {0u, 16u, 39u, 40u, 200u, 256u})
        for (std::size_t count = 0; count <= 3 * group; ++count)
            check_count(row.compute, count, tail_length, random);
}

std::string row_name(const testing::TestParamInfo<vqmd5::Md5LanesPath>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Md5LanesPathTest, testing::ValuesIn(rows_under_test()), row_name);

// The rows each target must have, from the target alone: a build that lost
// a path fails here rather than skipping its test.
TEST(Md5LanesPaths, TheTargetHasItsPaths) {
    std::vector<std::string> expected;
#if defined(__x86_64__)
    expected = {"AVX-512", "AVX2", "portable"};
#elif defined(__arm__) && !defined(__ARM_NEON) && defined(__linux__) && !defined(__clang__)
    expected = {"NEON", "portable"};
#else
    expected = {"portable"};
#endif
    std::vector<std::string> names;
    for (const vqmd5::Md5LanesPath& row : vqmd5::MD5_LANES_PATHS)
        names.push_back(row.name);
    EXPECT_EQ(names, expected);
}

// The path a CPU should get, from what Linux reports of it (the flags of
// /proc/cpuinfo, which the kernel clears for state it does not save), or
// from VQMD5_EXPECTED_PATH where the test runs under an emulator, whose
// CPU the file does not describe. Empty where neither is there.
std::string expected_path() {
    if (const char* given = std::getenv("VQMD5_EXPECTED_PATH"))
        return given;
#if defined(_WIN32)
    return "";
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (!cpuinfo)
        return "";
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0 || line.rfind("Features", 0) == 0) {
            flags = line + " ";
            break;
        }
    const auto has = [&](const char* flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; };
#if defined(__x86_64__)
    if (has("avx512f") && has("avx512vl"))
        return "AVX-512";
    if (has("avx2"))
        return "AVX2";
#elif defined(VQMD5_HAVE_NEON_PATH)
    if (has("neon"))
        return "NEON";
#endif
    (void)has;
    return "portable";
}

TEST(Md5LanesPaths, TheDispatchPicksThePathForThisCpu) {
    const std::string expected = expected_path();
    std::printf("md5_write_digests takes the %s path (expected: %s)\n", vqmd5::md5_lanes_chosen().name,
                expected.c_str());
    if (expected.empty())
        GTEST_SKIP() << "the path taken was not checked: nothing here says which this CPU should take";
    EXPECT_EQ(std::string(vqmd5::md5_lanes_chosen().name), expected);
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
            vqmd5::md5_write_digests(&tail, m.heads.data(), count, out.data() + 16);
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
        const vqmd5::Md5Words words = vqmd5::md5_digest_words(&tail, head_words);
        unsigned char digest[16];
        for (int w = 0; w < 4; ++w)
            for (int byte = 0; byte < 4; ++byte)
                digest[4 * w + byte] = static_cast<unsigned char>(words.w[w] >> (8 * byte));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(digest), 16), expected_digest(m, 0))
            << "tail of " << tail_length << " bytes";
    }
}

}  // namespace
