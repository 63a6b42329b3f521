// Fonts.cpp: font lookups, done once per process; QFont values are cheap copies.
#include "Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

namespace sablewick {
namespace {

constexpr auto plexFamily = "IBM Plex Mono";

/// The fixed-pitch base to size and weigh: Plex when the font database has it,
/// else the platform's fixed font when it measures monospaced, else the first
/// fallback that does. Looked up once.
const QFont& monospacedBase() {
    static const QFont base = [] {
        if (QFontDatabase::families().contains(QString::fromLatin1(plexFamily))) {
            QFont plex(QString::fromLatin1(plexFamily));
            plex.setStyleHint(QFont::Monospace);
            return plex;
        }
        return monospacedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }();
    return base;
}

/// A size in the card's unit as QFont's whole pixels (12.5 gives 13).
int pixels(double size) {
    return static_cast<int>(std::lround(size));
}

bool isBoldFace(QFont::Weight weight) {
    return weight >= QFont::DemiBold;
}

}  // namespace

bool isMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiii"));
    const qreal wide = metrics.horizontalAdvance(QStringLiteral("MMMM"));
    return narrow > 0 && std::abs(narrow - wide) < 0.01;
}

QFont monospacedFont(const QFont& preferred) {
    if (isMonospaced(preferred))
        return preferred;
    // Fontconfig's "monospace" alias, then faces found on most systems, then any
    // installed family that measures monospaced.
    QStringList families{QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono"),
                         QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono")};
    families << QFontDatabase::families();
    for (const QString& family : families) {
        QFont candidate(family);
        candidate.setStyleHint(QFont::Monospace);
        if (isMonospaced(candidate))
            return candidate;
    }
    return preferred;  // nothing monospaced is installed: the columns can't line up
}

const QFont& editorFont() {
    static const QFont font = codeFont(12.5, QFont::Normal);
    return font;
}

QFont codeFont(double size, QFont::Weight weight) {
    QFont font = monospacedBase();
    font.setPixelSize(pixels(size));
    // Only two faces exist: anything from semibold up is drawn bold.
    font.setWeight(isBoldFace(weight) ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    return font;
}

QFont codeFont(const FontSpec& request) {
    return codeFont(request.size,
                    request.face == FontSpec::Face::bold ? QFont::Bold : QFont::Normal);
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels(size));
    font.setWeight(weight);
    return font;
}

}  // namespace sablewick
