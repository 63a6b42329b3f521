// CardHandover.h: what `run --gui` hands to the desktop card module, in the one
// place both sides include: the run summary's JSON form, the module's entry point
// and the status codes it answers with.
#pragma once

#include "actions/RunResultSummary.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace sablewick {

/// The run summary's twelve fields by their names (command, method, url,
/// statusCode, statusText, time, size, contentType, itemCount, preview, isJSON,
/// truncated); absent optional fields are null. `run --format json` prints it.
nlohmann::json summaryJSON(const RunResultSnippet& snippet);

/// Reads `summaryJSON`'s form back: every field must be there with a value of its
/// kind (the optional ones may be null or absent). No result for anything else,
/// including text that is not JSON.
std::optional<RunResultSnippet> summaryFromJSON(std::string_view text);

/// How the card window ended, as the module's entry point returns it.
enum class CardStatus : int {
    closed = 0,     ///< shown, then closed by the user
    noDisplay = 1,  ///< no desktop display to open a window on; nothing shown
    badInput = 2,   ///< the text is not a run summary; nothing shown
    cancelled = 3,  ///< the paste dialog was cancelled; no command
    noText = 4,     ///< the clipboard holds no text
};

/// The module's file name, and the name of its entry point.
inline constexpr std::string_view cardModuleFileName = "libsablewick-gui.so";
inline constexpr const char* cardEntrySymbol = "sablewickShowResultCard";
/// The name of the module's check: whether it could show a card now.
inline constexpr const char* cardCheckSymbol = "sablewickCanShowResultCard";
/// The names of the paste dialog, the clipboard reader and the error window.
inline constexpr const char* commandDialogSymbol = "sablewickAskForCommand";
inline constexpr const char* clipboardSymbol = "sablewickReadClipboard";
inline constexpr const char* errorWindowSymbol = "sablewickShowError";

}  // namespace sablewick

extern "C" {
/// The module's entry point. Shows the result card for the run summary
/// `summaryJSON` (UTF-8 text of `summaryJSON`'s form) in a modal window and returns
/// when it closes, a `CardStatus` as int. The card's button performs the open
/// action for the summary's command. Creates its own QApplication when none exists.
__attribute__((visibility("default"))) int sablewickShowResultCard(const char* summaryJSON);
using SablewickShowResultCard = decltype(&sablewickShowResultCard);
/// Whether a card could be shown now, as `CardStatus`: `closed` (0) when a display
/// can be used, `noDisplay` when none can. Shows nothing; safe before a request is
/// sent, so that nothing goes out for a card that can't be shown.
__attribute__((visibility("default"))) int sablewickCanShowResultCard(void);
using SablewickCanShowResultCard = decltype(&sablewickCanShowResultCard);
/// The desktop form of the terminal prompt: the dialog "Paste your cURL command",
/// prefilled with the clipboard's text when it holds a curl command. Returns
/// `closed` with the typed command in `*command` (allocated with malloc; the caller
/// frees it), `cancelled` when the dialog was dismissed, or `noDisplay`.
__attribute__((visibility("default"))) int sablewickAskForCommand(char** command);
using SablewickAskForCommand = decltype(&sablewickAskForCommand);
/// The clipboard's text: `closed` with it in `*text` (malloc'd, freed by the
/// caller), `noText` when the clipboard holds none (or only blanks), or `noDisplay`.
__attribute__((visibility("default"))) int sablewickReadClipboard(char** text);
using SablewickReadClipboard = decltype(&sablewickReadClipboard);
/// Shows `message` in an error window until it is closed: `closed`, or `noDisplay`.
__attribute__((visibility("default"))) int sablewickShowError(const char* message);
using SablewickShowError = decltype(&sablewickShowError);
}
