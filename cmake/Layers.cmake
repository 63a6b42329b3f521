# The layer order lives in layers.txt, once: each line names a folder and the
# layers its code may use. This reads it into SABLEWICK_LAYER_USES_<layer>.
file(STRINGS ${PROJECT_SOURCE_DIR}/layers.txt layer_lines REGEX "^[^#]")
set(SABLEWICK_LAYERS)
foreach(line ${layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words folder)
  get_filename_component(layer ${folder} NAME)
  list(APPEND SABLEWICK_LAYERS ${layer})
  set(SABLEWICK_LAYER_USES_${layer} ${words})
  set(SABLEWICK_LAYER_FOLDER_${layer} ${folder})
endforeach()

# sablewick_layer_links(TARGET LAYER): links TARGET to exactly the layers LAYER may use.
function(sablewick_layer_links target layer)
  foreach(used ${SABLEWICK_LAYER_USES_${layer}})
    target_link_libraries(${target} PUBLIC sablewick_${used})
  endforeach()
endfunction()

# sablewick_layer(LAYER [EXTERNAL libraries...]): the library of one folder under
# src/, from every source file in it. Its include root holds its own headers only
# (as "LAYER/Name.h"), so code that reaches for a layer it does not link does not
# compile.
function(sablewick_layer layer)
  cmake_parse_arguments(L "" "" "EXTERNAL" ${ARGN})
  if(NOT DEFINED SABLEWICK_LAYER_FOLDER_${layer})
    message(FATAL_ERROR "layer ${layer} is not in layers.txt")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target sablewick_${layer})
  add_library(${target} STATIC ${sources})
  set(root ${PROJECT_BINARY_DIR}/include/${layer})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  sablewick_layer_links(${target} ${layer})
  target_link_libraries(${target} PUBLIC ${L_EXTERNAL} PRIVATE sablewick_warnings)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
