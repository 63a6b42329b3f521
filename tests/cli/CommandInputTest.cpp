// CommandInputTest.cpp: when a paste is a whole command, and reading one through a
// real pseudo-terminal, as a person pastes it.
#include "cli/CommandInput.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

TEST(CommandInputTest, CompleteCommandsEndWithoutAContinuationOrAnOpenQuote) {
    struct Case {
        const char* text;
        bool complete;
    };
    const Case cases[] = {
        {"curl h.test\n", true},
        {"curl h.test", true},
        {"", false},
        {" \n\t\n", false},
        {"curl h.test \\\n", false},
        {"curl h.test \\\r\n", false},
        {"curl h.test ^\n", false},
        {"curl h.test `\n", false},
        {"curl -d 'a\n", false},
        {"curl -d \"a\n", false},
        {"curl -d 'a\nb' h.test\n", true},
        {"curl -d \"a \\\"\" h.test\n", true},
        {"curl $'a\\'b' h.test\n", true},
        // Not curl at all is still a whole paste: the importer says what is wrong.
        {"wget h.test\n", true},
        // Typographic quotes are straight ones once cleaned up.
        {"curl -d \u2018a\n", false},
        // Quotes count as the shell the command was copied for counts them.
        {"curl ^\"h.test^\" -d ^\"it's^\"\n", true},
        {"curl ^\"h.test^\" -d ^\"a b\n", false},
        {"curl ^\"h.test^\" -d ^\"a^\n\n", false},
        {"curl.exe -d \"a`\"b\" h.test\n", true},
        {"curl.exe 'h.test' `\n  -d 'it''s\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isCompleteCommand(c.text), c.complete);
    }
}

TEST(CommandInputTest, AnArgumentIsTheCommandUnlessItIsADash) {
    EXPECT_EQ(readCommand(std::string("curl h.test")), "curl h.test");
    EXPECT_EQ(readCommand(std::string("")), "");
}

// Reads everything the terminal's master side has until `wanted` shows up (the
// terminal echoes what is typed) or two seconds pass.
std::string readUntil(int master, const std::string& wanted) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

// A child reads the command from a pseudo-terminal as its standard input and
// error; what it read comes back through a pipe.
struct PastedRead {
    std::string prompt;
    std::string command;
};

PastedRead pasteInto(const std::vector<std::string>& lines) {
    int result[2];
    EXPECT_EQ(pipe(result), 0);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        close(result[0]);
        alarm(10);  // never outlive a failing test
        const std::string command = readCommand(std::nullopt);
        [[maybe_unused]] const ssize_t written = write(result[1], command.data(), command.size());
        _exit(0);
    }
    close(result[1]);
    PastedRead read;
    read.prompt = readUntil(master, "Paste your cURL command");
    for (const std::string& line : lines) {
        EXPECT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(result[0], buffer, sizeof buffer)) > 0) {
        read.command.append(buffer, static_cast<std::size_t>(n));
    }
    close(result[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status));
    return read;
}

TEST(CommandInputTest, APasteIsReadUpToItsLastLineAndNoFurther) {
    const PastedRead read = pasteInto(
        {"curl -H 'A: b' \\\n", "  -d 'x\n", "y' h.test\n", "echo this stays with the shell\n"});
    EXPECT_NE(read.prompt.find("Paste your cURL command"), std::string::npos) << read.prompt;
    EXPECT_EQ(read.command, "curl -H 'A: b' \\\n  -d 'x\ny' h.test\n");
}

TEST(CommandInputTest, EndOfInputEndsAnUnfinishedPaste) {
    // Ctrl-D at the start of a line ends the input on a terminal.
    const PastedRead read = pasteInto({"curl 'h.test\n", "\x04"});
    EXPECT_EQ(read.command, "curl 'h.test\n");
}

}  // namespace
}  // namespace sablewick::cli
