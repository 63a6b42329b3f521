# Precompiled headers: the standard and third-party headers that most files of a
# library or test suite include are parsed once per target instead of once per
# file. Parsing them was most of a clean build's time, and CI builds several
# configurations from scratch.
#
# Builds through ccache leave them off unless asked (-DSABLEWICK_PCH=ON): ccache
# compiles a file that uses a precompiled header without caching it unless its
# sloppiness setting allows it, and a warm cache is quicker than a precompiled
# header anyway. Such builds also catch a missing #include that a precompiled
# header would hide.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(sablewick_pch_default OFF)
else()
  set(sablewick_pch_default ON)
endif()
option(SABLEWICK_PCH "Precompile the common headers of each library and test suite"
       ${sablewick_pch_default})

# The standard headers that most of the sources include.
set(SABLEWICK_PCH_STANDARD <algorithm> <array> <cstddef> <cstdint> <cstring> <expected>
    <functional> <memory> <mutex> <optional> <string> <string_view> <thread> <utility>
    <vector>)

# sablewick_precompile(TARGET [HEADERS...]): precompiles the standard set and HEADERS
# (written <like/this.h>) for TARGET's own sources.
function(sablewick_precompile target)
  if(SABLEWICK_PCH)
    target_precompile_headers(${target} PRIVATE ${SABLEWICK_PCH_STANDARD} ${ARGN})
  endif()
endfunction()
