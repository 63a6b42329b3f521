// Palette.cpp: resolving named colours against the current desktop palette.
#include "Palette.h"

namespace sablewick {

Appearance appearanceOf(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    return window.lightnessF() < text.lightnessF() ? Appearance::dark : Appearance::light;
}

QColor qColor(const NamedColor& color, Appearance appearance) {
    return qColor(ColorRef{&color, 1.0}, appearance);
}

QColor qColor(const ColorRef& color, Appearance appearance) {
    const RGBA c = color.resolved(appearance);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

QColor qColor(const ColorRef& color, const QPalette& palette) {
    return qColor(color, appearanceOf(palette));
}

}  // namespace sablewick
