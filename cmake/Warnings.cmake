# Warnings as a target: only our own targets link it, privately.
add_library(sablewick_warnings INTERFACE)
target_compile_options(sablewick_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
  # designated initialisers that leave defaulted members out are the point of them
  -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports std::string appends inlined at -O2 as overlapping copies
  # (GCC bug 105651), a false alarm that -Werror would turn into a failed build.
  target_compile_options(sablewick_warnings INTERFACE -Wno-restrict)
endif()
if(SABLEWICK_WERROR)
  target_compile_options(sablewick_warnings INTERFACE -Werror)
endif()

# sablewick_layer(NAME SOURCES... DEPS...): one layer of the core library.
# A layer whose sources are not written yet is an interface target, so that the
# tree configures at every stage.
function(sablewick_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE sablewick_warnings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()
