// libFuzzer: messages that share all but their first 16 bytes, hashed one
// at a time, side by side through md5_write_digests, and through each row of
// the table of side-by-side paths this CPU runs (and the AVX-512 path's
// source on SIMDe, where the build has it), against md5_compute of each
// message. The paths this CPU cannot run are named once, at the start.
// The first input byte picks the tail length; the rest of the tail, then the
// heads, follow.
#include "md5_byte_order.hpp"
#include "md5_engine.hpp"
#include "md5_lanes_paths.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Up to three groups of the widest path.
constexpr std::size_t MOST = 3 * vqmd5::MD5_LANES_WIDEST_GROUP;

void fail(const char* what, std::size_t i) {
    std::fprintf(stderr, "%s differs from md5_compute for message %zu\n", what, i);
    std::abort();
}

void check_path(vqmd5::Md5LanesFunction path, const char* name, const vqmd5::Md5Tail* tail,
                const unsigned char* heads, std::size_t count, const unsigned char* expected) {
    unsigned char digests[16 * MOST + 16];
    digests[16 * count] = 0xa5;
    path(tail, heads, count, digests);
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp(digests + 16 * i, expected + 16 * i, 16) != 0)
            fail(name, i);
    if (digests[16 * count] != 0xa5)
        fail(name, count);
}

}  // namespace

// The table's rows and the AVX-512 path's source on SIMDe.
template <class F>
void each_row(F f) {
    for (const vqmd5::Md5LanesPath& row : vqmd5::MD5_LANES_PATHS)
        f(row);
#if defined(VQMD5_TEST_SIMDE)
    constexpr vqmd5::Md5LanesPath simde = vqmd5::md5_lanes_simde_row(vqmd5::md5_lanes_avx512_simde);
#else
    constexpr vqmd5::Md5LanesPath simde = vqmd5::md5_lanes_simde_row(nullptr);
#endif
    f(simde);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    each_row([](const vqmd5::Md5LanesPath& row) {
        if (row.compute == nullptr)
            std::fprintf(stderr, "not run: the %s path, which is built for %s\n", row.name, row.targets);
        else if (!vqmd5::md5_lanes_runs(row))
            std::fprintf(stderr, "not run: the %s path, which needs the CPU flags %s\n", row.name, row.cpu_flags);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t tail_length = data[0] * vqmd5::MD5_MAX_SHARED_TAIL / 255;
    if (size < 1 + tail_length)
        return 0;
    const char* tail_bytes = reinterpret_cast<const char*>(data + 1);
    const auto* heads = data + 1 + tail_length;
    std::size_t count = (size - 1 - tail_length) / 16;
    if (count > MOST)
        count = MOST;

    vqmd5::Md5Tail prepared;
    if (!vqmd5::md5_prepare_tail(tail_bytes, tail_length, &prepared))
        std::abort();
    unsigned char expected[16 * MOST], message[16 + vqmd5::MD5_MAX_SHARED_TAIL];
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(message, heads + 16 * i, 16);
        std::memcpy(message + 16, tail_bytes, tail_length);
        vqmd5::md5_compute(reinterpret_cast<const char*>(message), 16 + tail_length,
                           reinterpret_cast<char*>(expected + 16 * i));
        vqmd5::Md5Words words;
        for (int w = 0; w < 4; ++w)
            words.w[w] = vqmd5::md5_load_le32(message + 4 * w);
        words = vqmd5::md5_digest_words(&prepared, words);
        unsigned char digest[16];
        for (int w = 0; w < 4; ++w)
            vqmd5::md5_store_le32(digest + 4 * w, words.w[w]);
        if (std::memcmp(digest, expected + 16 * i, 16) != 0)
            fail("md5_digest_words", i);
    }
    unsigned char digests[16 * MOST];
    vqmd5::md5_write_digests(&prepared, reinterpret_cast<const char*>(heads), count,
                             reinterpret_cast<char*>(digests));
    if (count > 0 && std::memcmp(digests, expected, 16 * count) != 0)
        fail("md5_write_digests", 0);
    each_row([&](const vqmd5::Md5LanesPath& row) {
        if (vqmd5::md5_lanes_runs(row))
            check_path(row.compute, row.name, &prepared, heads, count, expected);
    });
    return 0;
}
