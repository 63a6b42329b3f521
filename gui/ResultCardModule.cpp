// ResultCardModule.cpp: the module's entry point: parse the run summary, show the card.
#include "ResultCardModule.h"

#include "actions/CurlIntents.h"

#include "ResultCardView.h"
#include <QApplication>
#include <QMessageBox>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>

namespace sablewick {
namespace {

std::optional<RunResultSnippet> parseSnippet(const char* text) {
    if (!text)
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    try {
        RunResultSnippet snippet;
        snippet.command = json.at("command").get<std::string>();
        snippet.method = json.at("method").get<std::string>();
        snippet.url = json.at("url").get<std::string>();
        snippet.statusCode = json.at("statusCode").get<std::int64_t>();
        snippet.statusText = json.at("statusText").get<std::string>();
        snippet.time = json.at("time").get<std::string>();
        snippet.size = json.at("size").get<std::string>();
        if (json.contains("contentType") && !json["contentType"].is_null())
            snippet.contentType = json["contentType"].get<std::string>();
        if (json.contains("itemCount") && !json["itemCount"].is_null())
            snippet.itemCount = json["itemCount"].get<std::int64_t>();
        snippet.preview = json.at("preview").get<std::string>();
        snippet.isJSON = json.at("isJSON").get<bool>();
        snippet.truncated = json.at("truncated").get<bool>();
        return snippet;
    } catch (const nlohmann::json::exception&) {
        // A missing field or one of the wrong type: not a run summary.
        return std::nullopt;
    }
}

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
    const char* snippetJSON) {
    using namespace sablewick;
    std::optional<RunResultSnippet> snippet = parseSnippet(snippetJSON);
    if (!snippet)
        return sablewickCardBadInput;

    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance()) {
        if (!hasDisplay())
            return sablewickCardNoDisplay;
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
            QMessageBox::warning(QApplication::activeModalWidget(),
                                 QStringLiteral("Open in Mirelet"),
                                 QString::fromStdString(opened.error().message));
    });
    window.exec();
    return sablewickCardClosed;
}
