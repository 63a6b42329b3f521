// ErrorReport.h: an action's failure as the command line reports it.
#pragma once

#include "actions/CurlIntents.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace sablewick::cli {

/// The three texts of a failure: {"error": {"type", "case", "message"}} in JSON,
/// the message alone for people.
struct ErrorReport {
    /// "CurlParseError", "HTTPClientError", "TransportError", "CurlIntentError", or
    /// "InputError" when the command could not be had: standard input unreadable
    /// (unreadableInput), the clipboard empty (clipboardEmpty), the paste dialog
    /// cancelled (cancelled), no desktop to ask on (desktopUnavailable).
    std::string_view type;
    std::string caseName;  ///< the error's case name ("notCurl", "couldNotConnect"...)
    std::string message;   ///< the error's fixed description, shown to people as it is

    friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

ErrorReport reportOf(const ActionError& error);

/// {"error": {"type": ..., "case": ..., "message": ...}}
nlohmann::json errorJSON(const ErrorReport& report);

}  // namespace sablewick::cli
