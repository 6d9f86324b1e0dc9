// The module's one exported symbol: `require "vqmd5"` calls it and receives
// the table `md5`, which is also left as the global `md5`.
#include "../lib/library.hpp"
#include "vqmd5.h"

namespace vqmd5 {
namespace {

// The module's name, and the global's.
constexpr const char MD5_MODULE[] = "md5";

const luaL_Reg md5_library_functions[] = {
    {"sum", lib_sum},
    {"exor", lib_exor},
    {"crypt", lib_crypt},
    {"decrypt", lib_decrypt},
    {nullptr, nullptr},
};

// Publishes the table as the loaded module "md5" and the global md5, reusing
// a table already there. On Lua 5.1 this is luaL_register; later versions
// dropped it, so there the same steps are spelled out as it takes them: it
// reads _LOADED and the global raw, so that a global table whose __index
// refuses undeclared names (as sandboxes make it) is not asked for md5, and
// it sets them through lua_setfield, so that the global table's __newindex
// sees the new global on every version alike.
void md5_register(lua_State* L) {
#if LUA_VERSION_NUM == 501
    luaL_register(L, MD5_MODULE, md5_library_functions);
#else
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushstring(L, MD5_MODULE);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        lua_pushstring(L, MD5_MODULE);
        lua_rawget(L, -2);
        const int global = lua_type(L, -1);
        if (global == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, MD5_MODULE);
        } else if (global != LUA_TTABLE) {
            luaL_error(L, "name conflict for module '%s'", MD5_MODULE);
        }
        lua_remove(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, MD5_MODULE);
    }
    lua_remove(L, -2);
    luaL_setfuncs(L, md5_library_functions, 0);
#endif
}

}  // namespace
}  // namespace vqmd5

#if defined(_WIN32)
#define VQMD5_EXPORT __declspec(dllexport)
#else
#define VQMD5_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VQMD5_EXPORT int luaopen_vqmd5(lua_State* L) {
    vqmd5::md5_register(L);
    return 1;
}
