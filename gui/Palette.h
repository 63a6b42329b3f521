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

/// The contrast ratio of two opaque colours by their relative luminance, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
/// `over` painted on the opaque `under` at `over`'s alpha.
QColor composited(const QColor& under, const QColor& over);

/// The contrast text needs on its background: 4.5:1, and 3:1 for bold text on a badge.
inline constexpr double textContrast = 4.5;
inline constexpr double badgeContrast = 3.0;

/// `wanted` painted on `background` (opaque), darkened on a light background or
/// lightened on a dark one, as little as it takes to reach `minimum` contrast.
/// Opaque; the hue stays.
QColor readableColor(const QColor& wanted, const QColor& background, double minimum = textContrast);

}  // namespace sablewick
