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
/// Host and path of `url` (path percent-decoded, "/" when empty); `url` itself
/// when it does not parse. Scheme, port, user, query and fragment are not shown.
std::string displayURL(std::string_view url);
/// "JSON", "HTML", "XML", "Image", "Text", or the last non-empty "/" part of the
/// lower-cased type; absent for an absent or part-less type.
std::optional<std::string> contentTypeLabel(const std::optional<std::string>& contentType);
/// time, size, the content-type label and "N item(s)", joined by "  ·  ".
std::string summaryLine(const RunResultSnippet& snippet);
/// "Open full response in Mirelet" for safe methods, else "Open in Mirelet".
std::string_view openButtonLabel(std::string_view method);

}  // namespace sablewick
