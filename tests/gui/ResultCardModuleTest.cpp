// ResultCardModuleTest.cpp: the module's C entry point, loaded with dlopen as the command line
// does.
#include "card/CardHandover.h"
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

using sablewick::CardStatus;
using ShowResultCard = SablewickShowResultCard;

template <typename Function = ShowResultCard>
Function loadEntryPoint(const char* symbol = sablewick::cardEntrySymbol) {
    static void* module = dlopen(SABLEWICK_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    return reinterpret_cast<Function>(dlsym(module, symbol));
}

/// Calls an entry point that hands back a malloc'd text: its status and the text.
template <typename Function>
std::pair<int, std::string> callForText(Function function) {
    char* text = nullptr;
    const int status = function(&text);
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return {status, text ? std::string(text) : std::string("(null)")};
}

constexpr const char* validSnippet = R"({"command": "curl -X DELETE https://example.org/a",
    "method": "delete", "url": "https://example.org/a", "statusCode": 204,
    "statusText": "No Content", "time": "12 ms", "size": "Zero KB", "contentType": null,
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
        if (auto* button = window->findChild<QPushButton*>())
            buttonText = button->text();
        window->close();
    });
    EXPECT_EQ(show(validSnippet), static_cast<int>(CardStatus::closed));
    EXPECT_EQ(buttonText, "Open in Mirelet");
}

TEST(ResultCardModuleTest, ReadsTheClipboardsText) {
    const auto read = loadEntryPoint<SablewickReadClipboard>(sablewick::clipboardSymbol);
    ASSERT_NE(read, nullptr) << dlerror();
    QGuiApplication::clipboard()->setText(QStringLiteral("curl -s https://h.test/\u00e9"));
    EXPECT_EQ(callForText(read), std::pair(0, std::string("curl -s https://h.test/\u00e9")));
    for (const QString& blank : {QString(), QStringLiteral(" \n\t")}) {
        QGuiApplication::clipboard()->setText(blank);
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
            if (editor && editor->toPlainText().isEmpty())
                editor->setPlainText(QStringLiteral("curl typed.test"));
            c.run ? dialog->accept() : dialog->reject();
        });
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
        box->reject();
    });
    EXPECT_EQ(show("Couldn\u2019t connect to the server."), 0);
    EXPECT_EQ(shown, QStringLiteral("Couldn\u2019t connect to the server."));
}

}  // namespace
