// FontsTest.cpp: the code fonts' sizes, faces and fixed pitch.
#include "Fonts.h"
#include <QFontInfo>
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace sablewick {
namespace {

TEST(FontsTest, EditorFontIsRegularMonospacedAtTwelveAndAHalf) {
    const QFont& font = editorFont();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 12.5);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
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
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.5);
        EXPECT_EQ(font.family(), editorFont().family());
    }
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
