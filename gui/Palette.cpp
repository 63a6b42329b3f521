// Palette.cpp: resolving named colours against the current desktop palette.
#include "Palette.h"

#include <cmath>

namespace sablewick {

// Resolves named colours by the palette's light or dark appearance, and shifts text colours until
// they stand out from their background. The qColor overloads all end in the one taking a ColorRef
// and an Appearance. readableColor flattens the wanted colour with composited, then tests
// candidates with contrastRatio. Equal window and text lightness counts as light.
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

namespace {

// Undoes the sRGB curve, because the luminance weights apply to linear light: 0.5 becomes about
// 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    const auto mix = [amount](double a, double b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

}  // namespace

// The lighter colour goes on top, so argument order doesn't matter; black and white give 1.05 /
// 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Alpha serves only as the mixing amount: black at 0.14 over white gives 0.86 in each channel.
QColor composited(const QColor& under, const QColor& over) {
    QColor opaque = over;
    opaque.setAlphaF(1);
    return mixed(under, opaque, over.alphaF());
}

QColor readableColor(const QColor& wanted, const QColor& background, double minimum) {
    const QColor start = composited(background, wanted);
    if (contrastRatio(start, background) >= minimum)
        return start;
    // Towards black on a light background, towards white on a dark one; the
    // smallest step of a bisection that reaches the ratio.
    const QColor end = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // Either end can reach 4.5: at luminance 0.18 black gives 0.23 / 0.05 = 4.6 and white 1.05 /
    // 0.23, about 4.57. For a minimum out of reach, high stays 1 and the result is pure black or
    // white.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 16; ++i) {
        const double middle = (low + high) / 2;
        if (contrastRatio(mixed(start, end, middle), background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    return mixed(start, end, high);
}

}  // namespace sablewick
