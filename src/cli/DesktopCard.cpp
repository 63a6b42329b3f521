// DesktopCard.cpp: finding and loading the desktop card module, and handing it
// the run summary.
#include "cli/DesktopCard.h"

#include "card/CardHandover.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <dlfcn.h>
#include <expected>
#include <filesystem>
#include <memory>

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

// The module's function `symbol`, or why it can't be had.
template <typename Function>
std::expected<Function, std::string> moduleFunction(const char* symbol) {
    const auto module = loadModule();
    if (!module) {
        return std::unexpected(module.error());
    }
    auto function = reinterpret_cast<Function>(dlsym(*module, symbol));
    if (function == nullptr) {
        return std::unexpected(std::string("The desktop card module is damaged."));
    }
    return function;
}

// A text the module allocated, as a string; freed here.
std::string takeText(char* text) {
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string();
}

std::unexpected<DesktopInputFailure> unavailable(std::string message) {
    return std::unexpected(DesktopInputFailure{DesktopInputError::unavailable, std::move(message)});
}

}  // namespace

ActionError actionError(const DesktopInputFailure& failure) {
    using Case = CommandInputError::Case;
    const Case kind = failure.error == DesktopInputError::cancelled ? Case::cancelled
                      : failure.error == DesktopInputError::noText  ? Case::clipboardEmpty
                                                                    : Case::desktopUnavailable;
    return CommandInputError{.kind = kind, .message = failure.message};
}

std::expected<std::string, DesktopInputFailure> askForCommand() {
    const auto ask = moduleFunction<SablewickAskForCommand>(commandDialogSymbol);
    if (!ask) {
        return unavailable(ask.error());
    }
    char* text = nullptr;
    const auto status = static_cast<CardStatus>((*ask)(&text));
    std::string command = takeText(text);
    switch (status) {
        case CardStatus::closed:
            return command;
        case CardStatus::cancelled:
            return std::unexpected(
                DesktopInputFailure{DesktopInputError::cancelled, "No cURL command was given."});
        default:
            return unavailable("There is no desktop display to ask for the cURL command on.");
    }
}

std::expected<CommandRequest, DesktopInputFailure> editCommand(const CommandRequest& request) {
    const auto edit = moduleFunction<SablewickEditCommand>(editCommandSymbol);
    if (!edit) {
        return unavailable(edit.error());
    }
    char* reply = nullptr;
    const auto status = static_cast<CardStatus>(
        (*edit)(commandRequestJSON(request)
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    .c_str(),
                &reply));
    const std::string answer = takeText(reply);
    switch (status) {
        case CardStatus::closed:
            if (auto read = commandRequestFromJSON(answer)) {
                return *std::move(read);
            }
            return unavailable("The desktop card module is damaged.");
        case CardStatus::cancelled:
            return std::unexpected(
                DesktopInputFailure{DesktopInputError::cancelled, "No cURL command was given."});
        default:
            return unavailable("There is no desktop display to ask for the cURL command on.");
    }
}

bool showDesktopFailure(std::string_view message, std::string_view address) {
    const auto show = moduleFunction<SablewickShowFailure>(failureWindowSymbol);
    if (!show) {
        return false;
    }
    return static_cast<CardStatus>((*show)(std::string(message).c_str(),
                                           std::string(address).c_str())) == CardStatus::edit;
}

std::expected<std::string, DesktopInputFailure> readClipboard() {
    const auto read = moduleFunction<SablewickReadClipboard>(clipboardSymbol);
    if (!read) {
        return unavailable(fmt::format("{} The clipboard can't be read without it.", read.error()));
    }
    char* text = nullptr;
    const auto status = static_cast<CardStatus>((*read)(&text));
    std::string clipboard = takeText(text);
    switch (status) {
        case CardStatus::closed:
            return clipboard;
        case CardStatus::noText:
            return std::unexpected(
                DesktopInputFailure{DesktopInputError::noText, "The clipboard holds no text."});
        default:
            return unavailable("There is no desktop display to read the clipboard from.");
    }
}

SendingWatch watchSending(const SendingRequest& request, int updates) {
    const auto watch = moduleFunction<SablewickWatchSending>(sendingWindowSymbol);
    if (!watch) {
        return SendingWatch::unavailable;
    }
    const std::string text =
        sendingRequestJSON(request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    switch (static_cast<CardStatus>((*watch)(text.c_str(), updates))) {
        case CardStatus::closed:
            return SendingWatch::over;
        case CardStatus::cancelled:
            return SendingWatch::cancelled;
        default:
            return SendingWatch::unavailable;
    }
}

void showDesktopError(std::string_view message) {
    if (const auto show = moduleFunction<SablewickShowError>(errorWindowSymbol)) {
        (*show)(std::string(message).c_str());
    }
}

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
    return showDesktopCard(snippet, CardExtras{}, nullptr);
}

std::optional<std::string> showDesktopCard(const RunResultSnippet& snippet,
                                           const CardExtras& extras, bool* editRequested) {
    if (editRequested) {
        *editRequested = false;
    }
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
        show(cardJSON(snippet, extras)
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                 .c_str()))) {
        case CardStatus::closed:
            return std::nullopt;
        case CardStatus::edit:
            if (editRequested) {
                *editRequested = true;
            }
            return std::nullopt;
        case CardStatus::noDisplay:
            return std::string(noDisplayMessage);
        case CardStatus::badInput:
        case CardStatus::cancelled:
        case CardStatus::noText:
            break;
    }
    return std::string("The desktop card couldn't show this result.");
}

}  // namespace sablewick::cli
