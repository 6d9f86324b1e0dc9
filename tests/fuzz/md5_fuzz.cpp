// libFuzzer: md5_compute on any bytes against OpenSSL, at the alignment the
// input comes in and one byte off it.
#include "md5_engine.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using vqmd5::md5_compute;

namespace {

void check_against_openssl(const std::uint8_t* data, std::size_t size) {
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int expected_size = 0;
    if (EVP_Digest(data, size, expected, &expected_size, EVP_md5(), nullptr) != 1)
        std::abort();
    unsigned char digest[16];
    md5_compute(reinterpret_cast<const char*>(data), size, reinterpret_cast<char*>(digest));
    if (std::memcmp(digest, expected, 16) != 0) {
        std::fprintf(stderr, "digest differs from OpenSSL for %zu bytes\n", size);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_against_openssl(data, size);
    if (size > 0)
        check_against_openssl(data + 1, size - 1);
    return 0;
}
