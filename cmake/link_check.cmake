# The module links with undefined symbols allowed, as it takes the Lua API
# from the host process; a symbol undefined for another reason (a source left
# out of a target's list, say) would then show only when `require` loads it.
# So the module's objects are linked a second time, into a throwaway module
# with undefined symbols refused, against a stub that defines every function
# the Lua headers declare; the module waits for it, and the build stops with
# the linker naming each symbol that nothing defines. Nothing links the stub
# into the module, which records no library of Lua's. Used for ELF targets
# (the module's other branches in CMakeLists.txt).
#   vqmd5_add_link_check(MODULE)  MODULE: the module's target, its objects
#                                 and link options already given
function(vqmd5_add_link_check module)
  # lua.h's functions and lauxlib.h's: LUA_API int (lua_gettop) (lua_State *L);
  # in one version, LUA_API int lua_gettop (lua_State *L); in another.
  get_filename_component(lua_dir "${VQMD5_LUA_H}" DIRECTORY)
  set(lauxlib_h "")
  foreach(dir IN LISTS lua_dir VQMD5_LUA_INCLUDE_DIRS)
    if(NOT lauxlib_h AND EXISTS "${dir}/lauxlib.h")
      set(lauxlib_h "${dir}/lauxlib.h")
    endif()
  endforeach()
  if(NOT lauxlib_h)
    message(FATAL_ERROR "vqmd5: no lauxlib.h beside ${VQMD5_LUA_H} or in '${VQMD5_LUA_INCLUDE_DIRS}'")
  endif()
  set(stubs "")
  foreach(header "${VQMD5_LUA_H}" "${lauxlib_h}")
    file(STRINGS "${header}" lines REGEX "^LUA(LIB)?_API")
    foreach(line IN LISTS lines)
      if(line MATCHES "^LUA(LIB)?_API[^(]*\\(?[ \t]*(lua[A-Z]?_[A-Za-z0-9_]+)\\)?[ \t]*\\(")
        string(APPEND stubs "void ${CMAKE_MATCH_2}();\nvoid ${CMAKE_MATCH_2}() {}\n")
      endif()
    endforeach()
  endforeach()
  if(stubs STREQUAL "")
    message(FATAL_ERROR "vqmd5: found no functions declared in ${VQMD5_LUA_H} and ${lauxlib_h}")
  endif()
  set(stub_source ${PROJECT_BINARY_DIR}/link_check/lua_api_stub.cpp)
  file(CONFIGURE OUTPUT ${stub_source} @ONLY CONTENT
    "// Every function that lua.h and lauxlib.h declare, for the module's
// link check (cmake/link_check.cmake): a definition of each name is all the
// linker needs.
extern \"C\" {
${stubs}}
")

  get_target_property(objects ${module} SOURCES)
  get_target_property(link_options ${module} LINK_OPTIONS)
  if(NOT link_options)
    set(link_options "")
  endif()
  add_library(${module}_link_check MODULE EXCLUDE_FROM_ALL ${objects} ${stub_source})
  set_target_properties(${module}_link_check PROPERTIES LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/link_check)
  target_link_options(${module}_link_check PRIVATE ${link_options} -Wl,-z,defs)
  add_dependencies(${module} ${module}_link_check)
endfunction()
