# 64-bit RISC-V Linux, under qemu.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VQMD5_CROSS_TRIPLET riscv64-linux-gnu)
set(VQMD5_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
