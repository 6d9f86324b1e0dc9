// The native functions behind the `md5` table.
#ifndef VQMD5_LIBRARY_HPP
#define VQMD5_LIBRARY_HPP

// Lua's C headers, with C linkage. (lua.hpp does the same, but not every
// Lua installs it beside them.)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Everything but the entry point lives in this namespace, so that an
// application linking the static library keeps its own names free.
namespace vqmd5 {

int lib_sum(lua_State* L);
int lib_exor(lua_State* L);
int lib_crypt(lua_State* L);
int lib_decrypt(lua_State* L);

}  // namespace vqmd5

#endif
