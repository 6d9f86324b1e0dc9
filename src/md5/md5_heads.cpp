// md5_compute_heads: the one place that picks a side-by-side path. The
// CPU's features are read from what the compiler's runtime found once, when
// the library was loaded (__builtin_cpu_supports), never from cpuid per call.
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <cstring>

namespace vqmd5 {

namespace {

using LanesPath = void (*)(const Md5Tail*, const unsigned char*, std::size_t, unsigned char*);

// Whole groups straight from the caller's bytes; the remainder through a
// group of zero heads in the frame, of which only the first digests are kept.
void md5_run_lanes(LanesPath path, int lanes, const Md5Tail* tail, const unsigned char* heads,
                   std::size_t count, unsigned char* digests) {
    const std::size_t groups = count / std::size_t(lanes);
    path(tail, heads, groups, digests);
    const std::size_t done = groups * std::size_t(lanes);
    if (done == count)
        return;
    constexpr int MOST_LANES = 16;
    unsigned char last_heads[16 * MOST_LANES] = {};
    unsigned char last_digests[16 * MOST_LANES];
    std::memcpy(last_heads, heads + 16 * done, 16 * (count - done));
    path(tail, last_heads, 1, last_digests);
    std::memcpy(digests + 16 * done, last_digests, 16 * (count - done));
}

}  // namespace

void md5_compute_heads(const Md5Tail* tail, const char* heads, std::size_t count, char* digests_out) {
    const auto* in = reinterpret_cast<const unsigned char*>(heads);
    auto* out = reinterpret_cast<unsigned char*>(digests_out);
#if defined(VQMD5_HAVE_AVX2_PATH)
    if (__builtin_cpu_supports("avx2")) {
        md5_run_lanes(md5_lanes_avx2, MD5_LANES_AVX2, tail, in, count, out);
        return;
    }
#endif
    md5_run_lanes(md5_lanes_portable, MD5_LANES_PORTABLE, tail, in, count, out);
}

}  // namespace vqmd5
