// Palette.h: named adaptive colours resolved to QColor for the desktop's palette.
#pragma once

#include "presentation/Colors.h"

#include <QColor>
#include <QPalette>

namespace sablewick {

/// Dark when the palette's window background is darker than its window text,
/// so the desktop's light or dark theme decides.
Appearance appearanceOf(const QPalette& palette);

/// The colour's value for `appearance`.
QColor qColor(const NamedColor& color, Appearance appearance);
/// The colour's value for `appearance`, its alpha multiplied by the opacity.
QColor qColor(const ColorRef& color, Appearance appearance);
/// Shorthand: resolved for `palette`'s appearance, as a view does when it draws.
QColor qColor(const ColorRef& color, const QPalette& palette);

}  // namespace sablewick
