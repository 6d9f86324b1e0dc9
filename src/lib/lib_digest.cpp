// md5.sum and md5.exor.
#include "library.hpp"

#include "../md5/md5_engine.hpp"
#include "lib_bytes.hpp"

#include <cstddef>

namespace vqmd5 {

// Hashes one string in a single call, or XORs two equally long strings through a fixed window in
// the frame, and returns the raw bytes to Lua as one string.
int lib_sum(lua_State* L) {
    std::size_t length;
    const char* message = luaL_checklstring(L, 1, &length);
    char digest[MD5_DIGEST_SIZE];
    md5_compute(message, length, digest);
    lua_pushlstring(L, digest, MD5_DIGEST_SIZE);
    return 1;
}

int lib_exor(lua_State* L) {
    std::size_t la, lb;
    const char* a = luaL_checklstring(L, 1, &la);
    const char* b = luaL_checklstring(L, 2, &lb);
    if (la != lb)
        return luaL_argerror(L, 2, "lengths must be equal");
    char window[LIB_PIECE_SIZE];
    LibResult result;
    lib_result_init(&result);
    // Strings of 20000 bytes make pieces of 16384 and 3616; two empty strings skip the loop, and
    // joining no pieces gives the empty string.
    for (std::size_t done = 0; done < la; done += LIB_PIECE_SIZE) {
        const std::size_t size = la - done < LIB_PIECE_SIZE ? la - done : LIB_PIECE_SIZE;
        lib_xor_bytes(window, a + done, b + done, size);
        lib_result_add(L, &result, window, size);
    }
    lib_result_push(L, &result);
    return 1;
}

}  // namespace vqmd5
