// Byte work shared by the library functions.
#ifndef VQMD5_LIB_BYTES_HPP
#define VQMD5_LIB_BYTES_HPP

#include "library.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vqmd5 {

// Room for a result of `size` bytes, to be pushed with lua_pushlstring. It is
// a userdata left on the Lua stack, so Lua owns it and an error unwinding the
// call leaves nothing to release; the result is copied once, instead of being
// gathered piece by piece and concatenated.
inline char* lib_result_space(lua_State* L, std::size_t size) {
    return static_cast<char*>(lua_newuserdata(L, size));
}

// out[i] = a[i] ^ b[i], eight bytes at a step. memcpy keeps the loads free of
// alignment and aliasing assumptions; compilers make them plain loads.
inline void lib_xor_bytes(char* out, const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = char(a[i] ^ b[i]);
}

}  // namespace vqmd5

#endif
