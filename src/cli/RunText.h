// RunText.h: the pieces of `run`'s text output that aren't the card itself: where the
// card goes, the response head as curl writes it, what a card shows for a HEAD
// request, whether a body is re-indented, and the lines that close a run.
#pragma once

#include "actions/RunResultSummary.h"
#include "card/TerminalCard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick::cli {

/// What the terminal behind standard error can do, for a card drawn there (where it goes
/// when standard output carries the body): colour and width from stderr's terminal.
TerminalCapabilities standardErrorCapabilities();

/// The response's head as `curl -i` writes it to standard output: the status line, one
/// "Name: value" line per field as it came, and an empty line, each ended by CR LF.
std::string curlResponseHead(std::string_view httpVersion, std::int64_t statusCode,
                             const std::vector<std::pair<std::string, std::string>>& fields);

/// A response with no body (a HEAD request, say) shows its header fields where the
/// body's preview would be: `snippet` with its preview made of "Name: value" lines (as
/// many as a preview holds), or `snippet` as it is when it has a body or no fields.
RunResultSnippet withFieldsForEmptyBody(
    RunResultSnippet snippet, const std::vector<std::pair<std::string, std::string>>& fields);

/// Deeper JSON than this is printed as it came, not re-indented.
inline constexpr std::size_t deepestReindentedJSON = 64;

/// Why the JSON text `json` is printed as it came instead of re-indented (too deep, or
/// re-indenting would grow it past the bound the importer uses), or nothing when it
/// may be re-indented. Reads `json` once, keeping nothing.
std::optional<std::string> whyShownAsItCame(std::string_view json);

/// "Saved 3 KB to out.png"
std::string savedText(std::uint64_t bytes, std::string_view path);

/// What curl's --fail says of a status: "The requested URL returned error: 404".
std::string httpErrorText(std::int64_t statusCode);

}  // namespace sablewick::cli
