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

# The layers whose libraries are built from a folder under src/ (gui and app are
# built by their own folders), in the order of layers.txt.
set(SABLEWICK_CORE_LAYERS)
foreach(layer ${SABLEWICK_LAYERS})
  if(SABLEWICK_LAYER_FOLDER_${layer} MATCHES "^src/")
    list(APPEND SABLEWICK_CORE_LAYERS ${layer})
  endif()
endforeach()

# sablewick_layer_links(TARGET LAYER [EXPOSES layers...]): links TARGET to exactly the
# layers LAYER may use. The link is PRIVATE, so a user of TARGET can't include what
# TARGET uses, except for the layers named after EXPOSES: those whose headers
# TARGET's own headers include.
function(sablewick_layer_links target layer)
  cmake_parse_arguments(L "" "" "EXPOSES" ${ARGN})
  foreach(exposed ${L_EXPOSES})
    if(NOT exposed IN_LIST SABLEWICK_LAYER_USES_${layer})
      message(FATAL_ERROR "${layer} exposes ${exposed}, which layers.txt doesn't let it use")
    endif()
  endforeach()
  foreach(used ${SABLEWICK_LAYER_USES_${layer}})
    if(used IN_LIST L_EXPOSES)
      target_link_libraries(${target} PUBLIC sablewick_${used})
    else()
      target_link_libraries(${target} PRIVATE sablewick_${used})
    endif()
  endforeach()
endfunction()

# sablewick_link_layer_and_uses(TARGET LAYER): for a test or tool that stands in a
# layer's place: LAYER's library and every layer LAYER may use.
function(sablewick_link_layer_and_uses target layer)
  target_link_libraries(${target} PRIVATE sablewick_${layer})
  foreach(used ${SABLEWICK_LAYER_USES_${layer}})
    target_link_libraries(${target} PRIVATE sablewick_${used})
  endforeach()
endfunction()

# sablewick_layer(LAYER [EXPOSES layers...] [EXTERNAL libraries...]): the library of
# one folder under src/, from every source file in it. Its include root holds its own
# headers only (as "LAYER/Name.h"), so code that reaches for a layer it does not link
# does not compile; EXPOSES names the layers its headers include (see above).
function(sablewick_layer layer)
  cmake_parse_arguments(L "" "" "EXPOSES;EXTERNAL" ${ARGN})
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
  sablewick_layer_links(${target} ${layer} EXPOSES ${L_EXPOSES})
  target_link_libraries(${target} PUBLIC ${L_EXTERNAL} PRIVATE sablewick_warnings)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
