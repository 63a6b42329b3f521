// CommandInputTest.cpp: when a paste is a whole command, and reading one through a
// real pseudo-terminal, as a person pastes it.
#include "cli/CommandInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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
        // Blanks after the continuation character still promise another line.
        {"curl h.test \\ \t\n", false},
        {"curl h.test ^ \r\n", false},
        {"curl h.test `\t\n", false},
        {"curl h.test \\\u00A0\n", false},
        {"curl h.test \\\n\n", false},
        // An escaped space inside a line is a character of the word.
        {"curl h.test/a\\ b\n", true},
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
    EXPECT_EQ(readCommand(std::string("curl h.test")).value(), "curl h.test");
    EXPECT_EQ(readCommand(std::string("")).value(), "");
}

// ---- Through a pseudo-terminal ---------------------------------------------------

using Clock = std::chrono::steady_clock;

// The settings the terminal starts with: a cooked terminal, with every setting these
// tests rely on made explicit, and VMIN and VTIME (unused in canonical mode) at values
// that only an exact restore gives back.
termios startingSettings() {
    int master = -1;
    int slave = -1;
    termios settings{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &settings);
        close(master);
        close(slave);
    }
    settings.c_iflag |= ICRNL;
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNCR | INLCR);
    settings.c_oflag |= OPOST | ONLCR;
    settings.c_lflag |= ICANON | ECHO | ECHOCTL | ISIG;
    settings.c_cc[VINTR] = '\x03';
    settings.c_cc[VEOF] = '\x04';
    settings.c_cc[VERASE] = '\x7F';
    settings.c_cc[VSUSP] = '\x1A';
    settings.c_cc[VMIN] = 4;
    settings.c_cc[VTIME] = 3;
    return settings;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads the command from standard input and sends it to `commandFd`, then the line
// the terminal still holds (what a shell would read next) to `restFd`, waiting up to
// `waitForRest` for it.
void readAndSend(int commandFd, int restFd, std::chrono::milliseconds waitForRest) {
    sendAll(commandFd, readCommand(std::nullopt).value_or(""));
    close(commandFd);
    // A following line left unread is still in the terminal; it may come in more than
    // one piece.
    std::string next;
    const auto deadline = Clock::now() + waitForRest;
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    bool first = true;  // what is pending right away is looked at in any case
    while (next.find('\n') == std::string::npos && (first || Clock::now() < deadline) &&
           poll(&waiting, 1, first ? 0 : 50) >= 0) {
        first = false;
        char buffer[4096];
        const ssize_t n =
            (waiting.revents & POLLIN) != 0 ? read(STDIN_FILENO, buffer, sizeof buffer) : 0;
        next.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    sendAll(restFd, next);
}

// Runs `readAndSend` as a job of a small shell: in a process group of its own in the
// foreground of the terminal, so that Ctrl-Z stops it. Each time the job stops, the
// terminal's settings go to `stopsFd` and the job is continued.
[[noreturn]] void readAsAJob(int commandFd, int restFd, int stopsFd,
                             std::chrono::milliseconds waitForRest) {
    // As a shell does, both sides put the job in the foreground, whichever runs first;
    // SIGTTOU, ignored, lets a process group in the background do that.
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        alarm(10);
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        readAndSend(commandFd, restFd, waitForRest);
        _exit(0);
    }
    close(commandFd);
    close(restFd);
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        termios settings{};
        tcgetattr(STDIN_FILENO, &settings);
        sendAll(stopsFd,
                std::string_view(reinterpret_cast<const char*>(&settings), sizeof settings));
        kill(-job, SIGCONT);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

struct SessionOptions {
    std::chrono::milliseconds waitForRest{};
    bool asAJob = false;
};

// A child process that reads the command from a pseudo-terminal as its standard
// input and error, the way `sablewick run` does, directly or as a shell's job.
class PastingSession {
  public:
    explicit PastingSession(SessionOptions options = {}) {
        int command[2];
        int rest[2];
        int stops[2];
        EXPECT_EQ(pipe(command), 0);
        EXPECT_EQ(pipe(rest), 0);
        EXPECT_EQ(pipe(stops), 0);
        termios settings = m_starting;
        m_pid = forkpty(&m_master, nullptr, &settings, nullptr);
        if (m_pid == 0) {
            close(command[0]);
            close(rest[0]);
            close(stops[0]);
            alarm(10);  // never outlive a failing test
            if (options.asAJob) {
                readAsAJob(command[1], rest[1], stops[1], options.waitForRest);
            }
            readAndSend(command[1], rest[1], options.waitForRest);
            _exit(0);
        }
        close(command[1]);
        close(rest[1]);
        close(stops[1]);
        m_commandPipe = command[0];
        m_restPipe = rest[0];
        m_stopsPipe = stops[0];
        for (int fd : {m_master, m_commandPipe, m_restPipe}) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    ~PastingSession() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
        close(m_commandPipe);
        close(m_restPipe);
        close(m_stopsPipe);
    }

    PastingSession(const PastingSession&) = delete;
    PastingSession& operator=(const PastingSession&) = delete;

    const termios& starting() const { return m_starting; }
    pid_t pid() const { return m_pid; }
    int master() const { return m_master; }

    // Waits until the terminal has shown `text`.
    bool waitForOutput(std::string_view text) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (m_output.find(text) == std::string::npos && Clock::now() < deadline) {
            pump(nullptr, 50);
        }
        return m_output.find(text) != std::string::npos;
    }

    // Waits until the prompt shows: the terminal is in its reading mode by then.
    bool waitForPrompt() { return waitForOutput("Paste your cURL command"); }

    // Types `bytes` into the terminal, taking in its output meanwhile so that the
    // child's echo never fills the terminal's buffer.
    void type(std::string_view bytes) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!bytes.empty() && Clock::now() < deadline) {
            pump(&bytes, 50);
        }
        EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes could not be typed";
    }

    // Types `bytes` as a terminal that writes a whole paste before it takes in any
    // output would.
    void typeWithoutTakingOutput(std::string_view bytes) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!bytes.empty() && Clock::now() < deadline) {
            pollfd ready{m_master, POLLOUT, 0};
            if (poll(&ready, 1, 50) == 1) {
                const ssize_t n = write(m_master, bytes.data(), bytes.size());
                bytes.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
        }
        EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes could not be typed";
    }

    struct Outcome {
        std::string command;
        std::string rest;
        int status = 0;
        termios settings{};  // the terminal's settings once the child has ended
    };

    // Waits for the child to end; takes in everything it sent.
    Outcome finish() {
        Outcome outcome;
        const auto deadline = Clock::now() + std::chrono::seconds(12);
        bool commandOpen = true;
        bool restOpen = true;
        while ((commandOpen || restOpen) && Clock::now() < deadline) {
            pollfd ready[] = {
                {m_commandPipe, POLLIN, 0}, {m_restPipe, POLLIN, 0}, {m_master, POLLIN, 0}};
            poll(ready, 3, 50);
            commandOpen = commandOpen && drain(m_commandPipe, outcome.command);
            restOpen = restOpen && drain(m_restPipe, outcome.rest);
            drain(m_master, m_output);
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_status = status;
        outcome.status = status;
        tcgetattr(m_master, &outcome.settings);
        return outcome;
    }

    // The terminal's settings while the job was stopped, once it has stopped.
    std::optional<termios> settingsWhenStopped() {
        pollfd ready{m_stopsPipe, POLLIN, 0};
        termios settings{};
        if (poll(&ready, 1, 5000) != 1 ||
            read(m_stopsPipe, &settings, sizeof settings) != sizeof settings) {
            return std::nullopt;
        }
        return settings;
    }

    // Waits until the terminal reads without its canonical mode again.
    bool waitForReadingMode() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        termios now{};
        while (tcgetattr(m_master, &now) == 0 && (now.c_lflag & ICANON) != 0 &&
               Clock::now() < deadline) {
            pump(nullptr, 10);
        }
        return (now.c_lflag & ICANON) == 0;
    }

    // What the terminal showed: the prompt and the echo.
    const std::string& output() const { return m_output; }

  private:
    // Reads what `fd` has; false once it reports its end.
    static bool drain(int fd, std::string& into) {
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            return n < 0 && errno == EAGAIN;
        }
    }

    void pump(std::string_view* input, int timeoutMs) {
        pollfd ready{m_master, static_cast<short>(POLLIN | (input != nullptr ? POLLOUT : 0)), 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return;
        }
        if ((ready.revents & POLLIN) != 0) {
            drain(m_master, m_output);
        }
        if (input != nullptr && (ready.revents & POLLOUT) != 0) {
            const ssize_t n = write(m_master, input->data(), input->size());
            if (n > 0) {
                input->remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }

    termios m_starting = startingSettings();
    pid_t m_pid = -1;
    int m_master = -1;
    int m_commandPipe = -1;
    int m_restPipe = -1;
    int m_stopsPipe = -1;
    std::string m_output;
    std::optional<int> m_status;
};

// Pastes `typed` at the prompt and waits for the child to end normally, with the
// terminal's settings back as they were.
PastingSession::Outcome paste(std::string_view typed, std::string* output = nullptr,
                              std::chrono::milliseconds waitForRest = {}) {
    PastingSession session({.waitForRest = waitForRest});
    EXPECT_TRUE(session.waitForPrompt()) << session.output();
    session.type(typed);
    PastingSession::Outcome outcome = session.finish();
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << "status " << outcome.status;
    EXPECT_TRUE(sameSettings(outcome.settings, session.starting()));
    if (output != nullptr) {
        *output = session.output();
    }
    return outcome;
}

std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

// Everything pasted is the input, the lines after a complete command included: none
// is left in the terminal for the shell.
TEST(CommandInputTest, APasteIsReadWholeAndNothingIsLeftForTheShell) {
    const std::string longURL = "curl 'https://h.test/?q=" + repeated('u', 6000) + "'\n";
    const std::string longCookie = "  -H 'Cookie: " + repeated('c', 20000) + "'\n";
    struct Case {
        const char* name;
        std::string typed;
        std::string command;
    };
    const Case cases[] = {
        {"continuation and a quoted line break", "curl -H 'A: b' \\\n  -d 'x\ny' h.test\n",
         "curl -H 'A: b' \\\n  -d 'x\ny' h.test\n"},
        // Canonical mode cut lines at 4,095 bytes.
        {"a line of 6,000 bytes", longURL, longURL},
        {"a line of 20,000 bytes", "curl h.test \\\n" + longCookie,
         "curl h.test \\\n" + longCookie},
        {"blanks after a backslash", "curl h.test \\ \t\n  -X PUT\n",
         "curl h.test \\ \t\n  -X PUT\n"},
        {"blanks after a caret", "curl h.test ^  \n  -X PUT\n", "curl h.test ^  \n  -X PUT\n"},
        {"blanks after a backtick", "curl h.test `\t\n  -X PUT\n", "curl h.test `\t\n  -X PUT\n"},
        // The terminal maps Enter's CR to LF (ICRNL).
        {"lines ended by CR", "curl h.test \\ \r  -X PUT\r", "curl h.test \\ \n  -X PUT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        const std::string after = "touch never-run\n";
        const auto outcome = paste(c.typed + after, &output);
        EXPECT_EQ(outcome.command.size(), c.command.size() + after.size());
        EXPECT_TRUE(outcome.command == c.command + after) << outcome.command.substr(0, 200);
        EXPECT_EQ(outcome.rest, "");
        // The user sees the paste; the terminal shows LF as CR LF (ONLCR).
        const std::string lastLine =
            c.command.substr(c.command.rfind('\n', c.command.size() - 2) + 1);
        EXPECT_NE(output.find(lastLine.substr(0, lastLine.size() - 1) + "\r\n"), std::string::npos);
    }
}

// The echo waits while the terminal is busy writing: a terminal that writes a long
// paste before it reads any output again is never kept waiting for room.
TEST(CommandInputTest, ATerminalThatPastesBeforeItReadsGetsTheWholePasteRead) {
    PastingSession session;
    ASSERT_TRUE(session.waitForPrompt()) << session.output();
    const std::string line = "curl h.test/" + repeated('a', 100000) + "\n";
    session.typeWithoutTakingOutput(line);
    const auto outcome = session.finish();
    EXPECT_TRUE(outcome.command == line) << outcome.command.size();
    EXPECT_NE(session.output().find(repeated('a', 100000) + "\r\n"), std::string::npos);
}

// Bracketed paste is on while the prompt reads and off after it. A paste between its
// marks is text whatever it holds: the keys that end, erase, interrupt or stop are
// bytes of it. What is echoed never drives the terminal: an escape sequence in a
// paste shows as ^[, a bidirectional control as U+FFFD.
TEST(CommandInputTest, ABracketedPasteIsTextWhateverItHolds) {
    const std::string start = "\x1b[200~";
    const std::string end = "\x1b[201~";
    struct Case {
        const char* name;
        std::string typed;
        std::string command;
        std::string echoed;
    };
    const Case cases[] = {
        {"several commands and the keys that edit",
         start + "curl h.test/a \\\r  -d 'x\x04\x7F\x03\x1A'\rcurl h.test/b\r" + end,
         "curl h.test/a \\\n  -d 'x\x04\x7F\x03\x1A'\ncurl h.test/b\n", "-d 'x^D^?^C^Z'\r\n"},
        {"a paste without its last line end, then Enter", start + "curl h.test" + end + "\r",
         "curl h.test\n", "curl h.test\r\n"},
        {"escape sequences",
         start + "curl h.test -H 'T: \x1b]0;title\x07\x1b]52;c;aGk=\x07'\r" + end,
         "curl h.test -H 'T: \x1b]0;title\x07\x1b]52;c;aGk=\x07'\n",
         "T: ^[]0;title^G^[]52;c;aGk=^G'"},
        {"an ESC typed outside a paste", "curl h.test/\x1b[A\r", "curl h.test/\x1b[A\n",
         "h.test/^[[A\r\n"},
        {"invisible characters", start + "curl h.test/\u202Eab\u200B\xC2\x9B\r" + end,
         "curl h.test/\u202Eab\u200B\xC2\x9B\n", "h.test/\uFFFDab\uFFFD\uFFFD\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PastingSession session;
        ASSERT_TRUE(session.waitForPrompt()) << session.output();
        ASSERT_TRUE(session.waitForOutput("\x1b[?2004h"));
        session.type(c.typed);
        const auto outcome = session.finish();
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
        EXPECT_EQ(outcome.command, c.command);
        EXPECT_EQ(outcome.rest, "");
        EXPECT_TRUE(sameSettings(outcome.settings, session.starting()));
        const std::string& output = session.output();
        EXPECT_NE(output.find(c.echoed), std::string::npos) << output;
        EXPECT_EQ(output.find("\x1b]"), std::string::npos) << output;
        EXPECT_EQ(output.find("\u202E"), std::string::npos) << output;
        EXPECT_NE(output.find("\x1b[?2004l", output.find("\x1b[?2004h")), std::string::npos);
    }
}

// Ctrl-D ends the input; what comes after it, in the same paste or soon after, is read
// and dropped, and the user is told how many lines.
TEST(CommandInputTest, WhatComesAfterTheEndOfInputIsDroppedWithAWord) {
    std::string output;
    const auto outcome = paste("curl h.test \\\n\x04touch never-run\n\nrm -r never\n", &output);
    EXPECT_EQ(outcome.command, "curl h.test \\\n");
    EXPECT_EQ(outcome.rest, "");
    EXPECT_NE(output.find("dropped 2 lines that came after the end of the input"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Ctrl-D to finish, Ctrl-C to cancel"), std::string::npos);
}

TEST(CommandInputTest, LineEditingAsTheTerminalDidIt) {
    struct Case {
        const char* name;
        std::string typed;
        std::string command;
    };
    const Case cases[] = {
        // Ctrl-D at the start of a line ends the input.
        {"end of input ends an unfinished paste", "curl 'h.test\n\x04", "curl 'h.test\n"},
        {"end of input with nothing pasted", "\x04", ""},
        // The first Ctrl-D hands a started line over as it stands, the second ends.
        {"end of input in a started line", "curl 'h.te\x04st\x04\x04", "curl 'h.test"},
        // After a complete command, one Ctrl-D is enough.
        {"end of input after a complete command", "curl h.test\x04", "curl h.test"},
        {"erase takes back the last character", "curl h.tesx\x7Ft\n", "curl h.test\n"},
        {"erase takes back a whole UTF-8 character", "curl h.test/\u00E9\x7F\n", "curl h.test/\n"},
        {"erase stops at the start of the line", "curl h.test \\\n\x7F\x7F-X PUT\n",
         "curl h.test \\\n-X PUT\n"},
        {"erase stops where a Ctrl-D handed the line over", "curl 'h\x04\x7F\x7F.test'\n",
         "curl 'h.test'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paste(c.typed).command, c.command);
    }
}

TEST(CommandInputTest, AFatalSignalPutsTheTerminalBackAndEndsTheProcess) {
    struct Case {
        const char* name;
        int signal;
        bool typed;  // from the keyboard, or sent with kill
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PastingSession session;
        ASSERT_TRUE(session.waitForPrompt()) << session.output();
        termios reading{};
        ASSERT_EQ(tcgetattr(session.master(), &reading), 0);
        EXPECT_EQ(reading.c_lflag & ICANON, 0u) << "still in canonical mode while reading";
        session.type("curl 'h.te");
        if (c.typed) {
            session.type("\x03");
        } else {
            kill(session.pid(), c.signal);
        }
        const auto outcome = session.finish();
        EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == c.signal)
            << "status " << outcome.status;
        EXPECT_TRUE(sameSettings(outcome.settings, session.starting()));
        EXPECT_EQ(outcome.command, "");
    }
}

// Ctrl-Z gives the shell its terminal as it was; the reading mode comes back when the
// job goes on. A shell that restored its own settings while the job was stopped may
// leave them in place when it continues the job: that is undone as well.
TEST(CommandInputTest, StoppingAndContinuingKeepsTheReadingMode) {
    const std::string tail = repeated('a', 6000) + "\n";
    {
        SCOPED_TRACE("Ctrl-Z, then the job continues");
        PastingSession session({.asAJob = true});
        ASSERT_TRUE(session.waitForPrompt()) << session.output();
        session.type("curl h.test/");
        // Ctrl-Z drops what the terminal holds unread (no NOFLSH): wait for the echo.
        ASSERT_TRUE(session.waitForOutput("curl h.test/"));
        session.type("\x1a");
        const std::optional<termios> stopped = session.settingsWhenStopped();
        ASSERT_TRUE(stopped.has_value());
        EXPECT_TRUE(sameSettings(*stopped, session.starting()));
        ASSERT_TRUE(session.waitForReadingMode());
        session.type(tail);
        const auto outcome = session.finish();
        EXPECT_TRUE(outcome.command == "curl h.test/" + tail) << outcome.command.size();
        EXPECT_TRUE(sameSettings(outcome.settings, session.starting()));
    }
    {
        SCOPED_TRACE("continued after the settings were reset");
        PastingSession session;
        ASSERT_TRUE(session.waitForPrompt()) << session.output();
        ASSERT_EQ(tcsetattr(session.master(), TCSANOW, &session.starting()), 0);
        kill(session.pid(), SIGCONT);
        ASSERT_TRUE(session.waitForReadingMode());
        session.type("curl h.test/" + tail);
        const auto outcome = session.finish();
        EXPECT_TRUE(outcome.command == "curl h.test/" + tail) << outcome.command.size();
        EXPECT_TRUE(sameSettings(outcome.settings, session.starting()));
    }
}

}  // namespace
}  // namespace sablewick::cli
