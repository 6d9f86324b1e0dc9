// The side-by-side path for x86-64 CPUs with AVX2: vectors of 8 lanes, in
// the chains its row says. Compiled for AVX2 through the target attribute, whatever the rest is
// compiled for; md5_write_digests takes it only where the CPU has AVX2.
#include "md5_lanes_paths.hpp"

#if VQMD5_LANES_BUILDS(AVX2)  // from md5_lanes_paths.hpp, included first
#define VQMD5_LANES_SHUFFLES 1
#define VQMD5_LANES_ROUND1_XOR 0
#define VQMD5_LANES_TARGET __attribute__((target("avx2")))
#include "md5_lanes_vector.hpp"

namespace vqmd5 {

namespace {
typedef std::uint32_t Md5Vector8 __attribute__((vector_size(32)));
}  // namespace

VQMD5_LANES_TARGET void md5_lanes_avx2(const Md5Tail* tail, const unsigned char* heads,
                                    std::size_t count, unsigned char* digests) {
    md5_lanes_compute<Md5VectorPath<Md5Vector8>, md5_lanes_avx2>(tail, heads, count, digests);
}

}  // namespace vqmd5
#endif
