// RunSablewick.h: runs the built `sablewick` executable as a user or a script would.
#pragma once

#include <string>
#include <vector>

namespace sablewick::test {

struct Outcome {
    int status = -1;  ///< the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

/// Runs the executable with `args`, `input` on its standard input (a pipe, so never
/// a terminal) and NO_COLOR unset, and waits for it. A run that takes over two minutes
/// is killed (status -1).
Outcome runSablewick(const std::vector<std::string>& args, const std::string& input = "");

/// As `runSablewick`, with `home` as the working directory, HOME and every XDG base
/// directory (data, config, cache, state, runtime), so that anything the run writes
/// lands there.
Outcome runSablewickAtHome(const std::string& home, const std::vector<std::string>& args,
                           const std::string& input = "");

}  // namespace sablewick::test
