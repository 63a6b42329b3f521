// Colors.h: named adaptive colours, each with a light and a dark value, resolved
// only when drawn.
#pragma once

#include <string_view>

namespace sablewick {

/// The appearance a colour is resolved for.
enum class Appearance { light, dark };

/// An sRGB colour with opacity, components in 0...1.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

/// A named colour with one value per appearance. Instances are built once and shared.
struct NamedColor {
    std::string_view name;
    RGBA light;
    RGBA dark;

    RGBA resolved(Appearance appearance) const {
        return appearance == Appearance::dark ? dark : light;
    }
};

/// A reference to a named colour with an optional opacity: what styled text and
/// views hold. Resolving multiplies the colour's own alpha by `opacity`.
struct ColorRef {
    const NamedColor* color = nullptr;
    double opacity = 1.0;

    RGBA resolved(Appearance appearance) const {
        RGBA c = color->resolved(appearance);
        c.alpha *= opacity;
        return c;
    }
    friend bool operator==(const ColorRef&, const ColorRef&) = default;
};

/// The desktop's standard palette, light and dark values as people know them.
namespace colors {
const NamedColor& text();            ///< the text colour of editable text
const NamedColor& primaryLabel();    ///< primary label (drawn text)
const NamedColor& secondaryLabel();  ///< secondary label
const NamedColor& tertiaryLabel();   ///< tertiary label
const NamedColor& orange();
const NamedColor& pink();
const NamedColor& green();
const NamedColor& blue();
const NamedColor& teal();
const NamedColor& purple();
const NamedColor& red();
/// The product's own green for 2xx statuses: sRGB (0.18, 0.64, 0.27) in light
/// appearance and (0.49, 0.87, 0.40) in dark.
const NamedColor& brandGreen();
}  // namespace colors

}  // namespace sablewick
