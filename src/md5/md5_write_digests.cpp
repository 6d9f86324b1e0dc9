// md5_write_digests: the side-by-side path this CPU runs, the first of the
// table in md5_lanes_paths.hpp whose test passes.
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

namespace vqmd5 {

void md5_write_digests(const Md5Tail* tail, const char* heads, std::size_t count, char* digests_out) {
    md5_lanes_chosen().compute(tail, reinterpret_cast<const unsigned char*>(heads), count,
                               reinterpret_cast<unsigned char*>(digests_out));
}

}  // namespace vqmd5
