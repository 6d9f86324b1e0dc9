// Messages that share all but their first 16 bytes, hashed one at a time
// (md5_digest_words) and side by side (md5_write_digests, and each row of
// the table of side-by-side paths directly, where this build has it and this
// CPU runs it), against md5_compute of each whole message. Which rows a
// target builds, and which row md5_write_digests takes, are checked against
// what the rows say of themselves.
#include "md5_byte_order.hpp"
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
    ASSERT_TRUE(vqmd5::md5_prepare_tail(m.tail.data(), tail_length, &tail));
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

// The rows under test: the table, and the AVX-512 path's source on SIMDe,
// which runs on any CPU.
std::vector<vqmd5::Md5LanesPath> rows_under_test() {
    std::vector<vqmd5::Md5LanesPath> rows(std::begin(vqmd5::MD5_LANES_PATHS), std::end(vqmd5::MD5_LANES_PATHS));
#if defined(VQMD5_TEST_SIMDE)
    constexpr vqmd5::Md5LanesPath simde = vqmd5::md5_lanes_simde_row(vqmd5::md5_lanes_avx512_simde);
#else
    constexpr vqmd5::Md5LanesPath simde = vqmd5::md5_lanes_simde_row(nullptr);
#endif
    rows.push_back(simde);
    return rows;
}

class Md5LanesPathTest : public testing::TestWithParam<vqmd5::Md5LanesPath> {};

// Every tail length in two whole groups and a remainder; and every count up
// to three groups (each size of remainder, after none, one and two whole
// groups), with tails of one block and of several.
TEST_P(Md5LanesPathTest, MatchesMd5Compute) {
    const vqmd5::Md5LanesPath& row = GetParam();
    if (row.compute == nullptr)
        GTEST_SKIP() << "the " << row.name << " path was not run: it is built for " << row.targets;
    if (!vqmd5::md5_lanes_runs(row))
        GTEST_SKIP() << "the " << row.name << " path was not run: it needs the CPU flags " << row.cpu_flags;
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

// Whether a space-separated list has a word.
bool has_word(const std::string& list, const std::string& word) {
    return (" " + list + " ").find(" " + word + " ") != std::string::npos;
}

// Each row is built exactly for the processors it names, by CMake's name for
// this one: a build that lost a path fails here rather than skipping its test.
TEST(Md5LanesPaths, EachRowIsBuiltForItsTargets) {
    for (const vqmd5::Md5LanesPath& row : vqmd5::MD5_LANES_PATHS)
        EXPECT_EQ(row.compute != nullptr,
                  std::string(row.targets) == "*" || has_word(row.targets, VQMD5_TEST_PROCESSOR))
            << "the " << row.name << " path, built for " << row.targets << ", on " << VQMD5_TEST_PROCESSOR;
}

// Whether a CPU with all of `flags` has every flag of `needed`.
bool has_all(const std::string& flags, const char* needed) {
    std::istringstream words(needed);
    for (std::string flag; words >> flag;)
        if (!has_word(flags, flag))
            return false;
    return true;
}

// No row comes after one that needs no more flags than it does, which the
// dispatch would always take first.
TEST(Md5LanesPaths, NoRowIsBehindOneThatNeedsLess) {
    const auto& rows = vqmd5::MD5_LANES_PATHS;
    for (std::size_t i = 0; i < std::size(rows); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(has_all(rows[i].cpu_flags, rows[j].cpu_flags))
                << "the " << rows[i].name << " path comes after the " << rows[j].name
                << " path, which needs no more";
}

// Of two rows that can be built for one processor, the wider comes first:
// the dispatch takes the first that the CPU can run, and where both can, the
// one with more lanes is the faster.
TEST(Md5LanesPaths, NoRowIsBehindANarrowerOne) {
    const auto& rows = vqmd5::MD5_LANES_PATHS;
    const auto share_a_target = [](const vqmd5::Md5LanesPath& a, const vqmd5::Md5LanesPath& b) {
        if (std::string(a.targets) == "*" || std::string(b.targets) == "*")
            return true;
        std::istringstream words(a.targets);
        for (std::string target; words >> target;)
            if (has_word(b.targets, target))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (share_a_target(rows[i], rows[j])) {
                EXPECT_GE(rows[j].lanes, rows[i].lanes)
                    << "the " << rows[i].name << " path (" << rows[i].lanes << " lanes) comes after the "
                    << rows[j].name << " path (" << rows[j].lanes << " lanes)";
            }
}

// The CPU's flags, as Linux names them: from VQMD5_CPU_FLAGS where the test
// runs under an emulator, whose CPU /proc/cpuinfo does not describe, else
// from that file (whose flags the kernel clears for state it does not save).
// Null where neither is there.
std::unique_ptr<std::string> cpu_flags() {
    if (const char* given = std::getenv("VQMD5_CPU_FLAGS"))
        return std::make_unique<std::string>(given);
#if defined(_WIN32)
    return nullptr;
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (!cpuinfo)
        return nullptr;
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0 || line.rfind("Features", 0) == 0)
            return std::make_unique<std::string>(line.substr(line.find(':') + 1));
    return std::make_unique<std::string>();
}

// The path a CPU with these flags should get: the first row built here
// whose flags it has all of.
std::string expected_path(const std::string& flags) {
    for (const vqmd5::Md5LanesPath& row : vqmd5::MD5_LANES_PATHS) {
        if (row.compute == nullptr)
            continue;
        if (has_all(flags, row.cpu_flags))
            return row.name;
    }
    return "(none)";
}

TEST(Md5LanesPaths, TheDispatchPicksThePathForThisCpu) {
    const std::unique_ptr<std::string> flags = cpu_flags();
    const std::string expected = flags ? expected_path(*flags) : "";
    std::printf("md5_write_digests takes the %s path (expected: %s)\n", vqmd5::md5_lanes_chosen().name,
                expected.c_str());
    if (!flags)
        GTEST_SKIP() << "the path taken was not checked: nothing here says which flags this CPU has";
    EXPECT_EQ(std::string(vqmd5::md5_lanes_chosen().name), expected);
}

// md5_write_digests, as the cipher calls it.
void write_digests(const Md5Tail* tail, const unsigned char* heads, std::size_t count, unsigned char* digests) {
    vqmd5::md5_write_digests(tail, reinterpret_cast<const char*>(heads), count, reinterpret_cast<char*>(digests));
}

// Any count, whole groups and a remainder, through the path this machine
// picks; and exactly 16 bytes a message written.
TEST(Md5Heads, AnyCountMatchesMd5ComputeAndWritesOnlyItsDigests) {
    std::mt19937 random(16);
    for (std::size_t tail_length : {0u, 1u, 16u, 31u, 32u, 39u, 40u, 47u, 48u, 103u, 104u, 200u, 256u})
        for (std::size_t count = 0; count <= 40; ++count)
            check_count(write_digests, count, tail_length, random);
}

// A tail longer than the engine's limit is refused, and nothing prepared.
TEST(Md5Heads, ATailPastTheLimitIsRefused) {
    const std::vector<char> bytes(vqmd5::MD5_MAX_SHARED_TAIL + 1, 'k');
    Md5Tail tail;
    std::memset(&tail, 0x5a, sizeof tail);
    EXPECT_FALSE(vqmd5::md5_prepare_tail(bytes.data(), bytes.size(), &tail));
    const auto* raw = reinterpret_cast<const unsigned char*>(&tail);
    for (std::size_t i = 0; i < sizeof tail; ++i)
        ASSERT_EQ(raw[i], 0x5a) << "byte " << i << " of the prepared tail was written";
    EXPECT_TRUE(vqmd5::md5_prepare_tail(bytes.data(), vqmd5::MD5_MAX_SHARED_TAIL, &tail));
}

// One message, its head and digest as words, little-endian.
TEST(Md5Heads, OneHeadMatchesMd5Compute) {
    std::mt19937 random(1);
    for (std::size_t tail_length = 0; tail_length <= vqmd5::MD5_MAX_SHARED_TAIL; ++tail_length) {
        const Messages m = random_messages(1, tail_length, random);
        Md5Tail tail;
        ASSERT_TRUE(vqmd5::md5_prepare_tail(m.tail.data(), tail_length, &tail));
        vqmd5::Md5Words head_words;
        for (int w = 0; w < 4; ++w)
            head_words.w[w] = vqmd5::md5_load_le32(m.heads.data() + 4 * w);
        const vqmd5::Md5Words words = vqmd5::md5_digest_words(&tail, head_words);
        unsigned char digest[16];
        for (int w = 0; w < 4; ++w)
            vqmd5::md5_store_le32(digest + 4 * w, words.w[w]);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(digest), 16), expected_digest(m, 0))
            << "tail of " << tail_length << " bytes";
    }
}

}  // namespace
