// RunSablewick.h: runs the built `sablewick` executable as a user or a script would.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sablewick::test {

struct Outcome {
    int status = -1;  ///< the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
    long peakResidentKiB = 0;  ///< the process's largest resident set, in KiB
};

/// Runs the executable with `args`, `input` on its standard input (a pipe, so never
/// a terminal), NO_COLOR unset and LC_ALL=C.UTF-8, and waits for it. A run that takes
/// over two minutes is killed (status -1).
Outcome runSablewick(const std::vector<std::string>& args, const std::string& input = "");

/// As `runSablewick`, with `home` as the working directory, HOME and every XDG base
/// directory (data, config, cache, state, runtime), so that anything the run writes
/// lands there.
Outcome runSablewickAtHome(const std::string& home, const std::vector<std::string>& args,
                           const std::string& input = "");

/// How `runSablewickWith` starts the process.
struct RunOptions {
    std::string input;  ///< standard input, a pipe
    /// Environment variables to set (a value) or unset (none), after NO_COLOR is unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    /// A termination request (SIGTERM) is waiting when the process starts: it starts
    /// with SIGTERM blocked and one pending, which takes effect where the process
    /// unblocks it (or never, if it does not).
    bool pendingTermination = false;
    /// What standard output is: a pipe read into `Outcome::out`; closed; /dev/full;
    /// or a pipe whose reader has already gone.
    enum class Output { pipe, closed, full, readerGone };
    Output output = Output::pipe;
    /// Standard input is closed instead of a pipe holding `input`.
    bool inputClosed = false;
};

Outcome runSablewickWith(const std::vector<std::string>& args, const RunOptions& options);

}  // namespace sablewick::test
