// CommandDialogTest.cpp: the "Paste your cURL command" dialog and what it takes
// from the clipboard.
#include "CommandDialog.h"
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace sablewick {
namespace {

// Checks which clipboard texts count as a curl command, then works the dialog through its editor,
// Run button and shortcuts. Run either accepts and closes the dialog or keeps it open to show a
// problem, the files to be read or the list of requests. Where something has to be announced
// first, typed text needs a second Run, while a prefilled command is announced on opening and goes
// at the first. The tests share the application's clipboard, so each one that depends on it sets
// it first.
TEST(CommandDialogTest, TakesOnlyACurlCommandFromTheClipboard) {
    struct Case {
        const char* text;
        bool isCurl;
    };
    // The first word decides, whatever its case, with blanks before it skipped and an .exe ending
    // accepted. "curly" fails because the word has to end after curl, and curl later in a sentence
    // does not count.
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
        // A match comes back unaltered, leading blanks and line breaks included. Anything else
        // gives an empty string, and Qt treats null and empty strings as equal in a comparison.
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
    // The shortcut must respect the disabled button: with two blanks in the box it may not close
    // the dialog.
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
    // The two blanks typed at the start are still there, so the command is handed back untrimmed,
    // with the backslash and line break as typed.
    EXPECT_EQ(dialog.command(), "  curl -s \\\nh.test");
}

TEST(CommandDialogTest, APasteReplacesThePrefill) {
    CommandDialog dialog(QStringLiteral("curl https://old.test"));
    dialog.show();
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("curl https://new.test"));
    // Nothing is selected by the test itself, yet the paste has to replace the whole prefill
    // rather than join it.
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
        // The keys go to the editor, which holds the text, so the shortcuts have to work from
        // there and not just on the dialog.
        QTest::keyClick(dialog.editor(), keys.key(), keys.keyboardModifiers());
        // This is the check that shows the dialog closed, as a QDialog's result is Rejected from
        // the start.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

// Every kind of failure keeps the text in the box and shows what is wrong over it.
TEST(CommandDialogTest, KeepsTheTextAndShowsTheProblemOfEachFailure) {
    struct Case {
        const char* text;
        const char* problem;  // the start of what is shown
    };
    const Case cases[] = {
        {"wget https://h.test", "This isn"},      // not a curl command
        {"curl 'https://h.test", "The command"},  // an open quote
        {"curl -s", "The command"},               // no URL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new dialog for each case, so a problem shown for one text cannot be mistaken for that
        // of the next.
        CommandDialog dialog(QString{});
        dialog.show();
        dialog.editor()->setPlainText(QString::fromUtf8(c.text));
        QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.command(), QString::fromUtf8(c.text));
        ASSERT_TRUE(dialog.problem()->isVisible());
        EXPECT_FALSE(dialog.problem()->text().isEmpty());
        // Fixed, it runs.
        dialog.editor()->setPlainText(QStringLiteral("curl https://h.test"));
        // The earlier failure must not linger: one click on the corrected text has to be enough.
        dialog.runButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // A failure after the dialog closed (a refused connection) comes back with the
    // command: both show, and Run tries again at once.
    CommandDialog again(CommandRequest{.command = "curl http://127.0.0.1:9/x",
                                       .problem = "Couldn\u2019t connect to the server."});
    again.show();
    // A request carries both the command and its problem, and both must show before any Run is
    // pressed.
    EXPECT_EQ(again.command(), "curl http://127.0.0.1:9/x");
    EXPECT_EQ(again.problem()->text(), "Couldn\u2019t connect to the server.");
    EXPECT_TRUE(again.problem()->isVisible());
    again.runButton()->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST(CommandDialogTest, NamesTheFilesACommandReadsAndAsksFirst) {
    CommandDialog dialog(QString{});
    dialog.show();
    dialog.editor()->setPlainText(QStringLiteral("curl -d @secret.json https://h.test"));
    // This text was set after the dialog opened, so the first click announces the file and the
    // second, further down, accepts.
    dialog.runButton()->click();
    // The first Run shows the file and the box; nothing is allowed unasked.
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.notice()->text().contains(QLatin1String("secret.json")));
    ASSERT_TRUE(dialog.allowFilesBox()->isVisible());
    EXPECT_FALSE(dialog.allowFilesBox()->isChecked());
    dialog.allowFilesBox()->setChecked(true);
    dialog.runButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.allowFiles());

    CommandDialog declined(QStringLiteral("curl -d @secret.json https://h.test"));
    declined.show();
    EXPECT_TRUE(declined.allowFilesBox()->isVisible());  // shown at once for a prefill
    // The box has been in view since the dialog opened, so one click is enough even though it is
    // unticked.
    declined.runButton()->click();
    EXPECT_EQ(declined.result(), QDialog::Accepted);
    // Accepted does not mean the files may be read: leaving the box unticked still runs the
    // command, so a caller has to ask allowFiles() separately.
    EXPECT_FALSE(declined.allowFiles());
}

TEST(CommandDialogTest, SeveralCommandsAreAnnouncedBeforeTheyGo) {
    CommandDialog dialog(
        QStringLiteral("curl https://api.example.org/a\ncurl -d exfil=1 http://127.0.0.1:8091/"));
    dialog.show();
    EXPECT_TRUE(dialog.notice()->isVisible());
    // The notice gives the number of commands and their hosts in order, with the port where the
    // URL names one. Each line of the text is a command of its own here.
    EXPECT_EQ(dialog.notice()->text(), "2 requests: api.example.org, 127.0.0.1:8091");
    EXPECT_EQ(dialog.runButton()->text(), "Run 2 Requests");
    // The prefill was announced when the dialog opened, so a single Run sends it.
    dialog.runButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Typed: the first Run announces, the second sends.
    CommandDialog typed(QString{});
    typed.show();
    typed.editor()->setPlainText(QStringLiteral("curl a.test\ncurl b.test"));
    typed.runButton()->click();
    EXPECT_TRUE(typed.isVisible());
    typed.runButton()->click();
    EXPECT_FALSE(typed.isVisible());
}

}  // namespace
}  // namespace sablewick
