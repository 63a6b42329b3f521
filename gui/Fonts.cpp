// Fonts.cpp: font lookups, done once per process; QFont values are cheap copies.
#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace sablewick {
namespace {

constexpr auto plexFamily = "IBM Plex Mono";

/// The fixed-pitch base to size and weigh: Plex when the font database has it,
/// else the platform's fixed font. Looked up once.
const QFont& monospacedBase() {
    static const QFont base = [] {
        if (QFontDatabase::families().contains(QString::fromLatin1(plexFamily))) {
            QFont plex(QString::fromLatin1(plexFamily));
            plex.setStyleHint(QFont::Monospace);
            return plex;
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }();
    return base;
}

bool isBoldFace(QFont::Weight weight) {
    return weight >= QFont::DemiBold;
}

}  // namespace

const QFont& editorFont() {
    static const QFont font = codeFont(12.5, QFont::Normal);
    return font;
}

QFont codeFont(double size, QFont::Weight weight) {
    QFont font = monospacedBase();
    font.setPointSizeF(size);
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
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

}  // namespace sablewick
