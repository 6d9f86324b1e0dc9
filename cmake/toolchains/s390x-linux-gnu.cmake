# Big-endian 64-bit Linux (IBM Z), with Debian's cross compiler; the tests run
# under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VQMD5_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_C_COMPILER ${VQMD5_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VQMD5_CROSS_TRIPLET}-g++)
# Test programs carry the C++ runtime, so only the C library is needed to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${VQMD5_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
