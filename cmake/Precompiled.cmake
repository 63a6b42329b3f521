# Precompiled headers for the test suites: gtest and the standard headers that most
# of their files include are parsed once per suite instead of once per file. Parsing
# them was a large share of a clean build's time, and CI builds several
# configurations from scratch. The libraries go without: g++ 12 checks the standard
# headers it reads from a precompiled header as if they were our code, and at -O2 and
# above reports its known false -Warray-bounds alarms in std::string, which -Werror
# turns into a failed build (the suites build at -O0, where it does not look).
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
option(SABLEWICK_PCH "Precompile the common headers of each test suite"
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
