// DesktopCard.h: `run --gui`, the command line's side of the hand-over to the
// desktop card module (card/CardHandover.h).
#pragma once

#include "actions/ActionErrors.h"
#include "actions/RunResultSummary.h"
#include "card/CardHandover.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick::cli {

/// Loads the desktop card module (beside the executable in a build tree, in the
/// library directory once installed) and shows the card for `snippet` in a
/// window until it is closed. Returns an error message when the module or a
/// display is missing, or the module refuses the summary.
std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet);
/// The same with what the card offers besides the summary; `*editRequested` says
/// whether it closed asking to edit the command and run it again.
std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet,
                                           const CardExtras& extras, bool* editRequested);

/// Whether `showDesktopCard` could show a card now: the module loads and a display
/// can be used. Returns the message `showDesktopCard` would give otherwise. Called
/// before a request goes out, so that `run --gui` sends nothing it can't show.
std::optional<std::string> checkDesktopCard();

/// Where a command read through the desktop came from, and how that failed.
enum class DesktopInputError {
    unavailable,  ///< no module or no display: `desktopInputMessage` says which
    cancelled,    ///< the paste dialog was cancelled
    noText,       ///< the clipboard holds no text
};

/// A failure of `askForCommand` or `readClipboard`: its JSON case name and message.
struct DesktopInputFailure {
    DesktopInputError error = DesktopInputError::unavailable;
    std::string message;
};

/// The command from the desktop's dialog "Paste your cURL command" (prefilled with
/// the clipboard's text when that is a curl command). `run --gui` without COMMAND.
std::expected<std::string, DesktopInputFailure> askForCommand();

/// The paste dialog for `request` (prefilled, with the last attempt's problem shown):
/// the command given and whether the files it names may be read.
std::expected<CommandRequest, DesktopInputFailure> editCommand(const CommandRequest& request);

/// The error window for `message`, naming `address` and offering Edit: true when
/// the user chose Edit. False too when no window can be shown.
bool showDesktopFailure(std::string_view message, std::string_view address);

/// How the sending window ended.
enum class SendingWatch {
    over,         ///< the run ended by itself (its updates reached their end)
    cancelled,    ///< the user cancelled it
    unavailable,  ///< no window could be shown
};

/// The desktop's window of a run that is still sending, showing `request` and the
/// requests read from `updates` (lines of `sendingRequestJSON`), until `updates` ends
/// or the user cancels (sablewickWatchSending in card/CardHandover.h).
SendingWatch watchSending(const SendingRequest& request, int updates);

/// The clipboard's text, read through the desktop card module (the command line
/// never loads Qt itself), for `--clipboard`.
std::expected<std::string, DesktopInputFailure> readClipboard();

/// The failure as the command line reports it: desktopUnavailable, cancelled or
/// clipboardEmpty, with its message.
ActionError actionError(const DesktopInputFailure& failure);

/// Shows `message` in an error window, as far as one can be shown: a run started
/// from a launcher has no terminal to read stderr in. Returns when it is closed;
/// does nothing when there is no module or no display.
void showDesktopError(std::string_view message);

}  // namespace sablewick::cli
