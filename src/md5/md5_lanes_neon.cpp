// The side-by-side path for 32-bit ARM CPUs with NEON, where the rest is
// built for a baseline without it: vectors of 4 lanes, in the chains its row
// says. Compiled for
// NEON through the target attribute; md5_write_digests takes it only where
// the kernel reports NEON. (Where NEON is the baseline, the portable path
// already runs on it.)
#include "md5_lanes_paths.hpp"

#if VQMD5_LANES_BUILDS(NEON)  // from md5_lanes_paths.hpp, included first
#define VQMD5_LANES_SHUFFLES 1
#define VQMD5_LANES_ROUND1_XOR 0
#define VQMD5_LANES_TARGET __attribute__((target("fpu=neon")))
#include "md5_lanes_vector.hpp"

namespace vqmd5 {

namespace {
typedef std::uint32_t Md5Vector4 __attribute__((vector_size(16)));
}  // namespace

VQMD5_LANES_TARGET void md5_lanes_neon(const Md5Tail* tail, const unsigned char* heads,
                                    std::size_t count, unsigned char* digests) {
    md5_lanes_compute<Md5VectorPath<Md5Vector4>, md5_lanes_neon>(tail, heads, count, digests);
}

}  // namespace vqmd5
#endif
