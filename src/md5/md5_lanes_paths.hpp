// The side-by-side paths behind md5_compute_heads, one per instruction set.
// Each hashes `groups` groups of its lane count of messages.
#ifndef VQMD5_MD5_LANES_PATHS_HPP
#define VQMD5_MD5_LANES_PATHS_HPP

#include "md5_engine.hpp"

#include <cstddef>

namespace vqmd5 {

// Any target: vectors of the target's own width, or plain code.
inline constexpr int MD5_LANES_PORTABLE = 8;
void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t groups,
                        unsigned char* digests);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VQMD5_HAVE_AVX2_PATH 1
// x86-64 with AVX2, chosen at run time.
inline constexpr int MD5_LANES_AVX2 = 16;
void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads, std::size_t groups,
                    unsigned char* digests);
#endif

}  // namespace vqmd5

#endif
