# Every cache option of this project, with what it does; set them with -D.
# What to build for:
set(VQMD5_LUA "lua5.1" CACHE STRING "pkg-config module of the Lua to build for (lua5.1 also serves luajit)")
set(VQMD5_LUA_INCDIR "" CACHE PATH "Folder of lua.h; when set, pkg-config is not asked (LuaRocks sets it)")
set(VQMD5_LUA_LIBRARY "" CACHE FILEPATH "Windows only: the Lua DLL, or its import library, to link against")
# What to install, and where:
option(VQMD5_INSTALL "Install the module, the static library and their package files" ${PROJECT_IS_TOP_LEVEL})
option(VQMD5_INSTALL_DEVELOPMENT "Install the static library, vqmd5.h and the package files too" ON)
option(VQMD5_INSTALL_PER_LUA "Name the files for linking in after the Lua version, to share a prefix" OFF)
set(VQMD5_INSTALL_CMOD "" CACHE STRING "Folder for vqmd5.so, in the prefix or absolute; empty: lib/lua/5.X")
# Warnings, sanitizers and fuzzers:
option(VQMD5_WERROR "Treat warnings as errors" OFF)
set(VQMD5_SANITIZE "" CACHE STRING "Sanitizers: address,undefined or thread (the tests then run embedded)")
option(VQMD5_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(VQMD5_FUZZ_SECONDS 20 CACHE STRING "How long CTest runs each fuzzer, in seconds")
# Tests and benchmarks (top-level builds only):
option(VQMD5_TESTS "Build the tests (needs the packages that scripts/test.sh installs)" OFF)
# The engine's tests read no Lua header: a build for another Lua can leave
# them out (OFF), and a cross-built target can build them alone.
option(VQMD5_ENGINE_TESTS "Build the engine's tests (by default with VQMD5_TESTS; alone: only those)" ${VQMD5_TESTS})
option(VQMD5_BUNDLED_GTEST "Build GoogleTest from /usr/src/googletest (cross builds)" OFF)
set(VQMD5_TEST_LUA_LIBRARY "" CACHE FILEPATH "Tests with VQMD5_LUA_INCDIR: that Lua's static library")
set(VQMD5_TEST_LUA_INTERPRETER "" CACHE FILEPATH "Tests with VQMD5_LUA_INCDIR: that Lua's interpreter")
option(VQMD5_BENCH "Build the benchmarks" OFF)
