// The side-by-side paths behind md5_write_digests, one row each, in the order
// md5_write_digests tries them: the first row built for this target whose
// CPU test passes is the path it takes, and the last, the portable path, is
// built and runs everywhere. Each path hashes any count of messages, as
// md5_write_digests does, in groups of lanes x chains messages and the rest
// in smaller ones (md5_lanes.hpp). Every row is in the table on every target;
// the tests, the fuzzer and the benchmarks take from the rows all they know of
// a path: its shape, the CPU flags it needs, the targets it is built for.
//
// Whether this CPU runs a path is read from what was found when the program
// started (__builtin_cpu_supports, which for AVX-512 includes the register
// state the OS saves, and getauxval), never from CPUID or XGETBV per call:
// under a hypervisor every CPUID is a trip out of the guest.
#ifndef VQMD5_MD5_LANES_PATHS_HPP
#define VQMD5_MD5_LANES_PATHS_HPP

#include "md5_engine.hpp"

#include <cstddef>
#include <cstdint>

// Which paths this target builds, each said once, 1 or 0: the path's file
// compiles its code under `#if VQMD5_LANES_BUILDS(NAME)`, a test that only
// this header defines (a path's file that does not include it first stops
// at that line), and its row takes the function under the same name, where
// a path whose VQMD5_HAVE_NAME_PATH is said nowhere stops the build too.
#if defined(__x86_64__)
#define VQMD5_HAVE_AVX512_PATH 1
#define VQMD5_HAVE_AVX2_PATH 1
#else
#define VQMD5_HAVE_AVX512_PATH 0
#define VQMD5_HAVE_AVX2_PATH 0
#endif

// 32-bit ARM Linux built for a baseline without NEON (Debian's armhf), where
// the portable path is plain code; built with g++, whose target attribute
// turns NEON on for the one path.
#if defined(__arm__) && !defined(__ARM_NEON) && defined(__linux__) && !defined(__clang__)
#define VQMD5_HAVE_NEON_PATH 1
#include <asm/hwcap.h>
#include <sys/auxv.h>
#else
#define VQMD5_HAVE_NEON_PATH 0
#endif

#define VQMD5_LANES_BUILDS(NAME) VQMD5_HAVE_##NAME##_PATH

// A row's function where this target builds the path, else null.
#define VQMD5_LANES_IF_BUILT(NAME, function) VQMD5_LANES_IF_BUILT_(VQMD5_HAVE_##NAME##_PATH, function)
#define VQMD5_LANES_IF_BUILT_(have, function) VQMD5_LANES_IF_BUILT_AS(have, function)
#define VQMD5_LANES_IF_BUILT_AS(have, function) VQMD5_LANES_IF_BUILT_##have(function)
#define VQMD5_LANES_IF_BUILT_0(function) nullptr
#define VQMD5_LANES_IF_BUILT_1(function) function

// The most chains a row may have: the loops over a group's chains unroll
// this far (md5_lanes.hpp), so that every chain's steps interleave.
#define VQMD5_LANES_MOST_CHAINS 8

namespace vqmd5 {

using Md5LanesFunction = void (*)(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                                  unsigned char* digests);

// The CPU features a row may need, each by the flag Linux's /proc/cpuinfo
// shows for it; md5_cpu_has asks for them.
inline constexpr const char* MD5_CPU_FEATURES[] = {"avx2", "avx512f", "avx512vl", "neon"};

// The features of a list of flags, one bit each. A flag not in the list
// above is not a constant, and the build stops there (every caller takes
// the result as a constant).
void md5_cpu_flag_unknown();
constexpr unsigned md5_cpu_features(const char* flags) {
    unsigned features = 0;
    for (int i = 0; flags[i] != 0;) {
        if (flags[i] == ' ') {
            ++i;
            continue;
        }
        int length = 0;
        while (flags[i + length] != 0 && flags[i + length] != ' ')
            ++length;
        bool known = false;
        for (unsigned f = 0; f < sizeof MD5_CPU_FEATURES / sizeof MD5_CPU_FEATURES[0]; ++f) {
            const char* name = MD5_CPU_FEATURES[f];
            int j = 0;
            while (j < length && name[j] == flags[i + j])
                ++j;
            if (j == length && name[j] == 0) {
                features |= 1u << f;
                known = true;
            }
        }
        if (!known)
            md5_cpu_flag_unknown();
        i += length;
    }
    return features;
}

// Whether this CPU, and its OS, has all of `features`, from what was found
// when the program started.
inline bool md5_cpu_has(unsigned features) {
    constexpr unsigned AVX2 = md5_cpu_features("avx2"), AVX512F = md5_cpu_features("avx512f"),
                       AVX512VL = md5_cpu_features("avx512vl"), NEON = md5_cpu_features("neon");
    bool has = true;
#if defined(__x86_64__)
    // For AVX-512, the compiler's runtime (libgcc, and compiler-rt alike)
    // reads XCR0 once when the program starts and reports avx512f only where
    // the OS saves the opmask registers and all 32 ZMM registers whole (bits
    // 5 to 7): no XGETBV per call.
    if (features & AVX2)
        has = has && __builtin_cpu_supports("avx2");
    if (features & AVX512F)
        has = has && __builtin_cpu_supports("avx512f");
    if (features & AVX512VL)
        has = has && __builtin_cpu_supports("avx512vl");
#else
    has = has && (features & (AVX2 | AVX512F | AVX512VL)) == 0;
#endif
#if VQMD5_HAVE_NEON_PATH
    if (features & NEON)
        has = has && (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
    has = has && (features & NEON) == 0;
#endif
    return has;
}

struct Md5LanesPath {
    const char* name;
    int lanes;                // messages in one vector
    int chains;               // vectors whose steps interleave: a group is lanes x chains messages
    const char* cpu_flags;    // the flags Linux's /proc/cpuinfo shows for what the path needs, or ""
    const char* targets;      // the processors (CMake's names) it is built for, or "*" for all
    Md5LanesFunction compute; // null where not built
    unsigned cpu_features = md5_cpu_features(cpu_flags);  // cpu_flags, for md5_cpu_has
};

void md5_lanes_avx512(const Md5Tail* tail, const unsigned char* heads, std::size_t count, unsigned char* digests);
void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads, std::size_t count, unsigned char* digests);
void md5_lanes_neon(const Md5Tail* tail, const unsigned char* heads, std::size_t count, unsigned char* digests);
void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t count, unsigned char* digests);

inline constexpr Md5LanesPath MD5_LANES_PATHS[] = {
    // 512-bit vectors, a ternary-logic instruction per round function and
    // vector rotates, in as many chains as cover the latency of every vector
    // operation while their state vectors and a temporary each fit the 32
    // registers (the heads' words, added in 16 of the 64 steps, are read back
    // from the frame); docs/performance.md has the measurements.
    {"AVX-512", 16, 6, "avx512f avx512vl", "x86_64 AMD64", VQMD5_LANES_IF_BUILT(AVX512, md5_lanes_avx512)},
    // The paths in the compilers' vector extension: three chains, as four
    // would not fit 16 vector registers.
    {"AVX2", 8, 3, "avx2", "x86_64 AMD64", VQMD5_LANES_IF_BUILT(AVX2, md5_lanes_avx2)},
    // Where the baseline has no NEON and g++ builds (see above); armv8l is
    // 32-bit ARM on a 64-bit CPU's kernel.
    {"NEON", 4, 3, "neon", "armv7l armv8l", VQMD5_LANES_IF_BUILT(NEON, md5_lanes_neon)},
    // SSE2 on every x86-64, NEON where it is the baseline, plain code elsewhere.
    {"portable", 4, 3, "", "*", md5_lanes_portable},
};

// The row of a path by its name.
consteval const Md5LanesPath& md5_lanes_named(const char* name) {
    for (const Md5LanesPath& row : MD5_LANES_PATHS) {
        int i = 0;
        while (row.name[i] != 0 && row.name[i] == name[i])
            ++i;
        if (row.name[i] == name[i])
            return row;
    }
    return MD5_LANES_PATHS[sizeof MD5_LANES_PATHS / sizeof MD5_LANES_PATHS[0]];  // no such row: not a constant
}

// Every row's chains unrolled whole.
consteval bool md5_lanes_chains_unroll() {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (row.chains < 1 || row.chains > VQMD5_LANES_MOST_CHAINS)
            return false;
    return true;
}
static_assert(md5_lanes_chains_unroll(), "a row has more chains than VQMD5_LANES_MOST_CHAINS, which the loops unroll");

// The AVX-512 path's source built a second time, against SIMDe's portable
// AVX-512, for the tests and the fuzzer on any CPU (tests/engine/CMakeLists.txt).
// It has the AVX-512 path's shape; its row, for a program that links it in
// (`compute` this function) or not (null), runs on any CPU.
void md5_lanes_avx512_simde(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                            unsigned char* digests);
constexpr Md5LanesPath md5_lanes_simde_row(Md5LanesFunction compute) {
    return {"AVX-512 on SIMDe", md5_lanes_named("AVX-512").lanes, md5_lanes_named("AVX-512").chains, "",
            "little-endian targets, with libsimde-dev", compute};
}

// Not a constant: md5_lanes_row reaches it for a function without a row,
// and the build stops there.
void md5_lanes_function_without_a_row();

// The row of a path's function, for its file to take its shape from: in a
// constant expression, which a function without a row is not.
constexpr const Md5LanesPath& md5_lanes_row(Md5LanesFunction compute) {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (row.compute == compute)
            return row;
    if (compute == md5_lanes_avx512_simde)
        return md5_lanes_named("AVX-512");
    md5_lanes_function_without_a_row();
    return MD5_LANES_PATHS[0];
}

// Whether this build has the path and this CPU runs it.
inline bool md5_lanes_runs(const Md5LanesPath& row) {
    return row.compute != nullptr && md5_cpu_has(row.cpu_features);
}

// The row md5_write_digests takes on this CPU.
inline const Md5LanesPath& md5_lanes_chosen() {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (md5_lanes_runs(row))
            return row;
    return MD5_LANES_PATHS[sizeof MD5_LANES_PATHS / sizeof MD5_LANES_PATHS[0] - 1];
}

// The most messages in one group of any path.
inline constexpr std::size_t MD5_LANES_WIDEST_GROUP = [] {
    std::size_t most = 0;
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (std::size_t(row.lanes * row.chains) > most)
            most = std::size_t(row.lanes * row.chains);
    return most;
}();

}  // namespace vqmd5

#endif
