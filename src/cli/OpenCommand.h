// OpenCommand.h: `sablewick open`: hand a command to Mirelet.
#pragma once

#include "cli/Output.h"

#include <optional>
#include <string>

namespace sablewick::cli {

struct OpenSettings {
    Format format = Format::text;
    bool sendNow = false;
    bool printURL = false;
    bool clipboard = false;  ///< the command comes from the clipboard
    bool inWindow = false;   ///< started from the desktop: failures show in a window
};

/// Reads the command and hands its first request's text to Mirelet, or prints the URL.
int runOpen(const OpenSettings& settings, const std::optional<std::string>& commandArgument);

}  // namespace sablewick::cli
