// FontsTest.cpp: the code fonts' sizes, faces and fixed pitch.
#include "Fonts.h"
#include <QFontInfo>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sablewick
