// CommandInput.h: where the cURL command text comes from (argument or stdin).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace sablewick::cli {

/// The command text: `argument` itself, or standard input when it is absent or "-".
/// On a terminal, the dialog "Paste your cURL command" goes to stderr first and
/// reading stops at end of input or as soon as the pasted lines form a complete
/// command (no trailing line continuation, no open quote). Elsewhere all of
/// standard input is read.
std::string readCommand(const std::optional<std::string>& argument);

/// Whether `text` is a complete command: not blank, no line continuation at its
/// end, and no quoted section left open, as the shell it was copied for quotes.
bool isCompleteCommand(const std::string& text);

}  // namespace sablewick::cli
