// libFuzzer: messages that share all but their first 16 bytes, hashed one
// at a time, side by side through md5_compute_heads, and through each
// side-by-side path the CPU can run, against md5_compute of each message.
// The first input byte picks the tail length; the rest of the tail, then the
// heads, follow.
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void fail(const char* what, std::size_t i) {
    std::fprintf(stderr, "%s differs from md5_compute for message %zu\n", what, i);
    std::abort();
}

using LanesPath = void (*)(const vqmd5::Md5Tail*, const unsigned char*, std::size_t, unsigned char*);

void check_path(LanesPath path, const char* name, const vqmd5::Md5Tail* tail,
                const unsigned char* heads, std::size_t count, const unsigned char* expected) {
    static unsigned char digests[16 * 64 + 16];
    digests[16 * count] = 0xa5;
    path(tail, heads, count, digests);
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp(digests + 16 * i, expected + 16 * i, 16) != 0)
            fail(name, i);
    if (digests[16 * count] != 0xa5)
        fail(name, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t tail_length = data[0] * vqmd5::MD5_MAX_SHARED_TAIL / 255;
    if (size < 1 + tail_length)
        return 0;
    const char* tail = reinterpret_cast<const char*>(data + 1);
    const auto* heads = data + 1 + tail_length;
    std::size_t count = (size - 1 - tail_length) / 16;
    if (count > 64)
        count = 64;

    vqmd5::Md5Tail prepared;
    vqmd5::md5_prepare_tail(tail, tail_length, &prepared);
    unsigned char expected[16 * 64], message[16 + vqmd5::MD5_MAX_SHARED_TAIL];
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(message, heads + 16 * i, 16);
        std::memcpy(message + 16, tail, tail_length);
        vqmd5::md5_compute(reinterpret_cast<const char*>(message), 16 + tail_length,
                           reinterpret_cast<char*>(expected + 16 * i));
        vqmd5::Md5Words words;
        for (int w = 0; w < 4; ++w)
            words.w[w] = std::uint32_t(message[4 * w]) | std::uint32_t(message[4 * w + 1]) << 8 |
                         std::uint32_t(message[4 * w + 2]) << 16 | std::uint32_t(message[4 * w + 3]) << 24;
        words = vqmd5::md5_compute_head(&prepared, words);
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                if (static_cast<unsigned char>(words.w[w] >> (8 * b)) != expected[16 * i + 4 * std::size_t(w) + std::size_t(b)])
                    fail("md5_compute_head", i);
    }
    unsigned char digests[16 * 64];
    vqmd5::md5_compute_heads(&prepared, reinterpret_cast<const char*>(heads), count,
                             reinterpret_cast<char*>(digests));
    if (count > 0 && std::memcmp(digests, expected, 16 * count) != 0)
        fail("md5_compute_heads", 0);
    check_path(vqmd5::md5_lanes_portable, "the portable path", &prepared, heads,
               count, expected);
#if defined(VQMD5_HAVE_AVX2_PATH)
    if (__builtin_cpu_supports("avx2"))
        check_path(vqmd5::md5_lanes_avx2, "the AVX2 path", &prepared, heads, count,
                   expected);
#endif
    return 0;
}
