// RunOutput.cpp: the progress line, drawn by a ticker thread of its own.
#include "cli/RunOutput.h"

#include <fmt/format.h>

#include <cstdio>
#include <unistd.h>

namespace sablewick::cli {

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

}  // namespace sablewick::cli
