// md5_compute_heads: the one place that picks a side-by-side path. The
// CPU's features are read from what was found once, when the program
// started, never from the CPU per call: on x86-64 from the compiler's
// runtime (__builtin_cpu_supports), on ARM Linux from the hardware
// capabilities the kernel handed the C library (getauxval).
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#if defined(VQMD5_HAVE_NEON_PATH)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vqmd5 {

void md5_compute_heads(const Md5Tail* tail, const char* heads, std::size_t count, char* digests_out) {
    const auto* in = reinterpret_cast<const unsigned char*>(heads);
    auto* out = reinterpret_cast<unsigned char*>(digests_out);
#if defined(VQMD5_HAVE_AVX2_PATH)
    if (__builtin_cpu_supports("avx2")) {
        md5_lanes_avx2(tail, in, count, out);
        return;
    }
#endif
#if defined(VQMD5_HAVE_NEON_PATH)
    if (getauxval(AT_HWCAP) & HWCAP_NEON) {
        md5_lanes_neon(tail, in, count, out);
        return;
    }
#endif
    md5_lanes_portable(tail, in, count, out);
}

}  // namespace vqmd5
