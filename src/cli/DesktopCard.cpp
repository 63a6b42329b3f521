// DesktopCard.cpp: finding and loading the desktop card module, and handing it
// the run summary.
#include "cli/DesktopCard.h"

#include "card/CardHandover.h"
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <expected>
#include <filesystem>

namespace sablewick::cli {

namespace {

std::filesystem::path executableDirectory() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path.parent_path();
}

// The loaded module, or why there is none.
std::expected<void*, std::string> loadModule() {
    // The module sits beside the executable in a build tree, and in the library
    // directory once installed (found relative to the executable, so that an
    // install under another prefix works too).
    const std::filesystem::path candidates[] = {
        executableDirectory() / cardModuleFileName,
        executableDirectory() / SABLEWICK_GUI_MODULE_RELATIVE_DIR / cardModuleFileName,
        std::filesystem::path(SABLEWICK_GUI_MODULE_DIR) / cardModuleFileName,
    };
    std::string loadError = "not found";
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate)) {
            continue;
        }
        if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return module;  // dlopen counts: loading it again later gives the same one
        }
        loadError = dlerror();
    }
    return std::unexpected(fmt::format("The desktop card isn't available ({}).", loadError));
}

constexpr std::string_view noDisplayMessage = "There is no desktop display to show the card on.";

}  // namespace

std::optional<std::string> checkDesktopCard() {
    const auto module = loadModule();
    if (!module) {
        return module.error();
    }
    auto check = reinterpret_cast<SablewickCanShowResultCard>(dlsym(*module, cardCheckSymbol));
    if (check == nullptr) {
        return std::string("The desktop card module is damaged.");
    }
    if (static_cast<CardStatus>(check()) != CardStatus::closed) {
        return std::string(noDisplayMessage);
    }
    return std::nullopt;
}

std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet) {
    const auto loaded = loadModule();
    if (!loaded) {
        return loaded.error();
    }
    void* module = *loaded;
    auto show = reinterpret_cast<SablewickShowResultCard>(dlsym(module, cardEntrySymbol));
    if (show == nullptr) {
        return std::string("The desktop card module is damaged.");
    }
    switch (static_cast<CardStatus>(
        show(summaryJSON(snippet)
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                 .c_str()))) {
        case CardStatus::closed:
            return std::nullopt;
        case CardStatus::noDisplay:
            return std::string(noDisplayMessage);
        case CardStatus::badInput:
            break;
    }
    return std::string("The desktop card couldn't show this result.");
}

}  // namespace sablewick::cli
