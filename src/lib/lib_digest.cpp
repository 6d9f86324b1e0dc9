// md5.sum and md5.exor.
#include "library.hpp"

#include "../md5/md5_engine.hpp"
#include "lib_bytes.hpp"

#include <cstddef>

namespace vqmd5 {
namespace {

constexpr int MD5_DIGEST_SIZE = 16;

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
    char* out = lib_result_space(L, la);
    lib_xor_bytes(out, a, b, la);
    lua_pushlstring(L, out, la);
    return 1;
}

}  // namespace vqmd5
