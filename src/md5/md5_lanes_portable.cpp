// The side-by-side path for any target: vectors of 4 lanes, which SSE2
// (every x86-64) and NEON run as one register each, in the chains its row
// says; targets without vectors get plain code.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__)
#define VQMD5_LANES_SHUFFLES 1
#else
#define VQMD5_LANES_SHUFFLES 0
#endif
// SSE2's operations overwrite one operand: g++ then needs fewer copies for
// round 1 (G) in the xor form, which with clang, and where the instructions have
// three operands (AVX), runs a little slower.
#if defined(__SSE2__) && !defined(__AVX__) && !defined(__clang__)
#define VQMD5_LANES_ROUND1_XOR 1
#else
#define VQMD5_LANES_ROUND1_XOR 0
#endif
#define VQMD5_LANES_TARGET
#include "md5_lanes_vector.hpp"

namespace vqmd5 {

namespace {
typedef std::uint32_t Md5Vector4 __attribute__((vector_size(16)));
}  // namespace

void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t count,
                        unsigned char* digests) {
    md5_lanes_compute<Md5VectorPath<Md5Vector4>, md5_lanes_portable>(tail, heads, count, digests);
}

}  // namespace vqmd5
