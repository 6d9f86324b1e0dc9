# cmake --install: the module where the interpreter looks for C modules, and,
# for applications that link it in, the static library, its header, a CMake
# package (find_package(vqmd5 CONFIG) gives vqmd5::vqmd5) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# vqmd5.so goes to VQMD5_INSTALL_CMOD, by default <prefix>/lib/lua/<Lua
# version>, which is /usr/local/lib/lua/5.1 for the default prefix, on the
# search path of Debian's lua5.1 and luajit.
if(VQMD5_INSTALL_CMOD)
  set(VQMD5_CMOD_DIR "${VQMD5_INSTALL_CMOD}")
else()
  set(VQMD5_CMOD_DIR "lib/lua/${VQMD5_LUA_ABI}")
endif()
set(VQMD5_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vqmd5")
set(VQMD5_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS vqmd5 LIBRARY DESTINATION ${VQMD5_CMOD_DIR} COMPONENT module)

# The rock installs the module alone (VQMD5_INSTALL_DEVELOPMENT off).
if(NOT VQMD5_INSTALL_DEVELOPMENT)
  return()
endif()
# Per Lua version (VQMD5_INSTALL_PER_LUA), the names follow Debian's Lua
# policy: lib/liblua5.1-vqmd5.a, include/lua5.1/vqmd5.h, lua5.1-vqmd5.pc, and
# in the CMake package vqmd5-lua5.1Targets.cmake beside those of the other
# versions, with a vqmd5Config.cmake that picks one.
install(TARGETS vqmd5_static EXPORT vqmd5Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${VQMD5_HEADER} DESTINATION ${VQMD5_INSTALL_HEADERDIR} COMPONENT development)

if(VQMD5_INSTALL_PER_LUA)
  set(VQMD5_TARGETS_FILE vqmd5-lua${VQMD5_LUA_ABI}Targets.cmake)
  set(VQMD5_CONFIG_IN cmake/vqmd5ConfigPerLua.cmake.in)
  set(VQMD5_PC_NAME lua${VQMD5_LUA_ABI}-vqmd5)
else()
  set(VQMD5_TARGETS_FILE vqmd5Targets.cmake)
  set(VQMD5_CONFIG_IN cmake/vqmd5Config.cmake.in)
  set(VQMD5_PC_NAME vqmd5)
endif()
install(EXPORT vqmd5Targets NAMESPACE vqmd5:: DESTINATION ${VQMD5_INSTALL_CMAKEDIR}
  FILE ${VQMD5_TARGETS_FILE} COMPONENT development)
configure_package_config_file(${VQMD5_CONFIG_IN}
  ${CMAKE_CURRENT_BINARY_DIR}/vqmd5Config.cmake INSTALL_DESTINATION ${VQMD5_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vqmd5ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vqmd5Config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/vqmd5ConfigVersion.cmake
  cmake/vqmd5LuaCheck.cmake
  DESTINATION ${VQMD5_INSTALL_CMAKEDIR} COMPONENT development)

# The .pc file finds its prefix from its own place, so an installed tree can
# be moved (or installed with --prefix) and still be right.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VQMD5_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH VQMD5_PC_UP "/${VQMD5_INSTALL_PKGCONFIGDIR}" "/")
  string(REGEX REPLACE "/$" "" VQMD5_PC_UP "${VQMD5_PC_UP}")
  set(VQMD5_PC_PREFIX "\${pcfiledir}/${VQMD5_PC_UP}")
endif()
if(VQMD5_LUA_PC)
  set(VQMD5_PC_REQUIRES "Requires: ${VQMD5_LUA_PC}")
  set(VQMD5_PC_LUA_CFLAGS "")
else()
  # Built against a named folder of headers: pass it on as it is.
  set(VQMD5_PC_REQUIRES "")
  list(TRANSFORM VQMD5_LUA_INCLUDE_DIRS PREPEND "-I" OUTPUT_VARIABLE VQMD5_PC_LUA_CFLAGS)
  list(JOIN VQMD5_PC_LUA_CFLAGS " " VQMD5_PC_LUA_CFLAGS)
endif()
configure_file(cmake/vqmd5.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${VQMD5_PC_NAME}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VQMD5_PC_NAME}.pc DESTINATION ${VQMD5_INSTALL_PKGCONFIGDIR}
  COMPONENT development)
