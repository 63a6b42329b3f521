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

}  // namespace sablewick::cli
