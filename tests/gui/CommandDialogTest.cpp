// CommandDialogTest.cpp: the "Paste your cURL command" dialog and what it takes
// from the clipboard.
#include "CommandDialog.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace sablewick {
namespace {

TEST(CommandDialogTest, TakesOnlyACurlCommandFromTheClipboard) {
    struct Case {
        const char* text;
        bool isCurl;
    };
    const Case cases[] = {
        {"curl https://h.test", true},     {"  \n\tcurl -s \\\n  https://h.test", true},
        {"CURL.EXE -X POST h.test", true}, {"curl", true},
        {"curly https://h.test", false},   {"wget https://h.test", false},
        {"my password is curl", false},    {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(looksLikeCurlCommand(QString::fromUtf8(c.text)), c.isCurl);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(clipboardCommand(), c.isCurl ? QString::fromUtf8(c.text) : QString());
    }
}

TEST(CommandDialogTest, RunNeedsMoreThanBlanksAndCtrlReturnPressesIt) {
    CommandDialog dialog(QString{});
    dialog.show();
    ASSERT_NE(dialog.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Paste your cURL command");
    EXPECT_FALSE(dialog.runButton()->isEnabled());
    QTest::keyClicks(dialog.editor(), "  ");
    EXPECT_FALSE(dialog.runButton()->isEnabled());
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible());  // nothing to run yet

    // Return starts a new line, as in a pasted multi-line command.
    QTest::keyClicks(dialog.editor(), "curl -s \\");
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    QTest::keyClicks(dialog.editor(), "h.test");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.command(), "  curl -s \\\nh.test");
}

TEST(CommandDialogTest, APasteReplacesThePrefill) {
    CommandDialog dialog(QStringLiteral("curl https://old.test"));
    dialog.show();
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("curl https://new.test"));
    dialog.editor()->paste();
    EXPECT_EQ(dialog.command(), "curl https://new.test");
}

TEST(CommandDialogTest, EscapeCtrlWAndCtrlQCancel) {
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Q)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        CommandDialog dialog(QStringLiteral("curl h.test"));
        dialog.show();
        QTest::keyClick(dialog.editor(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

}  // namespace
}  // namespace sablewick
