// TerminalText.h: measuring UTF-8 text in terminal cells, and shortening it to a
// number of cells.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sablewick {

/// The cells one scalar takes on its own: 2 for East Asian wide and fullwidth
/// characters and for characters with emoji presentation, 0 for combining marks,
/// format characters (zero-width space and joiners) and Hangul medial and final
/// jamo, 0 for control characters (callers show those as U+FFFD), else 1.
int scalarCells(char32_t c);

/// One user-perceived character as a terminal draws it.
struct TerminalCluster {
    std::size_t end = 0;    ///< byte offset just past the cluster
    std::size_t cells = 0;  ///< cells it takes
    char32_t first = 0;     ///< its first scalar
    std::size_t utf16 = 0;  ///< its length in UTF-16 code units
};

/// The cluster that starts at byte `pos` of `text` (which must be inside it): a
/// base scalar with the combining marks and variation selectors after it (and a
/// skin-tone modifier when the base takes one), emoji joined by U+200D, a pair
/// of regional indicators, or CR followed by LF. A text-style character followed
/// by U+FE0F takes 2 cells. A control character is a cluster of its own with 0
/// cells. An ill-formed byte decodes as U+FFFD (1 cell): callers must not copy
/// its bytes.
TerminalCluster nextTerminalCluster(std::string_view text, std::size_t pos);

/// Whether a scalar is a control character (C0, DEL or C1) that must not reach
/// the terminal as it is.
inline bool isTerminalControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

/// The cells `text` takes on one line, control characters counted as the one
/// cell of the U+FFFD that replaces them.
std::size_t terminalCells(std::string_view text);

/// `text` as UTF-16, each ill-formed byte as the U+FFFD that `nextTerminalCluster`
/// draws, so that token offsets over it line up with what the terminal shows. No ICU.
std::u16string terminalUTF16(std::string_view text);

/// `text` with every control character replaced by U+FFFD (a tab by a space),
/// so that it cannot move the cursor or start an escape sequence.
std::string terminalSafeText(std::string_view text);

/// `text` as Sablewick shows whatever it quotes from a command, a response or
/// libcurl, the way the card shows it: line feeds and tabs kept; every other control
/// character (C0, DEL, C1), every invisible format character
/// (`text::withVisibleFormatCharacters`: bidirectional controls, zero-width
/// characters...) and every ill-formed byte as U+FFFD, so that it can neither drive
/// the terminal nor reorder or hide what is shown. Printable ASCII stays as it is.
std::string printableText(std::string_view text);
/// Appends `printableText(text)` to `out`.
void appendPrintable(std::string& out, std::string_view text);

/// `text` (already terminal-safe) fitted into `maxCells`: unchanged when it
/// fits, else its first and last clusters around "…" (U+2026; "..." where the
/// output charset isn't UTF-8: `shorteningMark`), the start getting the larger half. Wide
/// characters are never split, so the result may be one cell short of `maxCells`. `maxCells` 0
/// gives "".
std::string middleTruncated(std::string_view text, std::size_t maxCells);

/// `text` (already terminal-safe) fitted into `maxCells`: unchanged when it
/// fits, else its leading clusters followed by `shorteningMark()`. `maxCells` 0 gives "".
std::string tailTruncated(std::string_view text, std::size_t maxCells);

}  // namespace sablewick
