// JSONColoring.h: the one place where the desktop views ask for JSON token colours.
#pragma once

#include "presentation/StyledText.h"

#include <QString>

namespace sablewick {

/// Editor flavour: runs over the UTF-16 code units of `text`, each with the
/// editor font and a colour (the text colour, or a token colour).
StyledText editorColoring(const QString& text);

/// Preview flavour: colour-only runs over `text` (primary at 0.85 and token colours).
StyledText previewColoring(const QString& text);

/// `text` in one run of the primary label colour at full opacity: how a preview
/// that is not JSON is drawn.
StyledText plainPreview(const QString& text);

}  // namespace sablewick
