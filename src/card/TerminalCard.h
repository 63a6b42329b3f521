// TerminalCard.h: the result card as terminal text, the output of `sablewick run`.
#pragma once

#include "actions/RunResultSummary.h"
#include "presentation/Colors.h"
#include "presentation/TerminalStyle.h"

#include <string>

namespace sablewick {

/// How to draw a card for one terminal.
struct TerminalCardOptions {
    ColorMode colorMode = ColorMode::none;
    Appearance appearance =
        Appearance::dark;     ///< resolves named colours; picks the assumed background
    int columns = 80;         ///< terminal width in cells
    bool hyperlinks = false;  ///< the button is an OSC 8 link to the import URL
    /// Whether the preview box is drawn (not when the whole body follows the card).
    bool preview = true;
    /// The card's place among several ("1 of 2"), put first on the summary line;
    /// empty for a card of its own.
    std::string position;
    /// How the request went, when that isn't plain ("via proxy p:1 · HTTP/1.0"): a line
    /// under the address; empty for none.
    std::string route;
};

/// Options for a `--color` choice on the terminal described by `capabilities`.
TerminalCardOptions terminalCardOptions(ColorChoice choice,
                                        const TerminalCapabilities& capabilities);

/// The card for `snippet`, every line ending in "\n":
///   - the status pill "● 200 OK" in the status colour (with colour: bold, on the
///     status colour's 0.16 tint);
///   - the summary line, in the secondary colour, after the card's position
///     ("1 of 2 · ") when it has one;
///   - the request line: the method badge, a space, and the display URL in the
///     secondary colour, shortened in the middle with "…" to fit;
///   - the preview in a rounded box, lines wider than the box wrapped (never
///     cut), coloured by token when the snippet is JSON, followed inside the box
///     by "Showing the first lines" only when the snippet is truncated;
///   - the button, "↗ Open full response in Mirelet" for safe methods and
///     "↗ Open in Mirelet" otherwise, centred; with hyperlinks it links to the
///     import URL (with send=1 for safe methods) unless that URL would be longer
///     than 64 KiB; without colour it is bracketed.
/// A response with an empty body has "No body" in its box.
/// The card is as wide as its content, between 40 and 100 cells, and never
/// wider than the terminal (less a two-cell margin each side from 40 columns
/// up). Single-line texts that do not fit end in "…". Control characters from
/// the snippet (an escape sequence in a response body, say) are drawn as U+FFFD,
/// tabs as spaces to the next multiple of four; CR LF, CR and LF break preview
/// lines. Without colour and hyperlinks the output holds no escape sequence.
std::string renderTerminalCard(const RunResultSnippet& snippet, const TerminalCardOptions& options);

/// What goes before each card but the first of several: an empty line, then a rule in
/// the border colour that names the card's place, "─── 2 of 3 ───…", as wide as the
/// terminal allows up to 48 cells (indented like the cards).
std::string renderCardSeparator(const TerminalCardOptions& options);

}  // namespace sablewick
