# Big-endian 64-bit Linux (IBM Z), under qemu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VQMD5_CROSS_TRIPLET s390x-linux-gnu)
set(VQMD5_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
