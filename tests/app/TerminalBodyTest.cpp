// TerminalBodyTest.cpp: `run --body` on a real terminal: JSON re-indented, a server's
// escape sequences shown as U+FFFD instead of reaching the terminal, and a binary
// body not drawn at all.
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sablewick {
namespace {

// Runs `run --body --color never COMMAND` on a pseudo-terminal; everything it shows,
// without the terminal's carriage returns.
std::string shownOnTerminal(const std::string& command) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        alarm(60);
        ::setenv("COLUMNS", "80", 1);
        ::setenv("COLORFGBG", "15;0", 1);  // nothing to ask the terminal
        const char* argv[] = {SABLEWICK_BINARY, "run",           "--body", "--color",
                              "never",          command.c_str(), nullptr};
        execv(SABLEWICK_BINARY, const_cast<char**>(argv));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            shown.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the child is gone and the terminal with it
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << shown;
    std::erase(shown, '\r');
    return shown;
}

TEST(TerminalBodyTest, TheWholeBodyIsShownSafely) {
    test::LoopbackServer server;
    server.routes().Get("/json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"a":[1,2]})", "application/json");
    });
    server.routes().Get("/escape", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("red \x1b[31mX\x07 done", "text/plain");
    });
    server.routes().Get("/png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png");
    });
    server.start();
    struct Case {
        const char* path;
        std::string shown;
        std::string notShown;
    };
    const Case cases[] = {
        {"/json", "Mirelet ]\n{\n  \"a\": [\n    1,\n    2\n  ]\n}\n", "{\"a\":[1,2]}"},
        {"/escape", "red \uFFFD[31mX\uFFFD done\n", "\x1b[31m"},
        {"/png", "The body is binary data (16 bytes); save it with --output FILE.", "PNG\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string shown = shownOnTerminal("curl " + server.url(c.path));
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.notShown), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace sablewick
