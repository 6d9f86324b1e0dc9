// MD5 (RFC 1321) over one contiguous byte range, in one call.
#ifndef VQMD5_MD5_ENGINE_HPP
#define VQMD5_MD5_ENGINE_HPP

#include <cstddef>

namespace vqmd5 {

// Reads `length` bytes at `data` (any values, zero included) and writes the
// 16-byte digest to `digest_out`: the chaining words A, B, C, D, each least
// significant byte first. Nothing else of the caller's memory is written.
void md5_compute(const char* data, std::size_t length, char* digest_out);

}  // namespace vqmd5

#endif
