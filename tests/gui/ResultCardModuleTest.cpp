// ResultCardModuleTest.cpp: the module's C entry point, loaded with dlopen as the command line
// does.
#include "card/CardHandover.h"
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using sablewick::CardStatus;
using ShowResultCard = SablewickShowResultCard;

ShowResultCard loadEntryPoint() {
    static void* module = dlopen(SABLEWICK_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    return reinterpret_cast<ShowResultCard>(dlsym(module, sablewick::cardEntrySymbol));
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

}  // namespace
