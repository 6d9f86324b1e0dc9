/* vqmd5: MD5 digests, byte-wise XOR and a seeded MD5 stream cipher for Lua.
 *
 * For applications that link the module in (libvqmd5.a) instead of loading
 * vqmd5.so. Register the entry point so that scripts still say
 * require "vqmd5", e.g. on Lua 5.1 and LuaJIT:
 *
 *     lua_getglobal(L, "package");
 *     lua_getfield(L, -1, "preload");
 *     lua_pushcfunction(L, luaopen_vqmd5);
 *     lua_setfield(L, -2, "vqmd5");
 *     lua_pop(L, 2);
 *
 * and from Lua 5.2 on:
 *
 *     luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD");
 *     lua_pushcfunction(L, luaopen_vqmd5);
 *     lua_setfield(L, -2, "vqmd5");
 *     lua_pop(L, 1);
 */
#ifndef VQMD5_H
#define VQMD5_H

/* The release this header belongs to; VQMD5_VERSION_NUM grows with each
 * release (10000 * major + 100 * minor + patch), for #if tests. */
#define VQMD5_VERSION_MAJOR 1
#define VQMD5_VERSION_MINOR 0
#define VQMD5_VERSION_PATCH 0
#define VQMD5_VERSION "1.0.0"
#define VQMD5_VERSION_NUM \
    (VQMD5_VERSION_MAJOR * 10000 + VQMD5_VERSION_MINOR * 100 + VQMD5_VERSION_PATCH)

/* lua.h declares its functions without C linkage of its own; lua.hpp,
 * which wraps it, is not installed by every Lua. */
#ifdef __cplusplus
extern "C" {
#endif

#include <lua.h>

/* Publishes the table md5 (sum, exor, crypt, decrypt) as the global md5 and
 * the loaded module "md5", and returns it: one result on the stack. */
int luaopen_vqmd5(lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
