# 32-bit ARM Linux with hard float (ARMv7), under qemu.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VQMD5_CROSS_TRIPLET arm-linux-gnueabihf)
set(VQMD5_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
