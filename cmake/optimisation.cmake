# vqmd5's own sources are compiled optimised whatever build type a parent
# project picks or leaves empty: with no build type CMake passes no -O at all,
# and the digest and the cipher then run about ten times slower. Sets
#   VQMD5_OPTIMISATION  compile options for this project's own targets: -O2
#                       for each configuration whose flags do not optimise
#                       already, except Debug, which keeps what the parent
#                       asked for
# The parent's variables and flags are left as they are.
set(VQMD5_OPTIMISATION "")
set(_vqmd5_optimised "(^| )-O([1-3sz]|fast)?( |$)")
if(CMAKE_CONFIGURATION_TYPES)
  set(_vqmd5_configs ${CMAKE_CONFIGURATION_TYPES})
elseif(CMAKE_BUILD_TYPE)
  set(_vqmd5_configs ${CMAKE_BUILD_TYPE})
else()
  set(_vqmd5_configs "")
  if(NOT CMAKE_CXX_FLAGS MATCHES "${_vqmd5_optimised}")
    set(VQMD5_OPTIMISATION -O2)
  endif()
endif()
foreach(_vqmd5_config IN LISTS _vqmd5_configs)
  string(TOUPPER "${_vqmd5_config}" _vqmd5_upper)
  if(_vqmd5_upper STREQUAL "DEBUG")
    continue()
  endif()
  set(_vqmd5_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_vqmd5_upper}}")
  if(NOT _vqmd5_flags MATCHES "${_vqmd5_optimised}")
    list(APPEND VQMD5_OPTIMISATION "$<$<CONFIG:${_vqmd5_config}>:-O2>")
  endif()
endforeach()
