// Colors.cpp: the palette values. Each colour is a function-local constant, built
// once on first use (thread-safe) and shared read-only.
#include "presentation/Colors.h"

namespace sablewick::colors {
namespace {
constexpr RGBA rgb(int r, int g, int b, double alpha = 1.0) {
    return RGBA{r / 255.0, g / 255.0, b / 255.0, alpha};
}
}  // namespace

#define SABLEWICK_NAMED_COLOR(function, label, lightValue, darkValue) \
    const NamedColor& function() {                                    \
        static const NamedColor color{label, lightValue, darkValue};  \
        return color;                                                 \
    }

SABLEWICK_NAMED_COLOR(text, "textColor", rgb(0, 0, 0), rgb(255, 255, 255))
SABLEWICK_NAMED_COLOR(primaryLabel, "labelColor", rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85))
SABLEWICK_NAMED_COLOR(secondaryLabel, "secondaryLabelColor", rgb(0, 0, 0, 0.50),
                      rgb(255, 255, 255, 0.55))
SABLEWICK_NAMED_COLOR(tertiaryLabel, "tertiaryLabelColor", rgb(0, 0, 0, 0.26),
                      rgb(255, 255, 255, 0.25))
SABLEWICK_NAMED_COLOR(orange, "systemOrange", rgb(255, 149, 0), rgb(255, 159, 10))
SABLEWICK_NAMED_COLOR(pink, "systemPink", rgb(255, 45, 85), rgb(255, 55, 95))
SABLEWICK_NAMED_COLOR(green, "systemGreen", rgb(40, 205, 65), rgb(50, 215, 75))
SABLEWICK_NAMED_COLOR(blue, "systemBlue", rgb(0, 122, 255), rgb(10, 132, 255))
SABLEWICK_NAMED_COLOR(teal, "systemTeal", rgb(48, 176, 199), rgb(64, 200, 224))
SABLEWICK_NAMED_COLOR(purple, "systemPurple", rgb(175, 82, 222), rgb(191, 90, 242))
SABLEWICK_NAMED_COLOR(red, "systemRed", rgb(255, 59, 48), rgb(255, 69, 58))
SABLEWICK_NAMED_COLOR(brandGreen, "brandGreen", (RGBA{0.18, 0.64, 0.27, 1.0}),
                      (RGBA{0.49, 0.87, 0.40, 1.0}))

#undef SABLEWICK_NAMED_COLOR

}  // namespace sablewick::colors
