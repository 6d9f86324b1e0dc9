// The side-by-side paths behind md5_write_digests, one row each, in the order
// md5_write_digests tries them: the first row whose CPU test passes is the
// path it takes, and the last, the portable path, runs everywhere. Each path
// hashes any count of messages, as md5_write_digests does, in groups of
// lanes x chains messages and the rest in smaller ones. The tests, the fuzzer
// and the benchmarks go through this table too, so a path is added here (its
// row, under the condition that its file is compiled), in its own file and in
// the library's source list.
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
    bool (*runs_here)();      // whether this CPU, and its OS, can run the path
    const char* needs;        // what runs_here asks for, for the line that says a path was not run
    Md5LanesFunction compute;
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
#endif

#if defined(VQMD5_HAVE_AVX2_PATH)
void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
inline bool md5_runs_avx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

#if defined(VQMD5_HAVE_NEON_PATH)
void md5_lanes_neon(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
inline bool md5_runs_neon() {
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}
#endif

void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                        unsigned char* digests);
inline bool md5_runs_anywhere() {
    return true;
}

inline constexpr Md5LanesPath MD5_LANES_PATHS[] = {
#if defined(VQMD5_HAVE_AVX512_PATH)
    // 512-bit vectors, a ternary-logic instruction per round function and
    // vector rotates: 96 messages in flight cover the 2-cycle latency of
    // every vector operation on Zen 5.
    {"AVX-512", 16, 6, md5_runs_avx512, "AVX-512F and AVX-512VL, with the OS saving their registers",
     md5_lanes_avx512},
#endif
#if defined(VQMD5_HAVE_AVX2_PATH)
    {"AVX2", 8, 3, md5_runs_avx2, "AVX2", md5_lanes_avx2},
#endif
#if defined(VQMD5_HAVE_NEON_PATH)
    {"NEON", 4, 3, md5_runs_neon, "NEON", md5_lanes_neon},
#endif
    // SSE2 on every x86-64, NEON where it is the baseline, plain code elsewhere.
    {"portable", 4, 3, md5_runs_anywhere, "nothing", md5_lanes_portable},
};

// The row of a path's function, for its file to take its shape from.
constexpr const Md5LanesPath& md5_lanes_row(Md5LanesFunction compute) {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (row.compute == compute)
            return row;
    return MD5_LANES_PATHS[0];  // not reached for a function of the table
}

// The row md5_write_digests takes on this CPU.
inline const Md5LanesPath& md5_lanes_chosen() {
    for (const Md5LanesPath& row : MD5_LANES_PATHS)
        if (row.runs_here())
            return row;
    return MD5_LANES_PATHS[sizeof MD5_LANES_PATHS / sizeof MD5_LANES_PATHS[0] - 1];
}

}  // namespace vqmd5

#endif
