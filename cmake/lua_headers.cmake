# Finds the Lua headers: the folder VQMD5_LUA_INCDIR names, or else the
# pkg-config module VQMD5_LUA. Sets
#   VQMD5_LUA_INCLUDE_DIRS  where lua.h and lauxlib.h are
#   VQMD5_LUA_ABI           the language version, e.g. 5.1, from lua.h's LUA_VERSION_NUM
#   VQMD5_LUA_PC            the pkg-config module used ("" when the folder was named)
if(VQMD5_LUA_INCDIR)
  set(VQMD5_LUA_INCLUDE_DIRS ${VQMD5_LUA_INCDIR})
  set(VQMD5_LUA_PC "")
else()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "vqmd5: pkg-config is needed to find the Lua headers, "
      "or name their folder with -DVQMD5_LUA_INCDIR=...")
  endif()
  pkg_check_modules(LUA IMPORTED_TARGET ${VQMD5_LUA})
  if(NOT LUA_FOUND)
    # Debian's package of each pkg-config module's headers.
    if(VQMD5_LUA STREQUAL "lua5.1")
      set(VQMD5_LUA_DEV_PACKAGE liblua5.1-0-dev)
    elseif(VQMD5_LUA STREQUAL "luajit")
      set(VQMD5_LUA_DEV_PACKAGE libluajit-5.1-dev)
    else()
      set(VQMD5_LUA_DEV_PACKAGE lib${VQMD5_LUA}-dev)
    endif()
    message(FATAL_ERROR "vqmd5: pkg-config finds no '${VQMD5_LUA}' (on Debian: apt-get install "
      "${VQMD5_LUA_DEV_PACKAGE}); pick another with -DVQMD5_LUA=..., or name the headers' folder with "
      "-DVQMD5_LUA_INCDIR=...")
  endif()
  set(VQMD5_LUA_INCLUDE_DIRS ${LUA_INCLUDE_DIRS})
  set(VQMD5_LUA_PC ${VQMD5_LUA})
endif()

set(VQMD5_LUA_H "")
foreach(dir IN LISTS VQMD5_LUA_INCLUDE_DIRS)
  if(NOT VQMD5_LUA_H AND EXISTS "${dir}/lua.h")
    set(VQMD5_LUA_H "${dir}/lua.h")
  endif()
endforeach()
if(NOT VQMD5_LUA_H AND NOT VQMD5_LUA_INCDIR)
  # pkg-config leaves out folders the compiler searches anyway.
  find_file(VQMD5_LUA_H lua.h NO_CACHE)
endif()
if(NOT VQMD5_LUA_H)
  message(FATAL_ERROR "vqmd5: no lua.h in '${VQMD5_LUA_INCLUDE_DIRS}'")
endif()
# LUA_VERSION_NUM is a number up to 5.4 (501 ... 504); from 5.5 on it is the
# expression (LUA_VERSION_MAJOR_N * 100 + LUA_VERSION_MINOR_N) over two
# numbered macros defined beside it.
file(STRINGS "${VQMD5_LUA_H}" VQMD5_LUA_VERSION_LINES
  REGEX "^#define[ \t]+LUA_VERSION_(NUM|MAJOR_N|MINOR_N)[ \t]")
set(VQMD5_LUA_VERSION_NUM "")
set(VQMD5_LUA_MAJOR "")
set(VQMD5_LUA_MINOR "")
foreach(line IN LISTS VQMD5_LUA_VERSION_LINES)
  if(line MATCHES "^#define[ \t]+LUA_VERSION_NUM[ \t]+([0-9]+)")
    set(VQMD5_LUA_VERSION_NUM ${CMAKE_MATCH_1})
  elseif(line MATCHES "^#define[ \t]+LUA_VERSION_NUM[ \t]+\\([ \t]*LUA_VERSION_MAJOR_N[ \t]*\\*[ \t]*100[ \t]*\\+[ \t]*LUA_VERSION_MINOR_N[ \t]*\\)")
    set(VQMD5_LUA_VERSION_NUM expression)
  elseif(line MATCHES "^#define[ \t]+LUA_VERSION_MAJOR_N[ \t]+([0-9]+)")
    set(VQMD5_LUA_MAJOR ${CMAKE_MATCH_1})
  elseif(line MATCHES "^#define[ \t]+LUA_VERSION_MINOR_N[ \t]+([0-9]+)")
    set(VQMD5_LUA_MINOR ${CMAKE_MATCH_1})
  endif()
endforeach()
if(VQMD5_LUA_VERSION_NUM MATCHES "^[0-9]+$")
  math(EXPR VQMD5_LUA_MAJOR "${VQMD5_LUA_VERSION_NUM} / 100")
  math(EXPR VQMD5_LUA_MINOR "${VQMD5_LUA_VERSION_NUM} % 100")
elseif(NOT VQMD5_LUA_VERSION_NUM STREQUAL "expression" OR VQMD5_LUA_MAJOR STREQUAL ""
       OR VQMD5_LUA_MINOR STREQUAL "")
  message(FATAL_ERROR "vqmd5: ${VQMD5_LUA_H} defines no LUA_VERSION_NUM that this build can read")
endif()
set(VQMD5_LUA_ABI "${VQMD5_LUA_MAJOR}.${VQMD5_LUA_MINOR}")
