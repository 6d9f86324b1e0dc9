// The side-by-side path for any target: 8 lanes, which SSE2 (every x86-64)
// and NEON run as two vectors of 4, so that two chains are in flight.
#include "md5_lanes.hpp"
#include "md5_lanes_paths.hpp"

namespace vqmd5 {

namespace {
typedef std::uint32_t Md5Vector8 __attribute__((vector_size(4 * MD5_LANES_PORTABLE)));
}  // namespace

void md5_lanes_portable(const Md5Tail* tail, const unsigned char* heads, std::size_t groups,
                        unsigned char* digests) {
    md5_lanes_compute<Md5Vector8, MD5_LANES_PORTABLE>(tail, heads, groups, digests);
}

}  // namespace vqmd5
