// Byte work shared by the library functions.
#ifndef VQMD5_LIB_BYTES_HPP
#define VQMD5_LIB_BYTES_HPP

#include "library.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vqmd5 {

// The functions that make large strings build them in a window of this size
// in their frame and hand each full window to Lua as a piece on the stack;
// Lua's concatenation then makes the one result. A result that fits in one
// window is pushed as it stands. So no block of the result's size is made
// besides the result itself and, in Lua 5.1, 5.2 and LuaJIT, the state's
// own concatenation buffer, which lives on from call to call.
inline constexpr std::size_t LIB_PIECE_SIZE = 16384;

// How many strings of one size are merged into one of the next size up:
// the pieces in groups of 6144 (96 MiB), then those in groups of 64. Up to
// 96 MiB a result costs one concatenation and its peak is three times its
// size (the pieces, Lua's buffer, the result); up to 6 GiB two. The stack
// holds at most 6144 strings and 64 for each level above, below the 8000
// slots a C function may use in Lua 5.1 and LuaJIT.
inline constexpr int LIB_FIRST_GROUP = 6144;
inline constexpr int LIB_GROUP = 64;
// Enough levels for any length a size_t can hold.
inline constexpr int LIB_LEVELS = 8;

// The strings of each level on the Lua stack, the larger ones lower down.
struct LibResult {
    int counts[LIB_LEVELS];
};

inline void lib_result_init(LibResult* result) {
    for (int& count : result->counts)
        count = 0;
}

// Pushes `size` bytes as the next piece. A full group is first merged into
// one string, and so on up while a level is full.
inline void lib_result_add(lua_State* L, LibResult* result, const char* bytes, std::size_t size) {
    if (result->counts[0] == LIB_FIRST_GROUP) {
        for (int level = 0;; ++level) {
            lua_concat(L, result->counts[level]);
            result->counts[level] = 0;
            if (++result->counts[level + 1] < LIB_GROUP || level + 2 == LIB_LEVELS)
                break;
        }
    }
    luaL_checkstack(L, 1, "result pieces");
    lua_pushlstring(L, bytes, size);
    ++result->counts[0];
}

// Leaves the result on top of the stack: every piece concatenated, or the
// empty string when there is none.
inline void lib_result_push(lua_State* L, const LibResult* result) {
    int total = 0;
    for (int count : result->counts)
        total += count;
    lua_concat(L, total);
}

// out[i] = a[i] ^ b[i], where out may be a itself: 32 bytes at a step in
// 16-byte vectors (SSE2 on x86-64, NEON on ARM, pairs of words elsewhere),
// then eight, then one, each step's loads before its store.
// memcpy keeps the loads free of alignment and aliasing assumptions;
// compilers make them plain loads.
inline void lib_xor_bytes(char* out, const char* a, const char* b, std::size_t n) {
    typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        Bytes16 x0, x1, y0, y1;
        std::memcpy(&x0, a + i, 16);
        std::memcpy(&x1, a + i + 16, 16);
        std::memcpy(&y0, b + i, 16);
        std::memcpy(&y1, b + i + 16, 16);
        x0 ^= y0;
        x1 ^= y1;
        std::memcpy(out + i, &x0, 16);
        std::memcpy(out + i + 16, &x1, 16);
    }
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
