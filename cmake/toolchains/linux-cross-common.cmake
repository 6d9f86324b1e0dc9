# Included by the Linux toolchain files, after they set the processor, the
# triplet and, for targets this machine cannot run, VQMD5_QEMU: Debian's
# cross compilers, and qemu's user-mode emulator to run the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VQMD5_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VQMD5_CROSS_TRIPLET}-g++)
# Test programs carry the C++ runtime, so only the C library is needed to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
if(VQMD5_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VQMD5_QEMU} -L /usr/${VQMD5_CROSS_TRIPLET})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
