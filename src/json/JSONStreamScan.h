// JSONStreamScan.h: the JSON checks of a response summary, made while the body
// arrives in pieces, in memory that does not grow with the body.
#pragma once

#include "json/JSONScan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace sablewick {

/// What a streaming scan finds in a whole body. "The trimmed body" is the body
/// without leading and trailing `text::isWhitespaceOrNewline` characters
/// (`text::trimWhitespaceAndNewlines`).
struct JSONStreamVerdict {
    /// The number of lines `prettyLineCount` counts up to.
    static constexpr int lineCountLimit = 15;

    /// The first byte of the trimmed body; absent when the trimmed body is empty.
    std::optional<char> firstCharacter;
    /// Exactly `scanJSON` of the trimmed body.
    JSONScan scan;
    /// Whether the whole body is well-formed UTF-8.
    bool isUTF8 = false;
    /// Whether `text::repairUTF8(body)`, trimmed, is valid JSON (`scanJSON`):
    /// ill-formed UTF-8 read as U+FFFD. The same as `scan.isValid` when `isUTF8`.
    bool isValidRepaired = false;
    /// Whether what was trimmed off both ends is JSON white space alone (space,
    /// tab, line feed, carriage return). Only meaningful when `isValidRepaired`.
    bool trimmedEndsAreJSONSpace = false;
    /// The number of lines of `prettyJSON(trimmed body, 2)` (of the repaired body
    /// when only it is valid), counted up to `lineCountLimit`; 0 when neither is
    /// valid JSON.
    int prettyLineCount = 0;

    friend bool operator==(const JSONStreamVerdict&, const JSONStreamVerdict&) = default;
};

/// Checks a body piece by piece, giving at the end what `scanJSON` and the UTF-8
/// and white-space tests around it give on the whole body (JSONStreamVerdict).
/// It keeps none of the body: only a partial 64-byte block, a few bytes of a
/// character split between pieces, and the stack of open containers (one byte
/// per level). A number of any length is checked as it goes by.
///
///     JSONStreamScan scan;
///     while (auto piece = nextPiece()) {        // pieces of any size, even empty
///         scan.feed(*piece);
///         if (auto c = scan.firstCharacter(); c && *c != '{' && *c != '[') {
///             scan.abandon();                    // not JSON: stop checking
///         }
///     }
///     const JSONStreamVerdict verdict = scan.finish();
///
/// Runs about as fast as `scanJSON` on the whole body when fed pieces of a few
/// KiB. Not thread-safe; one scan per body.
class JSONStreamScan {
  public:
    JSONStreamScan();
    ~JSONStreamScan();
    JSONStreamScan(const JSONStreamScan&) = delete;
    JSONStreamScan& operator=(const JSONStreamScan&) = delete;

    /// Checks the next `bytes` of the body. Does nothing after `abandon`.
    void feed(std::string_view bytes);

    /// The first byte of the trimmed body, as soon as the bytes fed so far decide
    /// it; absent before (and, for a body that is only white space, always).
    std::optional<char> firstCharacter() const;

    /// Says that no verdict is wanted: later calls to `feed` return at once, and
    /// `finish` gives only `firstCharacter`.
    void abandon();

    /// The verdict on the bytes fed, taken as the whole body. Call once, last.
    JSONStreamVerdict finish();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace sablewick
