# 64-bit little-endian POWER Linux, under qemu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VQMD5_CROSS_TRIPLET powerpc64le-linux-gnu)
set(VQMD5_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
