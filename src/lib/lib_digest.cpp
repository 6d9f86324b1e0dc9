// md5.sum and md5.exor.
#include "library.hpp"

#include "../md5/md5_engine.hpp"

#include <cstddef>

namespace {

constexpr int MD5_DIGEST_SIZE = 16;

void lib_xor_bytes(char* out, const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = char(a[i] ^ b[i]);
}

}  // namespace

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
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    // A buffer block at a time rather than a byte at a time.
    for (std::size_t done = 0; done < la;) {
        char* out = luaL_prepbuffer(&buffer);
        std::size_t n = la - done < LUAL_BUFFERSIZE ? la - done : LUAL_BUFFERSIZE;
        lib_xor_bytes(out, a + done, b + done, n);
        luaL_addsize(&buffer, n);
        done += n;
    }
    luaL_pushresult(&buffer);
    return 1;
}
