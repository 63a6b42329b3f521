// JSONScan.h: one pass over JSON text that tells whether it is valid and how many
// elements a top-level array holds, without building a document.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sablewick {

/// What one pass over a JSON text finds.
struct JSONScan {
    /// Exactly `isValidJSON(text)`: one value by the RFC 8259 grammar over UTF-8,
    /// JSON white space around it allowed, numbers of any size, any depth.
    bool isValid = false;
    /// The number of elements of the top-level value when it is an array and the
    /// text is valid; absent otherwise.
    std::optional<std::int64_t> arrayCount;

    friend bool operator==(const JSONScan&, const JSONScan&) = default;
};

/// Validates `text` and counts a top-level array in the same pass, reading the
/// text in place (no padding after it is needed) and allocating nothing of its
/// size: a SIMD index of where tokens start, a window at a time, walked through
/// the grammar (JSONScan.cpp).
JSONScan scanJSON(std::string_view text);

/// The same verdicts from the formatter's checking walk, which reads every byte
/// outside strings through its grammar states: how `scanJSON` worked before the
/// index, and the reference it is tested and fuzzed against.
JSONScan scanJSONByWalk(std::string_view text);

/// True when `text`, trimmed of white space and line breaks, starts with "{" or "["
/// and is valid JSON.
bool isJSONText(std::string_view text);

}  // namespace sablewick
