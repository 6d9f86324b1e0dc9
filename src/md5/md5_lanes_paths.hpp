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

// Which paths this target builds, each said once: the path's file compiles
// its code under the same name.
#if defined(__x86_64__)
#define VQMD5_HAVE_AVX512_PATH 1
#define VQMD5_HAVE_AVX2_PATH 1
#endif

// 32-bit ARM Linux built for a baseline without NEON (Debian's armhf), where
// the portable path is plain code; built with g++, whose target attribute
// turns NEON on for the one path.
#if defined(__arm__) && !defined(__ARM_NEON) && defined(__linux__) && !defined(__clang__)
#define VQMD5_HAVE_NEON_PATH 1
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vqmd5 {

using Md5LanesFunction = void (*)(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                                  unsigned char* digests);

struct Md5LanesPath {
    const char* name;
    int lanes;                // messages in one vector
    int chains;               // vectors whose steps interleave: a group is lanes x chains messages
    const char* cpu_flags;    // the flags Linux's /proc/cpuinfo shows for what the path needs, or ""
    const char* targets;      // the processors (CMake's names) it is built for, or "*" for all
    bool (*runs_here)();      // whether this CPU, and its OS, can run the path; null where not built
    const char* needs;        // what runs_here asks for, for the line that says a path was not run
    Md5LanesFunction compute; // null where not built
};

#if defined(VQMD5_HAVE_AVX512_PATH)
void md5_lanes_avx512(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                      unsigned char* digests);

// AVX-512F and VL, and the OS saving the opmask registers and all 32 ZMM
// registers whole (XCR0 bits 5 to 7). The compiler's runtime (libgcc, and
// compiler-rt alike) reads XCR0 once when the program starts and reports
// avx512f only where those bits are set, so each call asks nothing but its
// flags: an XGETBV here cost some 14 ns a call on Zen 5, a third of a
// nanosecond a message at 48 a call.
inline bool md5_runs_avx512() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#define VQMD5_AVX512_BUILT md5_runs_avx512, "AVX-512F and AVX-512VL, with the OS saving their registers", md5_lanes_avx512
#else
#define VQMD5_AVX512_BUILT nullptr, "", nullptr
#endif

#if defined(VQMD5_HAVE_AVX2_PATH)
void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
inline bool md5_runs_avx2() {
    return __builtin_cpu_supports("avx2");
}
#define VQMD5_AVX2_BUILT md5_runs_avx2, "AVX2", md5_lanes_avx2
#else
#define VQMD5_AVX2_BUILT nullptr, "", nullptr
#endif

#if defined(VQMD5_HAVE_NEON_PATH)
void md5_lanes_neon(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
inline bool md5_runs_neon() {
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}
#define VQMD5_NEON_BUILT md5_runs_neon, "NEON", md5_lanes_neon
#else
#define VQMD5_NEON_BUILT nullptr, "", nullptr
#endif

void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                        unsigned char* digests);
inline bool md5_runs_anywhere() {
    return true;
}

inline constexpr Md5LanesPath MD5_LANES_PATHS[] = {
    // 512-bit vectors, a ternary-logic instruction per round function and
    // vector rotates: 96 messages in flight cover the 2-cycle latency of
    // every vector operation on Zen 5, and their 6 x 4 state vectors and a
    // temporary each fit the 32 registers (the heads' words, added in 16 of
    // the 64 steps, are read back from the frame). Four chains measured
    // slower on the cipher's batch (3.7 ns a message against 2.8 to 3.6), and
    // eight would not fit.
    {"AVX-512", 16, 6, "avx512f avx512vl", "x86_64 AMD64", VQMD5_AVX512_BUILT},
    {"AVX2", 8, 3, "avx2", "x86_64 AMD64", VQMD5_AVX2_BUILT},
    // Where the baseline has no NEON and g++ builds (see above); armv8l is
    // 32-bit ARM on a 64-bit CPU's kernel.
    {"NEON", 4, 3, "neon", "armv7l armv8l", VQMD5_NEON_BUILT},
    // SSE2 on every x86-64, NEON where it is the baseline, plain code elsewhere.
    {"portable", 4, 3, "", "*", md5_runs_anywhere, "nothing", md5_lanes_portable},
};
#undef VQMD5_AVX512_BUILT
#undef VQMD5_AVX2_BUILT
#undef VQMD5_NEON_BUILT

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

// The AVX-512 path's source built a second time, against SIMDe's portable
// AVX-512, for the tests and the fuzzer on any CPU (tests/engine/CMakeLists.txt,
// which defines VQMD5_TEST_SIMDE where it links it in). Its row, beside the
// table, has the AVX-512 path's shape.
void md5_lanes_avx512_simde(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                            unsigned char* digests);
inline constexpr Md5LanesPath MD5_LANES_SIMDE_PATH = {
    "AVX-512 on SIMDe", md5_lanes_named("AVX-512").lanes, md5_lanes_named("AVX-512").chains, "",
    "little-endian targets, with libsimde-dev",
#if defined(VQMD5_LANES_SIMDE) || defined(VQMD5_TEST_SIMDE)
    md5_runs_anywhere, "nothing", md5_lanes_avx512_simde,
#else
    nullptr, "", nullptr,
#endif
};

// Not a constant: md5_lanes_row reaches it for a function without a row,
// and the build stops there.
void md5_lanes_function_without_a_row();

// The row of a path's function, for its file to take its shape from: in a
// constant expression, which a function without a row is not.
constexpr const Md5LanesPath& md5_lanes_row(Md5LanesFunction compute) {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (row.compute == compute)
            return row;
    if (MD5_LANES_SIMDE_PATH.compute == compute)
        return MD5_LANES_SIMDE_PATH;
    md5_lanes_function_without_a_row();
    return MD5_LANES_SIMDE_PATH;
}

// Whether this build has the path and this CPU runs it.
inline bool md5_lanes_runs(const Md5LanesPath& row) {
    return row.compute != nullptr && row.runs_here();
}

// The row md5_write_digests takes on this CPU.
inline const Md5LanesPath& md5_lanes_chosen() {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (md5_lanes_runs(row))
            return row;
    return MD5_LANES_PATHS[sizeof MD5_LANES_PATHS / sizeof MD5_LANES_PATHS[0] - 1];
}

// The most messages in one group of any path (the SIMDe build's included).
inline constexpr std::size_t MD5_LANES_WIDEST_GROUP = [] {
    std::size_t most = std::size_t(MD5_LANES_SIMDE_PATH.lanes * MD5_LANES_SIMDE_PATH.chains);
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (std::size_t(row.lanes * row.chains) > most)
            most = std::size_t(row.lanes * row.chains);
    return most;
}();

}  // namespace vqmd5

#endif
