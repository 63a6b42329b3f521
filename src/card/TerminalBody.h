// TerminalBody.h: what `run --body` and `run --include` print after the card: the
// response's status line and header fields, and its whole body.
#pragma once

#include "card/TerminalCard.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {

/// "HTTP/1.1 200 OK" and one "Name: value" line per field, in the order they came,
/// each line ending in "\n". Names are bold with colour; control characters from
/// the server are drawn as U+FFFD.
std::string renderResponseHead(std::string_view httpVersion, std::int64_t statusCode,
                               const std::vector<std::pair<std::string, std::string>>& fields,
                               const TerminalCardOptions& options);

/// A whole body (UTF-8 text) for a terminal: when `isJSON`, its tokens coloured as
/// the card colours them (up to a few megabytes; a larger one is left plain); every
/// control character but the line
/// feed and the tab drawn as U+FFFD, so that no escape sequence of the server's
/// reaches the terminal. Ends in "\n".
std::string renderTerminalBody(std::string_view body, bool isJSON,
                               const TerminalCardOptions& options);

}  // namespace sablewick
