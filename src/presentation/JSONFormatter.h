// JSONFormatter.h: re-indenting valid JSON text without re-serialising it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// Re-indents `text` when it is valid JSON (RFC 8259, a scalar allowed at top
/// level), after trimming white space and line breaks at both ends. Numbers,
/// escapes, key order and duplicate keys come out exactly as written; only white
/// space outside strings changes. Empty containers stay on one line ("[]", "{}").
/// The output has no trailing line feed. No result for empty or invalid text.
std::optional<std::string> prettyJSON(std::string_view text, int indentWidth);

}  // namespace sablewick
