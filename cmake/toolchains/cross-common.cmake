# Included by the toolchain files: look for headers, libraries and packages
# only in the target's root, and for programs only on this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VQMD5_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
