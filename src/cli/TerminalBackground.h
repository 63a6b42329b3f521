// TerminalBackground.h: asking the terminal for its background colour, so that a
// light terminal that doesn't set COLORFGBG gets the light card.
#pragma once

#include "presentation/TerminalStyle.h"

#include <chrono>

namespace sablewick::cli {

/// The terminal card's capabilities for this process (`terminalCapabilities()`),
/// with the background the terminal reports when COLORFGBG is not set and both
/// standard input and standard output are a terminal: the OSC 11 query goes to
/// standard output and the reply is read from standard input for at most 100 ms,
/// with the terminal's mode restored afterwards. A terminal that doesn't answer,
/// or answers something that doesn't parse, leaves the usual dark default. Nothing
/// is asked when `choice` gives no colour anyway. `wait` replaces the 100 ms (tests on
/// a loaded machine give a terminal more time).
TerminalCapabilities terminalCapabilitiesAskingBackground(
    ColorChoice choice, std::chrono::milliseconds wait = std::chrono::milliseconds(100));

}  // namespace sablewick::cli
