// ProgressLineTest.cpp: the progress line on a real pseudo-terminal, and the signals
// that end a run while it is drawn.
#include "cli/RunOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// Reads what the terminal shows until `until` appears (or, empty, until the child
// closes it), for at most five seconds.
bool readUntil(int master, std::string& shown, std::string_view until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!until.empty() && shown.find(until) != std::string::npos) {
            return true;
        }
        pollfd ready{.fd = master, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return until.empty();
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

TEST(ProgressLineTest, AnEndingSignalClearsTheLineAndEndsTheProcessByThatSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);  // never outlive a failing test
            ProgressLine line(::isatty(STDERR_FILENO) != 0);
            line.update(2'500'000);
            std::this_thread::sleep_for(std::chrono::seconds(8));
            _exit(0);
        }
        std::string shown;
        ASSERT_TRUE(readUntil(master, shown, "Receiving\u2026 2.5 MB")) << shown;
        kill(child, signal);
        readUntil(master, shown, "");
        close(master);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(shown.ends_with("\r\033[2K")) << shown;
    }
}

TEST(ProgressLineTest, TheLineSaysWhatIsHappeningInUnitsThatMoveAndFits) {
    struct Case {
        double seconds;
        bool receiving;
        std::uint64_t bytes;
        std::uint64_t expected;
        std::size_t columns;
        std::string line;
    };
    const Case cases[] = {
        {0.5, false, 0, 0, 80, "Waiting for the response\u2026 0.5 s"},
        {2.25, true, 19'000, 0, 80, "Receiving\u2026 19 KB \u00B7 2.2 s"},
        {3.0, true, 512, 0, 80, "Receiving\u2026 512 bytes \u00B7 3.0 s"},
        {3.0, true, 19'000'000, 50'000'000, 80,
         "Receiving\u2026 19 MB of 50 MB (38%) \u00B7 3.0 s"},
        {3.0, true, 0, 50'000'000, 80, "Receiving\u2026 0 bytes of 50 MB (0%) \u00B7 3.0 s"},
        // Narrow terminals get a line one cell short of their width: it never wraps.
        {3.0, true, 19'000'000, 50'000'000, 20, "Receiving\u2026 19 MB o\u2026"},
        {0.5, false, 0, 0, 1, "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgressLine::lineFor(c.seconds, c.receiving, c.bytes, c.expected, c.columns),
                  c.line);
    }
}

}  // namespace
}  // namespace sablewick::cli
