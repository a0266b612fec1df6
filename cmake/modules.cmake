# A module is every .cpp of its folders, so adding a file needs no edit here.
# Files named *_avx2.cpp get AVX2/FMA code generation and *_popcnt.cpp POPCNT; they are
# reached only through run-time dispatch, so every binary still runs on any x86-64.
# Helpers that such a file shares with the scalar code must have internal linkage (static
# inline): the linker keeps one copy of an inline function, and it may be the AVX2 one.
function(zn_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    # A module whose first source is still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  zn_target_warnings(${name})
  foreach(source IN LISTS sources)
    if(source MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mpopcnt")
    elseif(source MATCHES "_popcnt\\.cpp$")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mpopcnt")
    endif()
  endforeach()
endfunction()
