// RunOutput.cpp: run summary JSON, the progress line and loading the Qt module.
#include "RunOutput.h"

#include <climits>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace sablewick::app {

nlohmann::json snippetJSON(const RunResultSnippet& s) {
    nlohmann::json out = nlohmann::json::object();
    out["command"] = s.command;
    out["method"] = s.method;
    out["url"] = s.url;
    out["statusCode"] = s.statusCode;
    out["statusText"] = s.statusText;
    out["time"] = s.time;
    out["size"] = s.size;
    out["contentType"] = s.contentType ? nlohmann::json(*s.contentType) : nlohmann::json(nullptr);
    out["itemCount"] = s.itemCount ? nlohmann::json(*s.itemCount) : nlohmann::json(nullptr);
    out["preview"] = s.preview;
    out["isJSON"] = s.isJSON;
    out["truncated"] = s.truncated;
    return out;
}

ProgressLine::ProgressLine() {
    if (isatty(STDERR_FILENO)) {
        m_ticker = std::thread([this] { tick(); });
    }
}

ProgressLine::~ProgressLine() {
    finish();
}

void ProgressLine::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    if (m_ticker.joinable()) {
        m_ticker.join();
    }
}

void ProgressLine::tick() {
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    // Short transfers finish before anything is drawn.
    if (m_wake.wait_for(lock, 500ms, [this] { return m_done; })) {
        return;
    }
    while (true) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double megabytes = m_bytes.load(std::memory_order_relaxed) / 1e6;
        std::fputs(fmt::format("\r\033[2KWaiting for the response… {:.1f} s · {:.1f} MB received",
                               elapsed, megabytes)
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        m_shown = true;
        if (m_wake.wait_for(lock, 100ms, [this] { return m_done; })) {
            break;
        }
    }
    if (m_shown) {
        std::fputs("\r\033[2K", stderr);
        std::fflush(stderr);
    }
}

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
        executableDirectory() / "libsablewick-gui.so",
        executableDirectory() / SABLEWICK_GUI_MODULE_RELATIVE_DIR / "libsablewick-gui.so",
        std::filesystem::path(SABLEWICK_GUI_MODULE_DIR) / "libsablewick-gui.so",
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
    using ShowCard = int (*)(const char*);
    auto show = reinterpret_cast<ShowCard>(dlsym(module, "sablewickShowResultCard"));
    if (show == nullptr) {
        return std::string("The desktop card module is damaged.");
    }
    switch (show(snippetJSON(snippet).dump().c_str())) {
        case 0:
            return std::nullopt;
        case 1:
            return std::string("There is no desktop display to show the card on.");
        default:
            return std::string("The desktop card couldn't show this result.");
    }
}

}  // namespace sablewick::app
