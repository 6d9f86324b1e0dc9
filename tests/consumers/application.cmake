# The C application both CMake consumers build, app from HOST_SOURCE, with
# its own Lua named as CMake's FindLua names it; and the snippets it takes
# from docs/embedding.md.
set(VQMD5_DOC "" CACHE FILEPATH "docs/embedding.md")
set(HOST_SOURCE "" CACHE FILEPATH "The application's source")
set(LUA_INCLUDE_DIR "" CACHE PATH "The headers of the Lua the application embeds")
set(LUA_LIBRARIES "" CACHE STRING "The Lua library the application embeds, and what it needs")
add_executable(app ${HOST_SOURCE})

# Runs the CMake snippet that docs/embedding.md shows after the marker
# <!-- consumer: NAME -->, exactly as it stands there, in the caller's scope.
macro(vqmd5_doc_snippet name)
  file(READ "${VQMD5_DOC}" _vqmd5_doc)
  set(_vqmd5_marker "<!-- consumer: ${name} -->\n```cmake\n")
  string(FIND "${_vqmd5_doc}" "${_vqmd5_marker}" _vqmd5_at)
  if(_vqmd5_at LESS 0)
    message(FATAL_ERROR "${VQMD5_DOC} has no cmake block after '<!-- consumer: ${name} -->'")
  endif()
  string(LENGTH "${_vqmd5_marker}" _vqmd5_length)
  math(EXPR _vqmd5_at "${_vqmd5_at} + ${_vqmd5_length}")
  string(SUBSTRING "${_vqmd5_doc}" ${_vqmd5_at} -1 _vqmd5_snippet)
  string(FIND "${_vqmd5_snippet}" "```" _vqmd5_end)
  string(SUBSTRING "${_vqmd5_snippet}" 0 ${_vqmd5_end} _vqmd5_snippet)
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/doc_snippet_${name}.cmake" "${_vqmd5_snippet}")
  message(STATUS "The snippet '${name}' from ${VQMD5_DOC}:\n${_vqmd5_snippet}")
  include("${CMAKE_CURRENT_BINARY_DIR}/doc_snippet_${name}.cmake")
endmacro()
