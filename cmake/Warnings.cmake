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
