// ResultCard.h: the result card's model, computed from a run summary; the
// terminal and desktop renderers both draw it.
#pragma once

#include "actions/RunResultSummary.h"

#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// The methods for which the card's button asks the host to send at once.
inline constexpr std::string_view safeMethods[] = {"GET", "HEAD", "OPTIONS"};

/// Whether `method`, upper-cased, is one of `safeMethods`.
bool isSafeMethod(std::string_view method);
/// Host, port, path and query of `url` (the port only when the URL names one its scheme
/// doesn't imply; path percent-decoded, "/" when empty; the query as written, after
/// "?"); `url` itself when it does not parse. Scheme, user and fragment are not shown.
/// A URL with a scheme is parsed with libcurl's URL parser (any scheme; an IPv6
/// host keeps its brackets). Text without a scheme, such as "h.test/x?q=1", is a
/// relative reference with no host: its path up to "?" or "#" and its query are shown
/// ("h.test/x?q=1"), or the text itself when it holds characters no URL may hold
/// (white space, controls, any of `"<>\^{|}` and the backquote) or a bad "%"
/// escape. A scheme without "//" ("mailto:a@b", "localhost:8080/x") does not
/// parse. The result may hold decoded control characters: renderers make it safe.
std::string displayURL(std::string_view url);
/// "JSON", "HTML", "XML", "Image", "Text", "Binary" for octet-stream, or the last
/// non-empty "/" part of the lower-cased type as a name: without an "x-", "vnd." or
/// "prs." prefix, in capitals when it has four letters or fewer ("PDF", "ZIP"), else
/// with a capital first letter; absent for an absent or part-less type.
std::optional<std::string> contentTypeLabel(const std::optional<std::string>& contentType);
/// time, size, the content-type label and "N item(s)", joined by "  ·  ".
std::string summaryLine(const RunResultSnippet& snippet);
/// "Open full response in Mirelet" for safe methods, else "Open in Mirelet".
std::string_view openButtonLabel(std::string_view method);

/// What the card's button asks of the open action.
struct OpenButtonAction {
    std::string command;   ///< the record's command, unchanged
    bool sendNow = false;  ///< the method is safe: the host sends the request at once
    friend bool operator==(const OpenButtonAction&, const OpenButtonAction&) = default;
};

/// The method of the command the button hands over: the command's own, whatever a
/// redirect made of it on the way to the final response (`finalMethod`).
/// The button's label and whether Mirelet sends at once follow it.
std::string_view handedOverMethod(const RunResultSnippet& snippet);

/// The line under the address after redirects: "↪ 2 redirects · ended at host/path",
/// with the method before the address when a redirect changed it; empty without one.
std::string redirectLine(const RunResultSnippet& snippet);

/// The open action the button performs for `snippet`.
OpenButtonAction openButtonAction(const RunResultSnippet& snippet);

}  // namespace sablewick
