/* An application with the module linked in: it registers luaopen_vqmd5 in
 * package.preload, so that scripts still say require "vqmd5", then runs the
 * script named on its command line.
 *   preload_host SCRIPT */
#include <vqmd5.h>

#ifdef __cplusplus
#include <lua.hpp>
#else
#include <lauxlib.h>
#include <lualib.h>
#endif

#include <stdio.h>

static void register_vqmd5(lua_State *L) {
#if LUA_VERSION_NUM == 501
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_vqmd5);
    lua_setfield(L, -2, "vqmd5");
    lua_pop(L, 2);
#else
    luaL_getsubtable(L, LUA_REGISTRYINDEX, "_PRELOAD"); /* LUA_PRELOAD_TABLE from 5.3 on */
    lua_pushcfunction(L, luaopen_vqmd5);
    lua_setfield(L, -2, "vqmd5");
    lua_pop(L, 1);
#endif
}

int main(int argc, char **argv) {
    lua_State *L;
    int status;
    if (argc != 2) {
        fprintf(stderr, "usage: preload_host SCRIPT\n");
        return 2;
    }
    L = luaL_newstate();
    if (L == NULL)
        return 1;
    luaL_openlibs(L);
    /* Only the linked-in module may answer require "vqmd5". */
    luaL_dostring(L, "package.cpath = ''");
    register_vqmd5(L);
    status = luaL_dofile(L, argv[1]);
    if (status != 0)
        fprintf(stderr, "preload_host: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return status == 0 ? 0 : 1;
}
