# Included by the Windows toolchain files, after they set the processor:
# mingw-w64's compilers, programs that link the compiler's runtime statically
# (so they need only system DLLs), and Wine to run the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(VQMD5_CROSS_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${VQMD5_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VQMD5_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VQMD5_CROSS_TRIPLET}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The DLL as released: the same bytes from every build of the same sources
# (no link time in the PE header or the export table), without debugging
# sections, symbol table or the build's paths (-s).
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-s -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
