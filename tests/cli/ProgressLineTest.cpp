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
            ProgressLine line;
            line.update(2'500'000);
            std::this_thread::sleep_for(std::chrono::seconds(8));
            _exit(0);
        }
        std::string shown;
        ASSERT_TRUE(readUntil(master, shown, "2.5 MB received")) << shown;
        kill(child, signal);
        readUntil(master, shown, "");
        close(master);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_TRUE(shown.ends_with("\r\033[2K")) << shown;
    }
}

}  // namespace
}  // namespace sablewick::cli
