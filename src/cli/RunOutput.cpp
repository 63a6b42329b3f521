// RunOutput.cpp: the progress line, drawn by a ticker thread of its own.
#include "cli/RunOutput.h"

#include "actions/RunResultSummary.h"
#include "presentation/TerminalCharset.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// The terminal's width, from stderr (where the line goes); 80 when it can't tell.
std::size_t terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

// Whether the progress line is on screen, for the signal handler below.
volatile std::sig_atomic_t lineShown = 0;

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(endingSignals)];
bool replaced[std::size(endingSignals)] = {};

// Only async-signal-safe calls here: the line is cleared, and the signal, raised
// again under its default action, ends the process as soon as this returns, with
// the status a shell expects (130, 143, 129).
void onEndingSignal(int signal) {
    if (lineShown != 0) {
        static constexpr char clear[] = "\r\033[2K";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, clear, sizeof clear - 1);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Takes over the ending signals that still have their default action.
void installHandlers() {
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        replaced[i] = sigaction(endingSignals[i], nullptr, &previousActions[i]) == 0 &&
                      (previousActions[i].sa_flags & SA_SIGINFO) == 0 &&
                      previousActions[i].sa_handler == SIG_DFL &&
                      sigaction(endingSignals[i], &action, nullptr) == 0;
    }
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        if (replaced[i]) {
            sigaction(endingSignals[i], &previousActions[i], nullptr);
            replaced[i] = false;
        }
    }
}

}  // namespace

std::string ProgressLine::lineFor(double seconds, bool receiving, std::uint64_t bytes,
                                  std::uint64_t expected, std::size_t columns) {
    std::string line;
    if (!receiving) {
        line = fmt::format("Waiting for the response\u2026 {:.1f} s", seconds);
    } else if (expected > 0) {
        const double percent = std::min(100.0, 100.0 * double(bytes) / double(expected));
        line = fmt::format("Receiving\u2026 {} of {} ({:.0f}%) \u00B7 {:.1f} s", sizeText(bytes),
                           sizeText(expected), std::floor(percent), seconds);
    } else {
        line = fmt::format("Receiving\u2026 {} \u00B7 {:.1f} s", sizeText(bytes), seconds);
    }
    // One cell short of the width: a line that fills the last column wraps on some
    // terminals, and a wrapped line can't be cleared with a carriage return.
    return tailTruncated(withinCharset(line, outputCharset()), columns > 1 ? columns - 1 : 1);
}

ProgressLine::ProgressLine(bool shown) {
    if (shown) {
        installHandlers();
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
        restoreHandlers();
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
        // Noted before the line is drawn: a signal that comes while it is being
        // written clears what there is of it.
        lineShown = 1;
        const std::string line =
            lineFor(elapsed, m_receiving.load(std::memory_order_relaxed),
                    m_bytes.load(std::memory_order_relaxed),
                    m_expected.load(std::memory_order_relaxed), terminalColumns());
        std::fputs(("\r\033[2K" + encodedForCharset(line, outputCharset())).c_str(), stderr);
        std::fflush(stderr);
        m_shown = true;
        if (m_wake.wait_for(lock, 100ms, [this] { return m_done; })) {
            break;
        }
    }
    if (m_shown) {
        std::fputs("\r\033[2K", stderr);
        std::fflush(stderr);
        lineShown = 0;
    }
}

}  // namespace sablewick::cli
