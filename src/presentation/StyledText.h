// StyledText.h: text with attribute runs over UTF-16 code units, for both
// colouring flavours (editor: font and colour; preview: colour only).
#pragma once

#include "presentation/Colors.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sablewick {

/// A font request; the desktop layer maps it to a real face (IBM Plex Mono when
/// installed, else the system monospaced font).
struct FontSpec {
    enum class Face { regular, bold };
    double size = 12.5;
    Face face = Face::regular;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

/// Attributes over the half-open UTF-16 range [start, start + length).
struct StyleRun {
    std::size_t start = 0;
    std::size_t length = 0;
    ColorRef color;
    std::optional<FontSpec> font;  ///< absent in the preview flavour
    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

/// UTF-16 text plus runs. Runs are sorted, do not overlap and together cover
/// the whole text; neighbouring runs differ in their attributes.
struct StyledText {
    std::u16string text;
    std::vector<StyleRun> runs;
    friend bool operator==(const StyledText&, const StyledText&) = default;
};

}  // namespace sablewick
