# Included by vqmd5Config.cmake once vqmd5_LUA_VERSION is set: an application
# that finds its Lua with CMake's FindLua (find_package(Lua)) must find the
# Lua this vqmd5 was built for. Another one (FindLua takes the newest it
# sees, e.g. 5.4 beside 5.1) would configure and then fail to link, so this
# stops the configure instead: now, if FindLua ran before, and at the end of
# the calling folder's CMakeLists.txt, if it runs after.
function(_vqmd5_check_lua built_for)
  if(NOT DEFINED LUA_VERSION_STRING OR LUA_VERSION_STRING STREQUAL "")
    return()
  endif()
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" _found "${LUA_VERSION_STRING}")
  if(NOT _found STREQUAL built_for)
    message(FATAL_ERROR "vqmd5 was built for Lua ${built_for}, but find_package(Lua) found Lua "
      "${LUA_VERSION_STRING} (${LUA_INCLUDE_DIR}): the application would not link. Ask for the "
      "version vqmd5 was built for: find_package(Lua \${vqmd5_LUA_VERSION} EXACT REQUIRED)")
  endif()
endfunction()
_vqmd5_check_lua("${vqmd5_LUA_VERSION}")
# (EVAL, so that the deferred call keeps the version as it is now; a CMake
# before 3.19 has no deferred calls, and checks only a FindLua run before.)
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vqmd5_check_lua [[${vqmd5_LUA_VERSION}]])")
endif()
