// ResultCardModule.cpp: the desktop card module's entry point (card/CardHandover.h):
// read the run summary, show the card.
#include "actions/CurlIntents.h"

#include "ResultCardView.h"
#include "card/CardHandover.h"
#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace sablewick {
namespace {

/// Whether an X server answers at $DISPLAY. libxcb is what Qt's X platform uses
/// anyway; it is looked up at run time so the module does not link it.
bool canConnectToX() {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;  // let Qt decide
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        reachable = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return reachable;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

/// Creating the application without a usable display aborts the whole process
/// instead of failing, so the obvious cases are checked first.
bool hasDisplay() {
    if (isSet("QT_QPA_PLATFORM") || isSet("WAYLAND_DISPLAY"))
        return true;
    return isSet("DISPLAY") && canConnectToX();
}

}  // namespace
}  // namespace sablewick

extern "C" __attribute__((visibility("default"))) int sablewickShowResultCard(
    const char* summaryText) {
    using namespace sablewick;
    std::optional<RunResultSnippet> snippet =
        summaryText ? summaryFromJSON(summaryText) : std::nullopt;
    if (!snippet)
        return static_cast<int>(CardStatus::badInput);

    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance()) {
        if (!hasDisplay())
            return static_cast<int>(CardStatus::noDisplay);
        static int argc = 1;
        static char name[] = "sablewick";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }

    // The button performs the open action; a failure is shown by its description
    // over the card, which stays open.
    ResultCardWindow window(std::move(*snippet), [](const std::string& command, bool sendNow) {
        const auto opened = OpenCurlIntent(command, sendNow).perform();
        if (!opened)
            QMessageBox::warning(
                QApplication::activeModalWidget(), QStringLiteral("Open in Mirelet"),
                QString::fromStdString(std::visit(
                    [](const auto& e) { return std::string(message(e)); }, opened.error())));
    });
    window.exec();
    return static_cast<int>(CardStatus::closed);
}
