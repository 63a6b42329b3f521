// DesktopCard.h: `run --gui`, the command line's side of the hand-over to the
// desktop card module (card/CardHandover.h).
#pragma once

#include "actions/RunResultSummary.h"

#include <optional>
#include <string>

namespace sablewick::cli {

/// Loads the desktop card module (beside the executable in a build tree, in the
/// library directory once installed) and shows the card for `snippet` in a
/// window until it is closed. Returns an error message when the module or a
/// display is missing, or the module refuses the summary.
std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet);

/// Whether `showDesktopCard` could show a card now: the module loads and a display
/// can be used. Returns the message `showDesktopCard` would give otherwise. Called
/// before a request goes out, so that `run --gui` sends nothing it can't show.
std::optional<std::string> checkDesktopCard();

}  // namespace sablewick::cli
