// Fonts.h: the desktop card's and editor's fonts, IBM Plex Mono when installed.
#pragma once

#include "presentation/StyledText.h"

#include <QFont>

namespace sablewick {

// Every size here is in the card's one unit, the logical pixel, as its paddings,
// spacings and radii are: fonts are set with setPixelSize, whole pixels (QFont
// takes no fractions of one), so text keeps its proportion to the geometry at any
// screen resolution.

/// The code editor's font: IBM Plex Mono Regular at 12.5 (13 px) when installed,
/// else the system's monospaced font, regular weight. Needs a running
/// QGuiApplication; built once on first use.
const QFont& editorFont();

/// A code font at `size` pixels. Semibold and heavier weights (QFont::DemiBold
/// and up) take the bold face, every lighter weight the regular face; the face is
/// IBM Plex Mono when installed, else `monospacedFont` of the system fixed font.
QFont codeFont(double size, QFont::Weight weight);

/// Whether `font` sets "iiii" as wide as "MMMM", as columns of code need. Measured:
/// a desktop's "fixed" font may be proportional, and a monospaced face may not be
/// flagged fixed-pitch in fontconfig.
bool isMonospaced(const QFont& font);

/// `preferred` when it measures monospaced, else the first that does of
/// fontconfig's "monospace", a few common monospaced families and then every
/// installed one; `preferred` again when none does.
QFont monospacedFont(const QFont& preferred);

/// The font a styled-text run asks for.
QFont codeFont(const FontSpec& request);

/// The proportional UI font at `size` pixels and `weight`.
QFont systemFont(double size, QFont::Weight weight);

}  // namespace sablewick
