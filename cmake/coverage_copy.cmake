# The fuzzers' coverage goes into their own copies of the objects they
# drive, so that the module, the static library, the tests and the
# benchmarks keep objects that need no fuzzer runtime.
#   vqmd5_coverage_copy(TARGET)  an object library TARGET_coverage: TARGET's
#                                sources, with its options, those of each
#                                source and its usage requirements, compiled
#                                with the fuzzers' coverage
# CMake does not tell which of TARGET's include folders are system ones
# (SIMDe's, for the engine tests' copy of a path), so the copy takes them all
# as such; the warnings in those headers are still seen where the same build
# compiles TARGET.
function(vqmd5_coverage_copy target)
  set(copy ${target}_coverage)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(copied_sources "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    list(APPEND copied_sources "${path}")
  endforeach()
  add_library(${copy} OBJECT ${copied_sources})
  foreach(path IN LISTS copied_sources)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${copy} PROPERTIES ${property} "${value}")
      endif()
    endforeach()
  endforeach()
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FEATURES LINK_LIBRARIES
      INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
      INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_LIBRARIES POSITION_INDEPENDENT_CODE CXX_VISIBILITY_PRESET
      VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${target} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_target_properties(${copy} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  get_target_property(include_dirs ${target} INCLUDE_DIRECTORIES)
  if(include_dirs)
    target_include_directories(${copy} SYSTEM PRIVATE ${include_dirs})
  endif()
  target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()
