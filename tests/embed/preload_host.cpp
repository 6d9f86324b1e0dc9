// preload_host.c built as C++, as a C++ application includes Lua: vqmd5.h
// first, then lua.hpp.
#include "preload_host.c"
