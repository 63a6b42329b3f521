// ActionErrors.h: every way an action can fail, and the one description of each
// (its type and case names, its message, the exit status) that the command line and
// the desktop windows show.
#pragma once

#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"
#include "http/HTTPClientError.h"
#include "http/TransportError.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace sablewick {

/// The open action's own error.
enum class CurlIntentError { couldNotOpen };

/// "Couldn't open Mirelet."
std::string_view message(CurlIntentError error);
/// The case name, as scripts see it ("couldNotOpen").
std::string_view caseName(CurlIntentError error);

/// The command could not be had: standard input unreadable, nothing pasted, the
/// paste cancelled, the clipboard without text, no desktop to ask on. The message
/// is made where the reason is known (it names the system's error).
struct CommandInputError {
    enum class Case {
        unreadableInput,
        nothingPasted,
        cancelled,
        clipboardEmpty,
        desktopUnavailable
    };
    Case kind = Case::unreadableInput;
    std::string message;

    friend bool operator==(const CommandInputError&, const CommandInputError&) = default;
};

/// A local file of the run could not be made or written (`run --output FILE`): never
/// the network's fault. The message names the file and the system's reason.
struct FileError {
    enum class Case { notCreated, notWritten };
    Case kind = Case::notCreated;
    std::string message;

    friend bool operator==(const FileError&, const FileError&) = default;
};

/// The desktop could not show what the run made (no module, no display), or a
/// window failed; known before anything is sent wherever it can be.
struct DesktopError {
    std::string message;

    friend bool operator==(const DesktopError&, const DesktopError&) = default;
};

/// A strict run sent nothing: the command holds several requests, or its import
/// gave warnings.
struct StrictRefusal {
    std::size_t requests = 1;  ///< how many requests the command holds
    std::size_t warnings = 0;  ///< how many warnings their import gave

    friend bool operator==(const StrictRefusal&, const StrictRefusal&) = default;
};

/// Any failure of an action: the importer's, the client's, the transport's, the open
/// action's own, or one of the command line's own edges (its input, its file, the
/// desktop, a strict refusal, a clean command a shell can't carry). `describe` gives each its
/// texts.
using ActionError =
    std::variant<CurlParseError, HTTPClientError, TransportError, CurlIntentError,
                 CommandInputError, FileError, DesktopError, StrictRefusal, CurlExportError>;

/// What a failure is called and says: {"error": {"type", "case", "message"}} for
/// scripts, the message alone for people, and the status the process exits with.
struct ErrorReport {
    /// "CurlParseError", "HTTPClientError", "TransportError", "CurlIntentError",
    /// "InputError" (the command could not be had), "FileError", "DesktopError",
    /// "StrictImport" or "CurlExportError".
    std::string_view type;
    std::string caseName;  ///< the error's case name ("notCurl", "couldNotConnect"...)
    std::string message;   ///< the error's fixed description, shown to people as it is
    int exitStatus = 1;    ///< every failed action exits with 1

    friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

/// The one description of `error`.
ErrorReport reportOf(const ActionError& error);

}  // namespace sablewick
