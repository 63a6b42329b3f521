// AppIcon.h: Sablewick's icon for its windows, the one the desktop entry names.
#pragma once

#include <QIcon>

namespace sablewick {

/// The application icon (desktop/sablewick.svg, built into the module), drawn at
/// any size. Needs a running QGuiApplication and Qt's SVG icon engine.
QIcon appIcon();

}  // namespace sablewick
