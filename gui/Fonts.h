// Fonts.h: the desktop card's and editor's fonts, IBM Plex Mono when installed.
#pragma once

#include "presentation/StyledText.h"

#include <QFont>

namespace sablewick {

/// The code editor's font: IBM Plex Mono Regular at 12.5 pt when installed, else
/// the system fixed-pitch font at 12.5 pt, regular weight. Needs a running
/// QGuiApplication; built once on first use.
const QFont& editorFont();

/// A code font at `size` points. Semibold and heavier weights (QFont::DemiBold
/// and up) take the bold face, every lighter weight the regular face; the face is
/// IBM Plex Mono when installed, else the system fixed-pitch font.
QFont codeFont(double size, QFont::Weight weight);

/// The font a styled-text run asks for.
QFont codeFont(const FontSpec& request);

/// The proportional UI font at `size` points and `weight`.
QFont systemFont(double size, QFont::Weight weight);

}  // namespace sablewick
