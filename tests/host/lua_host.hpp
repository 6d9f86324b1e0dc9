// Small helpers for tests that embed Lua and load the built module.
#ifndef VQMD5_TESTS_LUA_HOST_HPP
#define VQMD5_TESTS_LUA_HOST_HPP

// What lua.hpp holds; Lua's own sources come without it.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

// A state with the host's own allocator. From Lua 5.5 on, lua_newstate also
// takes the seed of the state's string hashes; this passes what
// luaL_newstate passes, luaL_makeseed's.
inline lua_State* host_newstate(lua_Alloc alloc, void* ud) {
#if LUA_VERSION_NUM >= 505
    return lua_newstate(alloc, ud, luaL_makeseed(nullptr));
#else
    return lua_newstate(alloc, ud);
#endif
}

// Opens the standard libraries and points package.cpath at the built module.
inline void host_open(lua_State* L) {
    luaL_openlibs(L);
    luaL_dostring(L, "package.cpath = '" VQMD5_MODULE_DIR "/?.so'");
}

// Runs a chunk; returns "" on success, else the error message.
inline std::string host_run(lua_State* L, const std::string& chunk) {
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        std::string text = message ? message : "(no message)";
        lua_pop(L, 1);
        return text;
    }
    return "";
}

#endif
