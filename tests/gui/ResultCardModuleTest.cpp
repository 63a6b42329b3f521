// ResultCardModuleTest.cpp: the module's C entry point, loaded with dlopen as the command line
// does.
#include "card/CardHandover.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>

namespace {

using sablewick::CardStatus;
using ShowResultCard = SablewickShowResultCard;

// Looks up one C entry point in the module and returns it as a Function pointer, or null if the
// module does not load or lacks the symbol. Callers assert on the result and print dlerror() for
// the reason. The symbol carries no type information, so Function has to match the entry point's
// real signature; a mismatch would compile and then misbehave when called.
template <typename Function = ShowResultCard>
Function loadEntryPoint(const char* symbol = sablewick::cardEntrySymbol) {
    // Opened on the first call and never closed, so the returned pointers stay valid. Each
    // Function type has its own static, but dlopen gives the same handle for a library that is
    // already loaded. RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a
    // call.
    static void* module = dlopen(SABLEWICK_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(dlsym(module, symbol));
}

/// Calls an entry point that hands back a malloc'd text: its status and the text.
template <typename Function>
std::pair<int, std::string> callForText(Function function) {
    // Starts as null, so an entry point that leaves it alone can be told from one that returns an
    // empty text.
    char* text = nullptr;
    const int status = function(&text);
    // The module allocates with malloc, so the text has to go back through free and not delete.
    // The returned string is copied before this owner releases it.
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return {status, text ? std::string(text) : std::string("(null)")};
}

// A complete summary that the card accepts. contentType and itemCount are null, which the format
// allows.
constexpr const char* validSnippet = R"({"command": "curl -X DELETE https://example.org/a",
    "method": "delete", "url": "https://example.org/a", "statusCode": 204,
    "statusText": "No Content", "time": "12 ms", "size": "0 bytes", "contentType": null,
    "itemCount": null, "preview": "", "isJSON": false, "truncated": false})";

TEST(ResultCardModuleTest, RejectsTextThatIsNotARunSummary) {
    const ShowResultCard show = loadEntryPoint();
    ASSERT_NE(show, nullptr) << dlerror();
    const char* cases[] = {
        nullptr,
        "not json",
        "[]",
        R"({"command": "curl x"})",
        // statusCode of the wrong type
        R"({"command": "c", "method": "GET", "url": "u", "statusCode": "200", "statusText": "OK",
            "time": "1 ms", "size": "1 byte", "contentType": null, "itemCount": null,
            "preview": "", "isJSON": false, "truncated": false})",
    };
    // No timer is set to close a window, so the input has to be refused before a card opens; an
    // open one would block the call.
    for (const char* text : cases) {
        SCOPED_TRACE(text ? text : "null");
        EXPECT_EQ(show(text), static_cast<int>(CardStatus::badInput));
    }
}

TEST(ResultCardModuleTest, ShowsTheCardModallyUntilClosed) {
    const ShowResultCard show = loadEntryPoint();
    ASSERT_NE(show, nullptr) << dlerror();
    QString buttonText;
    // Runs inside the card's modal loop: read what it shows, then close it.
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text().contains(QLatin1String("Mirelet")))
                buttonText = button->text();
        }
        // Closing the window ends the modal loop and lets show() return.
        window->close();
    });
    EXPECT_EQ(show(validSnippet), static_cast<int>(CardStatus::closed));
    // Also shows that the timer found the card, as the text would otherwise still be empty.
    EXPECT_EQ(buttonText, "Open in Mirelet");
}

TEST(ResultCardModuleTest, ReadsTheClipboardsText) {
    const auto read = loadEntryPoint<SablewickReadClipboard>(sablewick::clipboardSymbol);
    ASSERT_NE(read, nullptr) << dlerror();
    QGuiApplication::clipboard()->setText(QStringLiteral("curl -s https://h.test/\u00e9"));
    // The accented letter checks that the text crosses the C interface as UTF-8.
    EXPECT_EQ(callForText(read), std::pair(0, std::string("curl -s https://h.test/\u00e9")));
    for (const QString& blank : {QString(), QStringLiteral(" \n\t")}) {
        QGuiApplication::clipboard()->setText(blank);
        // Blank text counts as none: the status says so and the pointer stays null.
        EXPECT_EQ(callForText(read),
                  std::pair(static_cast<int>(CardStatus::noText), std::string("(null)")));
    }
}

// The dialog opens prefilled with a curl command from the clipboard; Run hands
// back what the box holds, Cancel nothing.
TEST(ResultCardModuleTest, AsksForTheCommandInThePasteDialog) {
    const auto ask = loadEntryPoint<SablewickAskForCommand>(sablewick::commandDialogSymbol);
    ASSERT_NE(ask, nullptr) << dlerror();
    struct Case {
        const char* name;
        const char* clipboard;
        bool run;
        std::pair<int, std::string> expected;
    };
    // In the second case the clipboard holds no command, so the box should open empty and the
    // handler types one. Had "hello" been prefilled, it would come back in place of "curl
    // typed.test".
    const Case cases[] = {
        {"prefilled and run", "curl https://h.test/a", true, {0, "curl https://h.test/a"}},
        {"not a command: left out", "hello", true, {0, "curl typed.test"}},
        {"cancelled",
         "curl https://h.test/a",
         false,
         {static_cast<int>(CardStatus::cancelled), "(null)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        QString title;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            auto* editor = dialog->findChild<QPlainTextEdit*>();
            // Fills the box only when it is empty, so a prefilled command comes back as the dialog
            // set it.
            if (editor && editor->toPlainText().isEmpty())
                editor->setPlainText(QStringLiteral("curl typed.test"));
            // Ends the dialog through QDialog's own slots rather than by clicking its buttons.
            c.run ? dialog->accept() : dialog->reject();
        });
        // When cancelled, the status alone carries the answer and no text is allocated, which
        // callForText turns into "(null)".
        EXPECT_EQ(callForText(ask), c.expected);
        EXPECT_EQ(title, QStringLiteral("Run cURL \u2014 Sablewick"));
    }
}

TEST(ResultCardModuleTest, ShowsAnErrorInAWindow) {
    const auto show = loadEntryPoint<SablewickShowError>(sablewick::errorWindowSymbol);
    ASSERT_NE(show, nullptr) << dlerror();
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        // Dismisses the box, which lets show() return.
        box->reject();
    });
    EXPECT_EQ(show("Couldn\u2019t connect to the server."), 0);
    // Compared after the call, so it also proves that the box really was a QMessageBox and the
    // handler ran.
    EXPECT_EQ(shown, QStringLiteral("Couldn\u2019t connect to the server."));
}

TEST(ResultCardModuleTest, EditsACommandAndHandsBackTheAnswer) {
    const auto edit = loadEntryPoint<SablewickEditCommand>(sablewick::editCommandSymbol);
    ASSERT_NE(edit, nullptr) << dlerror();
    QString problem;
    QString text;
    // Reads what the dialog was opened with before changing it, since the checks after the call
    // need the original text.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* editor = dialog->findChild<QPlainTextEdit*>();
        text = editor->toPlainText();
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // The dialog may hold several labels, so the problem is found by its accessible name
            // rather than by its position.
            if (label->accessibleName() == "Problem")
                problem = label->text();
        }
        editor->setPlainText(QStringLiteral("curl https://h.test/fixed"));
        dialog->accept();
    });
    char* reply = nullptr;
    const int status = edit(
        R"({"command": "curl https://h.test/x", "problem": "Couldn\u2019t connect."})", &reply);
    // Takes ownership before any check, so an assertion that leaves the test early still frees the
    // reply.
    const std::unique_ptr<char, decltype(&std::free)> owned(reply, &std::free);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "curl https://h.test/x");
    EXPECT_EQ(problem, QStringLiteral("Couldn\u2019t connect."));
    ASSERT_NE(reply, nullptr);
    // The reply is JSON, read back with the parser for command requests rather than compared as
    // text, so the order of its keys does not matter.
    const auto answer = sablewick::commandRequestFromJSON(reply);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->command, "curl https://h.test/fixed");
    // The handler ticked no box, so the answer must not claim permission to read files.
    EXPECT_FALSE(answer->allowFiles);
}

TEST(ResultCardModuleTest, TheErrorWindowNamesTheAddressAndOffersEdit) {
    const auto show = loadEntryPoint<SablewickShowFailure>(sablewick::failureWindowSymbol);
    ASSERT_NE(show, nullptr) << dlerror();
    // Runs the window once for each answer, as one click closes it.
    for (const bool chooseEdit : {true, false}) {
        QString informative;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                // With chooseEdit true this matches the Edit button; with it false, the first
                // button that is not Edit.
                if ((button->text() == "Edit") == chooseEdit) {
                    button->click();
                    // Leaves at once, so a second matching button is not clicked on a box that is
                    // already closing.
                    return;
                }
            }
        });
        // The status tells the caller which way the window ended: edit for the Edit button and
        // closed for the other.
        EXPECT_EQ(show("Couldn\u2019t connect to the server.", "http://127.0.0.1:9/x"),
                  static_cast<int>(chooseEdit ? CardStatus::edit : CardStatus::closed));
        EXPECT_TRUE(informative.contains(QLatin1String("http://127.0.0.1:9/x")));
    }
}

// With no application for mirelet: links (an empty XDG data folder), the card says
// so and offers the command; the real desktop opener is asked.
TEST(ResultCardModuleTest, SaysWhyMireletDidntOpen) {
    const ShowResultCard show = loadEntryPoint();
    ASSERT_NE(show, nullptr) << dlerror();
    QTemporaryDir empty;
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // Desktop entries and the default handlers for links are looked up in these folders, so all of
    // them have to point at the empty one before the card's button is pressed.
    qputenv("XDG_DATA_HOME", empty.path().toUtf8());
    qputenv("XDG_DATA_DIRS", empty.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", empty.path().toUtf8());
    QString notice;
    bool offersCopy = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            // The click comes first because the notice and the copy button are results of the
            // failed attempt. Both have to be showing by the time click() returns, as the same
            // handler reads them next.
            if (button->text().contains(QLatin1String("Mirelet")))
                button->click();
        }
        // Visibility counts as well as the text, because a hidden button would also turn up in
        // findChildren.
        for (const QPushButton* button : window->findChildren<QPushButton*>())
            offersCopy = offersCopy || (button->text() == "Copy command" && button->isVisible());
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QLatin1String("open Mirelet")))
                notice = label->text();
        }
        window->close();
    });
    // Even after a failed attempt to open the link, closing the card gives the ordinary closed
    // status.
    EXPECT_EQ(show(validSnippet), static_cast<int>(CardStatus::closed));
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(notice, "Couldn't open Mirelet.");
    EXPECT_TRUE(offersCopy);
}

}  // namespace
