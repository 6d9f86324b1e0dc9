// Message words and digest bytes are little-endian whatever the host's byte
// order: a plain 4-byte access on little-endian hosts, swapped elsewhere.
#ifndef VQMD5_MD5_BYTE_ORDER_HPP
#define VQMD5_MD5_BYTE_ORDER_HPP

#include <bit>
#include <cstdint>
#include <cstring>

namespace vqmd5 {
// Internal to each file that includes it: the paths for other instruction
// sets compile these too, and no copy may stand in for another file's.
namespace {

constexpr std::uint32_t md5_to_le32(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        return v;
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

// memcpy makes no alignment assumption and compiles to a single move.
inline std::uint32_t md5_load_le32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return md5_to_le32(v);
}

inline void md5_store_le32(void* p, std::uint32_t v) {
    v = md5_to_le32(v);
    std::memcpy(p, &v, 4);
}

}  // namespace
}  // namespace vqmd5

#endif
