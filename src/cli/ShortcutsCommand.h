// ShortcutsCommand.h: `sablewick shortcuts`: the ready-made shortcuts and their phrases.
#pragma once

#include "cli/Output.h"

namespace sablewick::cli {

/// Lists the shortcuts in `format`.
int runShortcuts(Format format);

}  // namespace sablewick::cli
