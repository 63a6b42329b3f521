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

/// `run --body` in text mode: to a terminal the text, re-indented and coloured when it
/// is JSON (a binary body is named, not printed); elsewhere the bytes as they came.
void printBody(const RunResultSnippet& snippet, const RunCurlIntent::Details& details,
               const TerminalCardOptions& options);

}  // namespace sablewick::cli
