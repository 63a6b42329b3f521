// CommandSource.h: where a subcommand's cURL command comes from.
#pragma once

#include "actions/ActionErrors.h"

#include <expected>
#include <optional>
#include <string>

namespace sablewick::cli {

/// Where run's and open's command comes from: COMMAND or standard input, the
/// clipboard (--clipboard), or the desktop's paste dialog (run --gui without COMMAND).
enum class CommandSource { argumentOrInput, clipboard, dialog };

/// The command from `source`; a failure says why it could not be had.
std::expected<std::string, ActionError> readCommandFrom(
    CommandSource source, const std::optional<std::string>& commandArgument);

}  // namespace sablewick::cli
