// RunReport.h: a run's outcome as it is shown: the strict refusal, JSON, or a card per
// result on the terminal or the desktop (with its body and head), and the notes and
// the failure that close it.
#pragma once

#include "actions/CurlIntents.h"
#include "cli/DesktopRun.h"
#include "cli/RunCommand.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sablewick::cli {

/// How the run's body file (--output) ended.
struct BodyFileEnd {
    bool saved = false;      ///< the whole body took FILE's place
    std::uint64_t size = 0;  ///< its bytes, when saved
    /// The body came whole but couldn't take FILE's place: the run fails after its card.
    std::optional<ActionError> failure;
};

/// What a run gave, ready to be shown.
struct RunShown {
    RunCurlIntent::Outcome outcome;
    BodyFileEnd file;
    std::string command;        ///< the text that ran, whose secrets --redact masks
    bool bodyOnStdout = false;  ///< stdout gets the body as it came (after the head, -i)
    const CardBodies* cardBodies = nullptr;  ///< the bodies the desktop cards offer
};

/// Shows `run` as `settings` ask (under --redact with the command's secrets masked
/// wherever it is echoed), cards as `terminal` can show them, and returns the exit status.
int reportRun(const RunSettings& settings, RunShown run, const Terminal& terminal);

}  // namespace sablewick::cli
