// ErrorWindow.h: failures shown in a window as well as on stderr, for runs started
// from the desktop, where nobody reads stderr.
#pragma once

#include <functional>

namespace sablewick::cli {

/// Runs `action` (a subcommand, returning its exit status). When `inWindow`, what
/// it writes to std::cerr is also kept, and shown in the desktop's error window
/// when the status is 1 (a failed action); stderr gets it as always.
int runShowingFailures(bool inWindow, const std::function<int()>& action);

/// Keeps the running subcommand's failure out of the window: a dialog the user
/// cancelled is no failure to show them.
void dismissKeptErrors();

}  // namespace sablewick::cli
