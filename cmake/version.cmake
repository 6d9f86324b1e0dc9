# The release's version is project()'s; the public header states it for C
# code, so the two are compared here and a release cannot carry two versions.
file(STRINGS "${PROJECT_SOURCE_DIR}/include/vqmd5.h" VQMD5_HEADER_VERSION_LINES
  REGEX "^#define VQMD5_VERSION(_MAJOR|_MINOR|_PATCH)? ")
set(VQMD5_HEADER_VERSION "")
foreach(part MAJOR MINOR PATCH)
  if(NOT VQMD5_HEADER_VERSION_LINES MATCHES "#define VQMD5_VERSION_${part} ([0-9]+)")
    message(FATAL_ERROR "vqmd5: include/vqmd5.h defines no VQMD5_VERSION_${part}")
  endif()
  list(APPEND VQMD5_HEADER_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN VQMD5_HEADER_VERSION "." VQMD5_HEADER_VERSION)
if(NOT VQMD5_HEADER_VERSION_LINES MATCHES "#define VQMD5_VERSION \"([^\"]*)\"")
  message(FATAL_ERROR "vqmd5: include/vqmd5.h defines no VQMD5_VERSION string")
endif()
if(NOT VQMD5_HEADER_VERSION STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "vqmd5: the project's version is ${PROJECT_VERSION}, but include/vqmd5.h "
    "says ${VQMD5_HEADER_VERSION} and \"${CMAKE_MATCH_1}\"; set the same in both")
endif()

# The Windows DLL carries the version in its resources (Properties, Details).
if(WIN32)
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vqmd5.rc.in ${PROJECT_BINARY_DIR}/vqmd5.rc @ONLY)
endif()
