// CodeEditorTest.cpp: typing, binding and restyling behaviour of the code editor.
#include "CodeEditor.h"
#include "Palette.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace sablewick {
namespace {

// Drives a shown editor with simulated keys, binding writes and setter calls, then reads back the
// colour at a text position, the running count of restyles and the text held by the binding. Each
// test builds its own EditorFixture, so no document, undo history or count carries over. Edits are
// expected to travel both ways between view and binding. With highlighting on, changed text brings
// a restyle, while setting the same value again brings none.
QColor light(const NamedColor& color) {
    return qColor(color, Appearance::light);
}

/// The editor under test, laid out and shown on the offscreen screen.
struct EditorFixture {
    explicit EditorFixture(QString text, bool highlight)
        : binding(std::move(text)), editor(CodeEditorValue{&binding, highlight}) {
        editor.resize(400, 300);
        editor.show();
        // Activation arrives through the event loop, so the constructor waits for it before asking
        // for the focus.
        editor.activateWindow();
        (void)QTest::qWaitForWindowActive(&editor);
        editor.textView()->setFocus();
    }
    QColor colorAt(int position) const { return foregroundAt(editor.textView(), position); }
    // The count runs from construction onwards, so tests take it before an action and compare the
    // difference.
    int restyles() const { return editor.coordinator().restyleCount; }

    // Declared before the editor because the editor is built with this object's address. Members
    // are built in this order and destroyed in reverse, so the binding outlives the editor.
    TextBinding binding;
    CodeEditor editor;
};

TEST(CodeEditorTest, TypingRecoloursAfterEveryKey) {
    EditorFixture f("", true);
    // The expected colours below are resolved for the light appearance, so a dark default palette
    // would make every comparison meaningless.
    ASSERT_EQ(appearanceOf(f.editor.palette()), Appearance::light);
    struct Step {
        const char* typed;  // what has been typed so far
        int position;
        const NamedColor* expected;
    };
    // Each key changes what the earlier characters are: a string becomes a key
    // once the colon arrives.
    const Step steps[] = {
        {"{", 0, &colors::text()},
        {"{\"", 1, &colors::text()},
        {"{\"a", 1, &colors::text()},
        {"{\"a\"", 1, &colors::green()},
        {"{\"a\"", 3, &colors::green()},
        {"{\"a\":", 1, &colors::blue()},
        {"{\"a\":", 4, &colors::text()},
        {"{\"a\": ", 3, &colors::blue()},
        {"{\"a\": -", 6, &colors::text()},
        {"{\"a\": -2", 6, &colors::orange()},
        {"{\"a\": -2", 7, &colors::orange()},
        {"{\"a\": -2,", 8, &colors::text()},
    };
    QString typed;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        const QString target = QString::fromUtf8(step.typed);
        // Two steps in a row may name the same text to check another position; the second one then
        // types nothing.
        if (target != typed) {
            const int before = f.restyles();
            // Sends just the part not typed yet, so each step's text has to extend the one before
            // it.
            QTest::keyClicks(f.editor.textView(), target.mid(typed.size()));
            // One restyle per key: going from {"a" to {"a": adds one character and one to the
            // count.
            EXPECT_EQ(f.restyles(), before + target.size() - typed.size());
            typed = target;
        }
        // Straight quotes stay straight, in the view and in the binding.
        EXPECT_EQ(f.binding.get(), typed);
        // Earlier characters are checked again after later keys. The minus at 6 is plain text
        // while it stands alone and turns orange once the 2 follows it.
        EXPECT_EQ(f.colorAt(step.position), light(*step.expected));
    }
}

TEST(CodeEditorTest, TypingWithColouringOffLeavesTextPlain) {
    EditorFixture f("", false);
    const int before = f.restyles();
    QTest::keyClicks(f.editor.textView(), "{\"on\": true} -- x");
    EXPECT_EQ(f.binding.get(), "{\"on\": true} -- x");
    EXPECT_EQ(f.restyles(), before);
    // Position 1 is the quote that opens the key and 7 is the t of true, which would be blue and
    // pink with highlighting on.
    for (int position : {1, 7}) EXPECT_EQ(f.colorAt(position), light(colors::text()));
}

TEST(CodeEditorTest, UndoStillUndoesTypingAfterRestyles) {
    EditorFixture f("[1]", true);
    // Typing goes in at the cursor, so it is moved behind the closing bracket first.
    QTextCursor end = f.editor.textView()->textCursor();
    end.movePosition(QTextCursor::End);
    f.editor.textView()->setTextCursor(end);
    QTest::keyClicks(f.editor.textView(), " null");
    EXPECT_EQ(f.binding.get(), "[1] null");
    EXPECT_EQ(f.colorAt(5), light(colors::pink()));
    // A single undo must take back all five typed characters. A restyle that entered the undo
    // history, or split the typing into separate steps, would leave part of " null" behind.
    QTest::keySequence(f.editor.textView(), QKeySequence::Undo);
    EXPECT_EQ(f.binding.get(), "[1]");
    EXPECT_EQ(f.colorAt(1), light(colors::orange()));
    EXPECT_EQ(f.editor.textView()->document()->blockCount(), 1);
}

TEST(CodeEditorTest, TogglingHighlightingRestylesOnce) {
    EditorFixture f("{\"k\": true}", true);
    EXPECT_EQ(f.colorAt(1), light(colors::blue()));
    EXPECT_EQ(f.colorAt(6), light(colors::pink()));

    int before = f.restyles();
    f.editor.setHighlightJSON(false);
    EXPECT_EQ(f.restyles(), before + 1);
    for (int position : {1, 6}) EXPECT_EQ(f.colorAt(position), light(colors::text()));

    before = f.restyles();
    // Setting the value the editor already has must cost no restyle.
    f.editor.setHighlightJSON(false);
    EXPECT_EQ(f.restyles(), before);

    f.editor.setHighlightJSON(true);
    EXPECT_EQ(f.restyles(), before + 1);
    EXPECT_EQ(f.colorAt(1), light(colors::blue()));
    EXPECT_EQ(f.colorAt(6), light(colors::pink()));
}

TEST(CodeEditorTest, SettingTheSameTextAgainDoesNotRestyle) {
    EditorFixture f("[true]", true);
    int before = f.restyles();
    f.binding.set("[true]");
    // Neither writing equal text to the binding nor handing the editor an equal value may count as
    // a change.
    f.editor.updateView({&f.binding, true});
    EXPECT_EQ(f.restyles(), before);

    // Here the binding is written without a call to updateView, so the new text has to reach the
    // view from the binding itself.
    f.binding.set("[false, 2]");
    EXPECT_EQ(f.restyles(), before + 1);
    EXPECT_EQ(f.editor.textView()->toPlainText(), "[false, 2]");
    EXPECT_EQ(f.colorAt(1), light(colors::pink()));
    EXPECT_EQ(f.colorAt(8), light(colors::orange()));
}

TEST(CodeEditorTest, ColoursOnlyTextsWithinTheLimit) {
    struct Case {
        const char* name;
        int length;
        bool coloured;
    };
    const Case cases[] = {
        {"at the limit", editorHighlightLimit, true},
        {"one past the limit", editorHighlightLimit + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key first, then lines of spaces up to the length.
        QString text = QStringLiteral("{\"k\": 1}");
        while (text.size() < c.length) text += (text.size() % 80 == 0) ? u'\n' : u' ';
        // The text starts at 8 characters and grows one at a time, with a newline wherever the
        // length is a multiple of 80, so it ends at exactly the wanted length.
        ASSERT_EQ(text.size(), c.length);
        EditorFixture f(text, true);
        EXPECT_EQ(f.colorAt(1), light(c.coloured ? colors::blue() : colors::text()));
    }
}

TEST(CodeEditorTest, NonBMPCharactersDoNotShiftColours) {
    EditorFixture f(QString::fromUtf8("{\"😀\": 1, \"b\":\n 2}"), true);
    // "😀" is two UTF-16 code units: the key spans 1...4, the number sits at 7.
    EXPECT_EQ(f.colorAt(4), light(colors::blue()));
    EXPECT_EQ(f.colorAt(7), light(colors::orange()));
    // The line break counts as a position too: it sits at 14, the space at 15 and the 2 at 16.
    EXPECT_EQ(f.colorAt(16), light(colors::orange()));
}

TEST(CodeEditorTest, DarkPaletteResolvesDarkColours) {
    EditorFixture f("[null]", true);
    QPalette dark = f.editor.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    // No text is edited after this, so the palette change alone has to recolour what is already
    // there.
    f.editor.setPalette(dark);
    EXPECT_EQ(f.colorAt(1), qColor(colors::pink(), Appearance::dark));
    EXPECT_EQ(f.editor.textView()->palette().color(QPalette::Text),
              qColor(colors::text(), Appearance::dark));
}

TEST(CodeEditorTest, CtrlFOpensTheFindBar) {
    EditorFixture f("alpha beta alpha", false);
    EXPECT_FALSE(f.editor.findBar()->isVisible());
    QTest::keySequence(f.editor.textView(), QKeySequence::Find);
    ASSERT_TRUE(f.editor.findBar()->isVisible());
    auto* field = f.editor.findBar()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // Typing in the field must not use up the first match, since the first Return is expected to
    // land on it.
    QTest::keyClicks(field, "alpha");
    // Return finds the next match and wraps around at the end.
    for (int expected : {5, 16, 5}) {
        QTest::keyClick(field, Qt::Key_Return);
        // The cursor stands at the end of the match: the words cover 0 to 5 and 11 to 16, and the
        // third Return wraps back to 5.
        EXPECT_EQ(f.editor.textView()->textCursor().position(), expected);
        EXPECT_EQ(f.editor.textView()->textCursor().selectedText(), "alpha");
    }
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(f.editor.findBar()->isVisible());
    // The keys typed in the find field must not have reached the document.
    EXPECT_EQ(f.binding.get(), "alpha beta alpha");
}

}  // namespace
}  // namespace sablewick
