// RunCommand.h: `sablewick run`: import, send, and show each result.
#pragma once

#include "card/TerminalCard.h"
#include "cli/Output.h"
#include "cli/RunPlatform.h"
#include "curl_import/CurlImport.h"
#include "http/HTTPClient.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sablewick::cli {

struct RunSettings {
    Format format = Format::text;
    ColorChoice color = ColorChoice::automatic;
    bool gui = false;
    bool clipboard = false;  ///< the command comes from the clipboard
    ImportOptions importOptions;
    std::uint64_t maxBody = defaultMaxBodyBytes;
    bool strict = false;                ///< send nothing when the import gives warnings
    bool failOnHTTP = false;            ///< exit 22 when a status is 400 or more, as curl --fail
    bool body = false;                  ///< print the whole body after the card (or in the JSON)
    bool include = false;               ///< print the response's status line and fields
    std::optional<std::string> output;  ///< stream the body into this file
    bool redact = false;                ///< mask secrets in the echoed command and the warnings
    /// In the desktop's loop (`runInDesktop`): the command is given, and a card that
    /// asks to edit it and run again says so here.
    bool* editRequested = nullptr;
    /// In the desktop's loop: set when the user cancelled the run in its sending window.
    bool* cancelled = nullptr;
};

/// Reads the command, runs every request of it and shows each result: cards on the
/// terminal or the desktop, or JSON. The terminal, the clock, the --output file and the
/// sends are `platform`'s. Returns the exit status.
int runRun(const RunSettings& settings, const std::optional<std::string>& commandArgument,
           const RunPlatform& platform = systemPlatform());

/// `run --gui`: the desktop's loop around `runRun`.
int runInDesktop(RunSettings settings, const std::optional<std::string>& commandArgument,
                 const RunPlatform& platform = systemPlatform());

}  // namespace sablewick::cli
