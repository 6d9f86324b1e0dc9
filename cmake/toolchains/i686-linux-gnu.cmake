# 32-bit x86 Linux, with Debian's i686 cross compiler; runs natively.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VQMD5_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
