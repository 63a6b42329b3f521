// DesktopCard.cpp: finding and loading the desktop card module, and handing it
// the run summary.
#include "cli/DesktopCard.h"

#include "card/CardHandover.h"
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <filesystem>

namespace sablewick::cli {

namespace {

std::filesystem::path executableDirectory() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path.parent_path();
}

}  // namespace

std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet) {
    // The module sits beside the executable in a build tree, and in the library
    // directory once installed (found relative to the executable, so that an
    // install under another prefix works too).
    const std::filesystem::path candidates[] = {
        executableDirectory() / cardModuleFileName,
        executableDirectory() / SABLEWICK_GUI_MODULE_RELATIVE_DIR / cardModuleFileName,
        std::filesystem::path(SABLEWICK_GUI_MODULE_DIR) / cardModuleFileName,
    };
    void* module = nullptr;
    std::string loadError = "not found";
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate)) {
            continue;
        }
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            break;
        }
        loadError = dlerror();
    }
    if (module == nullptr) {
        return fmt::format("The desktop card isn't available ({}).", loadError);
    }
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
            return std::string("There is no desktop display to show the card on.");
        case CardStatus::badInput:
            break;
    }
    return std::string("The desktop card couldn't show this result.");
}

}  // namespace sablewick::cli
