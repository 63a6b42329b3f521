// PromptTest.cpp: the paste prompt of the real executable on a real terminal, with an
// interactive shell reading the same terminal after it, as a user has it; and text
// quoted from a hostile command never reaching that terminal as it is.
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sablewick {
namespace {

using Clock = std::chrono::steady_clock;

// A program on a pseudo-terminal, driven as a terminal emulator drives it.
class Terminal {
  public:
    explicit Terminal(const std::vector<std::string>& argv) {
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            alarm(60);
            ::setenv("COLUMNS", "80", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);  // drawn characters, not their stand-ins
            ::setenv("NO_COLOR", "1", 1);
            ::setenv("PS1", "$ ", 1);
            ::unsetenv("ENV");
            std::vector<char*> args;
            for (const std::string& arg : argv) {
                args.push_back(const_cast<char*>(arg.c_str()));
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }

    ~Terminal() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
    }

    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Writes `bytes` as one write, as a terminal hands over a paste, taking in output
    // meanwhile.
    void type(std::string_view bytes) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!bytes.empty() && Clock::now() < deadline) {
            pump(&bytes, 50);
        }
        EXPECT_TRUE(bytes.empty());
    }

    // Waits until the terminal has shown `text` after what was shown before `from`.
    bool waitFor(std::string_view text, std::size_t from = 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (m_output.find(text, from) == std::string::npos && Clock::now() < deadline) {
            pump(nullptr, 50);
        }
        return m_output.find(text, from) != std::string::npos;
    }

    // Everything shown, until the program ends.
    const std::string& untilEnd() {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            pollfd ready{m_master, POLLIN, 0};
            if (poll(&ready, 1, 50) < 0) {
                break;
            }
            char buffer[8192];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                m_output.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                break;  // EIO: the program is gone and the terminal with it
            }
        }
        return m_output;
    }

    const std::string& output() const { return m_output; }

  private:
    void pump(std::string_view* input, int timeoutMs) {
        pollfd ready{m_master, static_cast<short>(POLLIN | (input != nullptr ? POLLOUT : 0)), 0};
        if (poll(&ready, 1, timeoutMs) <= 0) {
            return;
        }
        char buffer[8192];
        for (ssize_t n; (n = read(m_master, buffer, sizeof buffer)) > 0;) {
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        if (input != nullptr && (ready.revents & POLLOUT) != 0) {
            const ssize_t n = write(m_master, input->data(), input->size());
            if (n > 0) {
                input->remove_prefix(static_cast<std::size_t>(n));
            }
        }
    }

    pid_t m_pid = -1;
    int m_master = -1;
    std::string m_output;
};

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// An interactive sh starts `sablewick import` at its prompt; a paste follows, with
// lines after the command that the shell would run. Once Sablewick is done, the shell
// is given one line of its own: only that line may run.
TEST(PromptTest, NothingPastedAtThePromptReachesTheShell) {
    const test::TempDir home;
    const std::string start = "\x1b[200~";
    const std::string end = "\x1b[201~";
    struct Case {
        const char* name;
        std::string paste;  // {} stands for the file that must never be made
        bool droppedNote;
    };
    const Case cases[] = {
        {"without bracketed paste", "curl http://h.test/a\rtouch {}\rcurl -s http://h.test/b\r",
         false},
        {"with bracketed paste", start + "curl http://h.test/a\rtouch {}\r" + end, false},
        {"a command, Ctrl-D and more", "curl http://h.test/a\r\x04touch {}\rtouch {}\r", true},
        {"a paste holding Ctrl-Z", "curl http://h.test/a\r\x1Atouch {}\rtouch {}\r", true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string marker = home.path() + "/made-" + std::to_string(++number);
        std::string paste = c.paste;
        for (std::size_t at; (at = paste.find("{}")) != std::string::npos;) {
            paste.replace(at, 2, marker);
        }
        Terminal shell({"/bin/sh", "-i"});
        ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
        shell.type(std::string("'") + SABLEWICK_BINARY + "' import; echo \"st\"\"atus=$?\"\r");
        ASSERT_TRUE(shell.waitFor("Paste your cURL command (Ctrl-D to finish, Ctrl-C to cancel)"))
            << shell.output();
        ASSERT_TRUE(shell.waitFor("\x1b[?2004h"));
        shell.type(paste);
        ASSERT_TRUE(shell.waitFor("status=")) << shell.output();
        if (c.paste.find('\x1A') != std::string::npos) {
            // Stopped as Ctrl-Z stops a job, with nothing of the paste left to the shell;
            // brought back, it reads on until Ctrl-D.
            const std::size_t stopped = shell.output().size();
            shell.type("fg\r");
            ASSERT_TRUE(shell.waitFor("\x1b[?2004h", stopped)) << shell.output();
            shell.type("\x04");
            ASSERT_TRUE(shell.waitFor("GET http://h.test/a", stopped)) << shell.output();
        }
        shell.type("echo done-$((6*7))\r");
        ASSERT_TRUE(shell.waitFor("done-42")) << shell.output();
        EXPECT_FALSE(exists(marker)) << shell.output();
        EXPECT_NE(shell.output().find("\x1b[?2004l"), std::string::npos);
        EXPECT_EQ(shell.output().find("dropped 2 lines") != std::string::npos, c.droppedNote)
            << shell.output();
    }
}

TEST(PromptTest, AnEmptyInputSaysSo) {
    Terminal sablewick({SABLEWICK_BINARY, "import"});
    ASSERT_TRUE(sablewick.waitFor("Paste your cURL command")) << sablewick.output();
    sablewick.type("\r\x04");
    const std::string& shown = sablewick.untilEnd();
    EXPECT_NE(shown.find("Nothing was pasted"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("should start with"), std::string::npos) << shown;
}

// Text quoted from the command, in a warning and in an error, reaches the terminal as
// the card shows it: an OSC 52 clipboard write or an OSC 0 title never gets there.
TEST(PromptTest, QuotedTextNeverDrivesTheTerminal) {
    const std::string osc = "\x1b]52;c;ZWNobyBoaQ==\x07\x1b]0;pwned\x07\xC2\x9B\u202E";
    const std::vector<std::vector<std::string>> runs = {
        {SABLEWICK_BINARY, "import", "curl -x '" + osc + "' http://h.test/"},
        {SABLEWICK_BINARY, "run", "curl 'http://h.test:99999/" + osc + "'"},
        {SABLEWICK_BINARY, "import", "curl http://h.test/ -H 'X: " + osc + "' -d '" + osc + "'"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.back());
        Terminal terminal(run);
        const std::string& shown = terminal.untilEnd();
        EXPECT_NE(shown.find("\uFFFD]52;c;ZWNobyBoaQ==\uFFFD\uFFFD]0;pwned\uFFFD\uFFFD\uFFFD"),
                  std::string::npos)
            << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\u202E"), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace sablewick
