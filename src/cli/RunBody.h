// RunBody.h: what `run` prints of a response beside its card: the route it took, and
// the whole body (--body).
#pragma once

#include "actions/CurlIntents.h"
#include "card/TerminalCard.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick::cli {

/// The Content-Type of a response, from its fields as they came.
std::optional<std::string_view> contentTypeIn(
    const std::vector<std::pair<std::string, std::string>>& fields);

/// A kept `body` as text: decoded from the charset its fields name, without its byte
/// order mark; none when it is binary.
std::optional<std::string> bodyAsText(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body);

/// `run --body` in text mode: to a terminal the text, re-indented and coloured when it
/// is JSON (a binary body is named, not printed); elsewhere the bytes as they came.
void printBody(const RunResultSnippet& snippet, const RunCurlIntent::Details& details,
               const TerminalCardOptions& options);

}  // namespace sablewick::cli
