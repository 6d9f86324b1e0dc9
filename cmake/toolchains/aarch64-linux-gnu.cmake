# 64-bit ARM Linux, under qemu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VQMD5_CROSS_TRIPLET aarch64-linux-gnu)
set(VQMD5_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
