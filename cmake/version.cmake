# The release's version is project()'s; the files that state it are made
# from it here. Sets
#   VQMD5_HEADER  the public header vqmd5.h, in the build tree's include/,
#                 with the version for C code
configure_file(${PROJECT_SOURCE_DIR}/include/vqmd5.h.in ${PROJECT_BINARY_DIR}/include/vqmd5.h @ONLY)
set(VQMD5_HEADER ${PROJECT_BINARY_DIR}/include/vqmd5.h)

# The Windows DLL carries the version in its resources (Properties, Details).
if(WIN32)
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vqmd5.rc.in ${PROJECT_BINARY_DIR}/vqmd5.rc @ONLY)
endif()
