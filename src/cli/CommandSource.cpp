// CommandSource.cpp: the command from COMMAND, standard input, the clipboard or the
// paste dialog.
#include "cli/CommandSource.h"

#include "cli/CommandInput.h"
#include "cli/DesktopCard.h"
#include "cli/ErrorWindow.h"

namespace sablewick::cli {

std::expected<std::string, ActionError> readCommandFrom(
    CommandSource source, const std::optional<std::string>& commandArgument) {
    if (source == CommandSource::argumentOrInput) {
        auto command = readCommand(commandArgument);
        if (!command) {
            return std::unexpected(actionError(command.error()));
        }
        return *std::move(command);
    }
    auto command = source == CommandSource::clipboard ? readClipboard() : askForCommand();
    if (!command) {
        if (command.error().error == DesktopInputError::cancelled) {
            dismissKeptErrors();  // what the user chose needs no error window
        }
        return std::unexpected(actionError(command.error()));
    }
    return *std::move(command);
}

}  // namespace sablewick::cli
