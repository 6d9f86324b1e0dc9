// The side-by-side paths behind md5_compute_heads, one per instruction set.
// Each hashes any count of messages, as md5_compute_heads does, in groups of
// its lane count and the rest in smaller ones.
#ifndef VQMD5_MD5_LANES_PATHS_HPP
#define VQMD5_MD5_LANES_PATHS_HPP

#include "md5_engine.hpp"

#include <cstddef>

namespace vqmd5 {

// Any target: three chains of 4-lane vectors (SSE2, NEON), or plain code.
inline constexpr int MD5_LANES_PORTABLE = 12;
void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                        unsigned char* digests);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQMD5_HAVE_AVX2_PATH 1
// x86-64 with AVX2, chosen at run time: three chains of 8-lane vectors.
inline constexpr int MD5_LANES_AVX2 = 24;
void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
#endif

#if defined(__arm__) && !defined(__ARM_NEON) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define VQMD5_HAVE_NEON_PATH 1
// 32-bit ARM Linux built for a baseline without NEON (Debian's armhf), where
// the portable path is plain code: NEON, chosen at run time, three chains of
// 4-lane vectors.
inline constexpr int MD5_LANES_NEON = 12;
void md5_lanes_neon(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                    unsigned char* digests);
#endif

}  // namespace vqmd5

#endif
