// The module's one exported symbol: `require "vqmd5"` calls it and receives
// the table `md5`, which is also left as the global `md5`.
#include "../lib/library.hpp"

namespace {

const luaL_Reg md5_library_functions[] = {
    {"sum", lib_sum},
    {"exor", lib_exor},
    {"crypt", lib_crypt},
    {"decrypt", lib_decrypt},
    {nullptr, nullptr},
};

}  // namespace

#if defined(_WIN32)
#define VQMD5_EXPORT __declspec(dllexport)
#else
#define VQMD5_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VQMD5_EXPORT int luaopen_vqmd5(lua_State* L) {
    luaL_register(L, "md5", md5_library_functions);
    return 1;
}
