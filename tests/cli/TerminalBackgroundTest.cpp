// TerminalBackgroundTest.cpp: the OSC 11 query on a real pseudo-terminal: the
// reply decides the card's appearance, silence leaves it dark, the mode comes back.
#include "cli/TerminalBackground.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// Reads from the terminal's master side until `until` appears, for at most five seconds.
bool readUntil(int master, std::string& shown, std::string_view until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shown.find(until) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd ready{.fd = master, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

TEST(TerminalBackgroundTest, TheTerminalsReplyDecidesTheAppearance) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  ///< none: the terminal stays silent
        std::optional<std::string> colorFgBg;
        int expected;  ///< 1 light, 0 dark
    };
    const std::string attributes = "\x1b[?62;22c";
    const Case cases[] = {
        {"white, ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\" + attributes, std::nullopt, 1},
        {"light grey, BEL, two digits", "\x1b]11;rgb:e0/e0/e0\x07" + attributes, std::nullopt, 1},
        {"dark", "\x1b]11;rgb:1e1e/1e1e/1e1e\x1b\\" + attributes, std::nullopt, 0},
        {"no OSC 11, attributes only", attributes, std::nullopt, 0},
        {"garbage", "\x1b]11;rgb:zz/ff/ff\x1b\\" + attributes, std::nullopt, 0},
        {"silent", std::nullopt, std::nullopt, 0},
        {"COLORFGBG wins, nothing asked", std::nullopt, "15;0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);  // never outlive a failing test
            ::unsetenv("NO_COLOR");
            ::setenv("TERM", "xterm-256color", 1);
            if (c.colorFgBg) {
                ::setenv("COLORFGBG", c.colorFgBg->c_str(), 1);
            } else {
                ::unsetenv("COLORFGBG");
            }
            termios before{};
            tcgetattr(STDIN_FILENO, &before);
            // A terminal that answers gets all the time a loaded machine may need; a
            // silent one shows the wait ends.
            const TerminalCapabilities capabilities = terminalCapabilitiesAskingBackground(
                ColorChoice::automatic, std::chrono::milliseconds(c.reply ? 5000 : 100));
            termios after{};
            tcgetattr(STDIN_FILENO, &after);
            if (after.c_lflag != before.c_lflag) {
                _exit(3);
            }
            // A marker after the query, so the parent knows the child is done asking.
            const char done[] = "<done>";
            [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, done, sizeof done - 1);
            _exit(capabilities.appearance == Appearance::light ? 1 : 0);
        }
        std::string shown;
        if (!c.colorFgBg) {
            ASSERT_TRUE(readUntil(master, shown, "\x1b]11;?\x1b\\")) << shown;
            if (c.reply) {
                ASSERT_EQ(write(master, c.reply->data(), c.reply->size()),
                          static_cast<ssize_t>(c.reply->size()));
            }
        }
        ASSERT_TRUE(readUntil(master, shown, "<done>")) << shown;
        if (c.colorFgBg) {
            EXPECT_EQ(shown.find("\x1b]11;"), std::string::npos);
        }
        // The child ends before its terminal goes: closing the master side first would
        // hang it up (SIGHUP) if it hadn't exited yet.
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(master);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.expected);
    }
}

}  // namespace
}  // namespace sablewick::cli
