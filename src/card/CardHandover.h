// CardHandover.h: what `run --gui` hands to the desktop card module, in the one
// place both sides include: the run summary's JSON form, the module's entry point
// and the status codes it answers with.
#pragma once

#include "actions/RunResultSummary.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {

/// The run summary's twelve fields by their names (command, method, url,
/// statusCode, statusText, time, size, contentType, itemCount, preview, isJSON,
/// truncated); absent optional fields are null. `run --format json` prints it.
nlohmann::json summaryJSON(const RunResultSnippet& snippet);

/// Reads `summaryJSON`'s form back: every field must be there with a value of its
/// kind (the optional ones may be null or absent). No result for anything else,
/// including text that is not JSON.
std::optional<RunResultSnippet> summaryFromJSON(std::string_view text);

/// What the desktop card offers besides the summary: the response's fields, its
/// whole body and the clean command.
struct CardExtras {
    /// The final response's header fields in the order they came.
    std::vector<std::pair<std::string, std::string>> headers;
    /// A descriptor of this process open for reading on the whole body (content
    /// coding undone), read from offset 0; -1 when the body wasn't kept.
    int bodyFd = -1;
    /// Why there is no body to copy or save, when `bodyFd` is -1 ("The body went to
    /// out.json."); empty when there is simply none.
    std::string bodyNote;
    /// The command as `import --format curl` writes it (masked when the run masks
    /// secrets); empty when it can't be written.
    std::string curlCommand;
    /// Which request of how many this is ("1 of 2" on the card); 0 when one.
    std::size_t index = 0;
    std::size_t count = 0;
    /// How the request went when that isn't plain ("via proxy p:1 \u00B7 HTTP/2"), as the
    /// terminal card says it; empty otherwise.
    std::string route;
    friend bool operator==(const CardExtras&, const CardExtras&) = default;
};

/// `summaryJSON` with the extras under "card", and under "textReading" how the body's
/// text is read (the summary's charset and byte order mark), which `summaryFromJSON`
/// reads back when it is there.
nlohmann::json cardJSON(const RunResultSnippet& snippet, const CardExtras& extras);
/// The extras of `cardJSON`'s text; defaults for what is missing or of the wrong kind.
CardExtras cardExtrasFromJSON(std::string_view text);

/// What the paste dialog is asked with, and what it answers.
struct CommandRequest {
    std::string command;              ///< the text it is prefilled with
    std::string problem;              ///< why the last attempt failed; shown over the text
    std::string actionLabel = "Run";  ///< its accepting button
    bool allowFiles = false;          ///< the files the command names may be read
    bool expandEnvironment = false;   ///< $NAME is replaced, as `--env` says
    friend bool operator==(const CommandRequest&, const CommandRequest&) = default;
};
nlohmann::json commandRequestJSON(const CommandRequest& request);
/// Missing fields keep their defaults; no result for text that isn't a JSON object.
std::optional<CommandRequest> commandRequestFromJSON(std::string_view text);

/// What the sending window shows: the request going out now.
struct SendingRequest {
    std::string method;   ///< "GET"
    std::string address;  ///< its URL (masked when the run masks secrets)
    /// Which request of how many this is ("1 of 2"); 0 when one.
    std::size_t index = 0;
    std::size_t count = 0;
    friend bool operator==(const SendingRequest&, const SendingRequest&) = default;
};
nlohmann::json sendingRequestJSON(const SendingRequest& request);
/// Missing fields keep their defaults; no result for text that isn't a JSON object.
std::optional<SendingRequest> sendingRequestFromJSON(std::string_view text);

/// How the card window ended, as the module's entry point returns it.
enum class CardStatus : int {
    closed = 0,     ///< shown, then closed by the user
    noDisplay = 1,  ///< no desktop display to open a window on; nothing shown
    badInput = 2,   ///< the text is not a run summary; nothing shown
    cancelled = 3,  ///< the paste dialog was cancelled; no command
    noText = 4,     ///< the clipboard holds no text
    edit = 5,       ///< closed asking to edit the command and run it again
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
/// The names of the dialog that takes a `CommandRequest`, and of the error window
/// that offers Edit.
inline constexpr const char* editCommandSymbol = "sablewickEditCommand";
inline constexpr const char* failureWindowSymbol = "sablewickShowFailure";
/// The name of the window shown while a run is sending.
inline constexpr const char* sendingWindowSymbol = "sablewickWatchSending";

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
/// The paste dialog for `commandRequestJSON`'s text: it imports the command before it
/// closes, keeping the text and showing what is wrong, names the files the command
/// would read and asks before they are. Returns `closed` with the answer (the same
/// form: command and allowFiles) in `*reply` (malloc'd), `cancelled`, or `noDisplay`.
__attribute__((visibility("default"))) int sablewickEditCommand(const char* request, char** reply);
using SablewickEditCommand = decltype(&sablewickEditCommand);
/// An error window naming `address` (may be empty) and offering Edit: `edit` when the
/// user chose it, `closed`, or `noDisplay`.
__attribute__((visibility("default"))) int sablewickShowFailure(const char* message,
                                                                const char* address);
using SablewickShowFailure = decltype(&sablewickShowFailure);
/// The window of a run that is still sending: it shows `request` (`sendingRequestJSON`'s
/// text) with Cancel, and each line read from the descriptor `updates` in the same form
/// as the request that goes out next. The end of `updates` (its writer closed it) means
/// the run is over: the window closes and `closed` is returned. Cancel, Escape, closing
/// the window, an interrupt or a termination request return `cancelled`. `badInput`
/// for a request that isn't of the form, `noDisplay`. `updates` stays open.
__attribute__((visibility("default"))) int sablewickWatchSending(const char* request, int updates);
using SablewickWatchSending = decltype(&sablewickWatchSending);
}
