// CurlIntents.h: the two actions, "Run cURL" and "Open cURL in Mirelet", with their
// declarations as the host shows them, their flows and their errors.
#pragma once

#include "actions/ActionErrors.h"
#include "actions/RunResultSummary.h"
#include "curl_import/CurlImport.h"
#include "http/HTTPClient.h"
#include "http/HTTPResult.h"
#include "http/SendError.h"

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sablewick {

/// The send error as an action error.
ActionError actionError(const SendError& error);

/// The actions this extension offers.
enum class ActionKind { runCurl, openCurl };

/// "RunCurlIntent" or "OpenCurlIntent".
std::string_view typeName(ActionKind kind);

/// What kind of value a parameter holds.
enum class ParameterKind { text, boolean };

/// One parameter of an action as the host declares it. Parameters have no
/// description, no input options and the host's default input connection.
struct ParameterDeclaration {
    std::string_view name;   ///< the action's field: "command", "sendNow"
    std::string_view title;  ///< "cURL command", "Send immediately"
    ParameterKind kind = ParameterKind::text;
    std::optional<bool> defaultValue;  ///< a yes/no parameter's default; none for text
    /// What the host asks with before performing, when the value is missing.
    std::optional<std::string_view> requestValueDialog;
};

/// One action as the host lists it. Its summary line reads `summaryPrefix`, the
/// `command` parameter, then `summarySuffix`.
struct ActionDeclaration {
    ActionKind kind;
    std::string_view title;
    std::span<const ParameterDeclaration> parameters;
    std::string_view summaryPrefix;
    std::string_view summarySuffix;
};

/// The declaration of `kind`; built once, shared.
const ActionDeclaration& declaration(ActionKind kind);

/// The summary line with `command` in place of the parameter ("Run curl ...",
/// "Open curl ... in Mirelet").
std::string parameterSummary(const ActionDeclaration& action, std::string_view command);

/// "Run cURL": imports the command, sends it and summarises the response.
struct RunCurlIntent {
    std::optional<std::string> command;  ///< set by the host; asked for when missing
    /// How the command is imported: the environment and files it may read. The
    /// host's action reads neither.
    ImportOptions importOptions;

    static const ActionDeclaration& declaration() {
        return sablewick::declaration(ActionKind::runCurl);
    }

    /// Imports `command` (the importer's warnings are dropped), sends the draft as
    /// imported and waits for it, summing the body up as it arrives, as `performAll`
    /// sends each of its requests (the same path). Fails with the importer's
    /// `CurlParseError` (nothing is sent) or with the client's error; nothing is
    /// retried. A missing command is imported as an empty text. `options` go to
    /// `send` (progress; a body sink gets the body too).
    std::expected<RunResultSnippet, ActionError> perform(SendOptions options = {}) const;

    /// What a send learnt beyond its summary, for scripts (the body is not kept).
    struct Details {
        std::optional<std::string> finalURL;  ///< the URL that gave the final response
        std::string httpVersion;              ///< "1.1", "2"...; empty when unknown
        /// The proxy the request went through ("-x", "--socks5"), as the command named
        /// it; absent when it went directly (or through a proxy of the environment).
        std::optional<std::string> proxy;
        double durationMs = 0;        ///< the summary's time, as a number
        std::uint64_t sizeBytes = 0;  ///< the decoded body's size
        /// The final response's fields in the order they came, repeated names kept.
        std::vector<std::pair<std::string, std::string>> headers;
        ResponseTimings timings;
        std::vector<RedirectHop> redirects;  ///< the redirects followed, in order
        /// The request as it went out, when the send options asked for it.
        std::optional<SentRequest> request;
        /// The whole body, when the send options keep it (`SendOptions::keepBody`).
        std::optional<std::string> body;
    };

    /// One request of the command as the run saw it: what it imported to and what
    /// the importer said, then what sending it gave (its summary with the details
    /// beside it, or the failure that stopped the run there), if it was sent.
    struct Record {
        ParsedCurl request;                      ///< its draft, warnings and own command text
        std::optional<RunResultSnippet> result;  ///< its summary, once answered
        Details details;                         ///< beside `result`; empty without it
        std::optional<ActionError> error;        ///< its send (or its summary) failed
    };

    /// What running every request of a paste gave.
    struct Outcome {
        /// Every request the command holds, in order: those answered, then the one
        /// that failed and those after it, which were not sent. Empty when the command
        /// didn't import.
        std::vector<Record> requests;
        std::optional<ActionError> importFailure;  ///< nothing imported, nothing sent
        /// Nothing was sent: `refuseWarnings` was set and the import gave warnings,
        /// or the command holds several requests.
        bool refused = false;

        /// What stopped the run, if anything: the import's failure or a request's.
        const ActionError* failure() const;
        /// How many requests were answered (they come first).
        std::size_t answered() const;
        /// How many requests after a failed one were not sent.
        std::size_t notSent() const;
    };

    /// Send nothing when the import of any request gives a warning, or when the
    /// command holds more than one request (`Outcome::refused`).
    bool refuseWarnings = false;

    /// Called with every imported request once the command has imported and is not
    /// refused, before the first is sent: where a host announces several requests.
    std::function<void(const std::vector<ParsedCurl>&)> beforeSending;
    /// Called before each request is sent, with its place in the paste and all of them:
    /// where a host shows what goes out now.
    std::function<void(std::size_t index, const std::vector<Record>&)> beforeEachSend;

    /// Imports every request of `command` (`parseCurlCommands`) and sends them one
    /// after another, each summarised with the text of its own command (the whole
    /// text when there is one). Nothing is sent when any fails to import; a failed
    /// send stops the run, and the requests after it are counted, not sent.
    /// Each body is summed up as it arrives (and goes on to `options.bodySink`, when
    /// there is one); it is kept, in `Details::body`, only when `options.keepBody`.
    Outcome performAll(SendOptions options = {.keepBody = false}) const;
};

/// "Open cURL in Mirelet": hands the command text, unparsed, to Mirelet through its
/// import URL.
struct OpenCurlIntent {
    std::optional<std::string> command;  ///< set by the host; asked for when missing
    bool sendNow = false;                ///< "Send immediately"

    OpenCurlIntent() = default;
    /// The action with its values set, as the result card's button makes it.
    OpenCurlIntent(std::string commandText, bool sendImmediately)
        : command(std::move(commandText)), sendNow(sendImmediately) {}

    static const ActionDeclaration& declaration() {
        return sablewick::declaration(ActionKind::openCurl);
    }

    /// Asks the desktop to open the import URL of `command` (empty when missing) and
    /// `sendNow` in the application registered for the "mirelet" scheme (GIO: the
    /// default handler of x-scheme-handler/mirelet; the URL goes to it as one
    /// argument, never through a shell). The request runs on the thread that owns
    /// the default GLib main context: directly when the caller may take that
    /// context (the command line's main thread), else through that context's loop,
    /// waiting for it. Fails with `couldNotOpen` when the desktop does not open it
    /// (no handler, or the handler cannot be started).
    std::expected<void, ActionError> perform() const;
};

/// "mirelet://import?curl=" and the command's UTF-8 bytes percent-encoded with
/// `percentEncodeQueryValue`, then "&send=1" when `sendNow`. Every command gives a
/// valid URL with this encoding.
std::string makeImportURL(std::string_view command, bool sendNow);

}  // namespace sablewick
