# 32-bit x86 Linux, with Debian's i686 cross compiler; runs natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VQMD5_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_C_COMPILER ${VQMD5_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VQMD5_CROSS_TRIPLET}-g++)
# Test programs carry the C++ runtime, so only the C library is needed to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
