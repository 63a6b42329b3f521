// FontsTest.cpp: the code fonts' sizes, faces and fixed pitch.
#include "Fonts.h"
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

namespace sablewick {
namespace {

/// Whether every glyph of `font` advances the pen by the same width, the way
/// columns of code line up. Measured, since some monospaced fonts do not declare
/// their spacing and the font database then reports them as proportional.
::testing::AssertionResult monospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(QStringLiteral("0"));
    if (advance <= 0)
        return ::testing::AssertionFailure() << "\"0\" has no advance";
    // Narrow, wide and punctuation glyphs, which a proportional font sets apart.
    for (const QChar glyph : QStringLiteral("ilWmM., |_@{\"")) {
        const double width = metrics.horizontalAdvance(QString(glyph));
        if (std::abs(width - advance) > 0.01)
            return ::testing::AssertionFailure()
                   << '"' << QString(glyph).toStdString() << "\" advances " << width << ", \"0\" "
                   << advance;
    }
    // A run of mixed glyphs is as wide as its length in columns.
    const QString line = QStringLiteral("{\"iW\": [0.5, \"mil\"], \"_\": null}");
    const double width = metrics.horizontalAdvance(line);
    if (std::abs(width - line.size() * advance) > 0.01)
        return ::testing::AssertionFailure() << line.size() << " glyphs advance " << width
                                             << ", not " << line.size() << " times " << advance;
    return ::testing::AssertionSuccess();
}

TEST(FontsTest, EditorFontIsRegularMonospacedAtThirteenPixels) {
    const QFont& font = editorFont();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(monospaced(font));
    EXPECT_EQ(&editorFont(), &font);  // made once
}

TEST(FontsTest, SemiboldAndHeavierTakeTheBoldFace) {
    struct Case {
        QFont::Weight weight;
        QFont::Weight face;
    };
    const Case cases[] = {
        {QFont::Thin, QFont::Normal},    {QFont::Light, QFont::Normal},
        {QFont::Normal, QFont::Normal},  {QFont::Medium, QFont::Normal},
        {QFont::DemiBold, QFont::Bold},  {QFont::Bold, QFont::Bold},
        {QFont::ExtraBold, QFont::Bold}, {QFont::Black, QFont::Bold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.weight));
        const QFont font = codeFont(9.5, c.weight);
        EXPECT_EQ(font.weight(), c.face);
        EXPECT_EQ(font.pixelSize(), 10);
        EXPECT_EQ(font.family(), editorFont().family());
    }
}

// A desktop whose "fixed" font is a proportional one (DejaVu Sans, from
// fonts-dejavu-core) still gets a monospaced face, found by measuring.
TEST(FontsTest, AProportionalFixedFontIsReplacedByAMonospacedOne) {
    const QFont proportional(QStringLiteral("DejaVu Sans"));
    ASSERT_EQ(QFontInfo(proportional).family(), "DejaVu Sans");
    EXPECT_FALSE(isMonospaced(proportional));
    const QFont replaced = monospacedFont(proportional);
    EXPECT_TRUE(monospaced(replaced));
    const QFont mono(QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(monospacedFont(mono), mono);
}

TEST(FontsTest, FirstUsesFromManyThreadsShareOneFont) {
    // The fonts are built once, by whichever thread asks first.
    constexpr int threads = 8;
    std::latch start(threads);
    std::vector<const QFont*> editors(threads);
    std::vector<QString> families(threads);
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&, i] {
                start.arrive_and_wait();
                editors[i] = &editorFont();
                families[i] = codeFont(9.5, QFont::Bold).family();
            });
        }
    }
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(editors[i], editors[0]);
        EXPECT_EQ(families[i], editorFont().family());
    }
}

}  // namespace
}  // namespace sablewick
