// TerminalBodyTest.cpp: `run --body` on a real terminal: JSON re-indented, a server's
// escape sequences shown as U+FFFD instead of reaching the terminal, and a binary
// body not drawn at all.
#include "support/LoopbackServer.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

// What a run on a pseudo-terminal gave: what the terminal showed (without its
// carriage returns), standard output when it was a pipe, and the largest resident set.
struct OnTerminal {
    std::string shown;
    std::string out;
    long peakKiB = 0;
    int status = -1;
};

// Runs `sablewick ARGS...` with stdin, stderr (and stdout, unless `stdoutToPipe`) on a
// pseudo-terminal 80 columns wide.
OnTerminal runOnTerminal(const std::vector<std::string>& args, bool stdoutToPipe = false) {
    int out[2] = {-1, -1};
    if (stdoutToPipe && pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        alarm(60);
        ::setenv("COLUMNS", "80", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);  // drawn characters, not their stand-ins
        ::setenv("COLORFGBG", "15;0", 1);  // nothing to ask the terminal
        if (stdoutToPipe) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
        }
        std::vector<char*> argv{const_cast<char*>(SABLEWICK_BINARY)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(SABLEWICK_BINARY, argv.data());
        _exit(127);
    }
    OnTerminal result;
    if (stdoutToPipe) {
        close(out[1]);
    }
    // Both are read as they fill, so that neither blocks the child.
    char buffer[4096];
    bool terminalOpen = true;
    bool pipeOpen = stdoutToPipe;
    while (terminalOpen || pipeOpen) {
        pollfd fds[2] = {{master, POLLIN, 0}, {stdoutToPipe ? out[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (terminalOpen && fds[0].revents != 0) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) {
                result.shown.append(buffer, static_cast<std::size_t>(got));
            } else if (!(got < 0 && errno == EINTR)) {
                terminalOpen = false;  // EIO: the child is gone and the terminal with it
            }
        }
        if (pipeOpen && fds[1].revents != 0) {
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got > 0) {
                result.out.append(buffer, static_cast<std::size_t>(got));
            } else if (!(got < 0 && errno == EINTR)) {
                pipeOpen = false;
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(master);
    if (stdoutToPipe) {
        close(out[0]);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    std::erase(result.shown, '\r');
    return result;
}

// Runs `run --body --color never COMMAND` on a pseudo-terminal; everything it shows.
std::string shownOnTerminal(const std::string& command) {
    const OnTerminal run = runOnTerminal({"run", "--body", "--color", "never", command});
    EXPECT_EQ(run.status, 0) << run.shown;
    return run.shown;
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

// On a terminal the head comes first, then the card; a body printed in full isn't
// previewed in the card as well.
TEST(TerminalBodyTest, HeadBeforeTheCardAndTheBodyOnce) {
    test::LoopbackServer server;
    server.routes().Get("/json", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Marker", "here");
        res.set_content(R"({"marker":[1,2]})", "application/json");
    });
    server.start();
    const OnTerminal run =
        runOnTerminal({"run", "-i", "--body", "--color", "never", "curl " + server.url("/json")});
    ASSERT_EQ(run.status, 0) << run.shown;
    const std::size_t head = run.shown.find("X-Marker: here");
    const std::size_t card = run.shown.find("\u25CF 200 OK");
    ASSERT_NE(head, std::string::npos) << run.shown;
    ASSERT_NE(card, std::string::npos) << run.shown;
    EXPECT_LT(head, card);
    EXPECT_EQ(run.shown.find("\u256D"), std::string::npos) << "a preview box:\n" << run.shown;
    EXPECT_NE(run.shown.find("\"marker\": ["), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find("marker", run.shown.find("\"marker\": [") + 10), std::string::npos)
        << "the body twice:\n"
        << run.shown;
}

// stdout a pipe, stderr a terminal: the body alone goes down the pipe, the card to the
// terminal.
TEST(TerminalBodyTest, TheCardGoesToTheTerminalWhenStdoutIsAPipe) {
    test::LoopbackServer server;
    server.routes().Get("/obj", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"page":2})", "application/json");
    });
    server.start();
    const OnTerminal run = runOnTerminal(
        {"run", "--body", "--color", "never", "curl -s " + server.url("/obj?page=2")}, true);
    ASSERT_EQ(run.status, 0) << run.shown;
    EXPECT_EQ(run.out, R"({"page":2})");
    EXPECT_NE(run.shown.find("\u25CF 200 OK"), std::string::npos) << run.shown;
    EXPECT_NE(run.shown.find("/obj?page=2"), std::string::npos) << run.shown;  // the query
}

// Several cards are numbered, and each after the first is set apart by an empty line
// and a rule that names its place, with and without colour, and when the cards go to
// the terminal while the bodies go to a pipe (which gets the bodies alone).
TEST(TerminalBodyTest, SeveralCardsAreNumberedAndSetApart) {
    test::LoopbackServer server;
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("first", "text/plain");
    });
    server.routes().Get("/b", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("second", "text/plain");
    });
    server.start();
    const std::string commands = "curl -s " + server.url("/a") + "; curl -s " + server.url("/b");
    const std::string rule = "\u2500\u2500\u2500 2 of 2 \u2500";
    for (const char* color : {"never", "always"}) {
        for (const bool stdoutToPipe : {false, true}) {
            SCOPED_TRACE(std::string(color) + (stdoutToPipe ? ", stdout a pipe" : ""));
            std::vector<std::string> args{"run", "--color", color, commands};
            if (stdoutToPipe) {
                args.insert(args.begin() + 1, "--body");
            }
            const OnTerminal run = runOnTerminal(args, stdoutToPipe);
            ASSERT_EQ(run.status, 0) << run.shown;
            const std::size_t first = run.shown.find("1 of 2 \u00B7");
            const std::size_t separator = run.shown.find(rule);
            const std::size_t second = run.shown.find("2 of 2 \u00B7");
            EXPECT_LT(first, separator) << run.shown;
            EXPECT_LT(separator, second) << run.shown;
            EXPECT_EQ(run.shown.find(rule, separator + 1), std::string::npos) << run.shown;
            // An empty line comes before the rule.
            EXPECT_EQ(run.shown.rfind("\n\n", separator), run.shown.rfind('\n', separator) - 1)
                << run.shown;
            EXPECT_EQ(run.out, stdoutToPipe ? "firstsecond" : "");
        }
    }
}

// Re-indenting grows with depth: deep JSON is printed as it came, with a note, and the
// memory stays near a plain run's.
TEST(TerminalBodyTest, DeepJSONIsShownAsItCame) {
    const std::size_t depth = 30000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    test::LoopbackServer server;
    server.routes().Get("/deep", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(deep, "application/json");
    });
    server.routes().Get("/flat", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(deep.size() - 2, ' ') + "[]", "application/json");
    });
    server.start();
    const OnTerminal flat =
        runOnTerminal({"run", "--body", "--color", "never", "curl " + server.url("/flat")});
    const OnTerminal run =
        runOnTerminal({"run", "--body", "--color", "never", "curl " + server.url("/deep")});
    ASSERT_EQ(run.status, 0) << run.shown.substr(0, 2000);
    EXPECT_NE(run.shown.find("The body is shown as it came: it nests deeper than 64 levels."),
              std::string::npos);
    EXPECT_NE(run.shown.find(std::string(100, '[')), std::string::npos);
    EXPECT_LT(run.peakKiB, flat.peakKiB + 16 * 1024) << flat.peakKiB;
}

}  // namespace
}  // namespace sablewick
