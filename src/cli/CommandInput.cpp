// CommandInput.cpp: reading the command from an argument, a pipe or a paste.
//
// In canonical mode a terminal hands over a line only once it ends, and keeps at most
// 4,095 bytes of it: a longer line, as cookies and tokens copied from a browser often
// are, was cut short without a word or never ended. A paste is read with the
// terminal's canonical mode off instead (TerminalReadingMode.h), and this reader does
// what that mode did for the user: Enter ends a line, Ctrl-D on an empty line ends
// the input, the erase character takes back a character of the current line, and
// what is read is echoed. Bytes are read one at a time, so that what follows the
// command's last line stays in the terminal for the shell, as it did.
//
// Bracketed paste stays off: it would not lengthen a line, and with a paste that goes
// on past the command, the end marker would be left to the shell, or the rest of the
// paste swallowed.
#include "cli/CommandInput.h"

#include "curl_import/Normalization.h"
#include "curl_import/ShellWords.h"
#include "model/Text.h"

#include "cli/TerminalReadingMode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// Reads in large blocks: a 10 MB command through a stream iterator would take
// most of a second.
std::expected<std::string, InputError> readAll(int fd) {
    std::string text;
    std::size_t used = 0;
    std::size_t capacity = 64 * 1024;
    // A file's size is known: one buffer of that size (and a byte to see the end)
    // takes it in one read, with no doubling and no copies.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        capacity = std::max(capacity, static_cast<std::size_t>(info.st_size) + 1);
    }
    for (;;) {
        ssize_t got = 0;
        text.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
            do {
                got = read(fd, buffer + used, size - used);
            } while (got < 0 && errno == EINTR);
            return used + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        });
        if (got < 0) {
            return std::unexpected(InputError{errno});
        }
        if (got == 0) {
            text.resize(used);
            return text;
        }
        used += static_cast<std::size_t>(got);
        if (used == capacity) {
            capacity *= 2;
        }
    }
}

// ---- Reading the paste ----------------------------------------------------------

// The paste as canonical mode would have kept it: the text, and where its current
// line starts (the part an erase may shorten, that Ctrl-D hands over or, empty, ends
// the input with).
class PasteReader {
  public:
    PasteReader(int fd, const TerminalReadingMode& mode)
        : m_fd(fd), m_editing(mode.active()), m_echoFd(mode.echoFd()) {
        m_endOfFile = mode.before().c_cc[VEOF];
        m_erase = mode.before().c_cc[VERASE];
        m_echoControl = (mode.before().c_lflag & ECHOCTL) != 0;
    }

    std::string read() {
        std::size_t waiting = 0;  // bytes the terminal is known to hold
        for (;;) {
            if (waiting == 0) {
                waiting = waitForInput();
            }
            char c = 0;
            const ssize_t got = ::read(m_fd, &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            waiting -= waiting > 0 ? 1 : 0;
            const Step step = m_editing ? edit(c) : take(c);
            if (step == Step::endOfInput ||
                (step == Step::lineEnded && isCompleteCommand(m_text))) {
                break;
            }
        }
        finishEcho();
        return std::move(m_text);
    }

  private:
    static constexpr char disabled = static_cast<char>(_POSIX_VDISABLE);

    enum class Step { more, lineEnded, endOfInput };

    Step take(char c) {
        m_text.push_back(c);
        if (c != '\n') {
            return Step::more;
        }
        m_lineStart = m_text.size();
        return Step::lineEnded;
    }

    // Takes one byte as canonical mode would.
    Step edit(char c) {
        if (c == m_endOfFile && c != disabled) {
            if (m_lineStart == m_text.size()) {
                return Step::endOfInput;
            }
            // Canonical mode hands a started line over as it stands; the next Ctrl-D
            // finds nothing left to hand over and ends the input.
            m_lineStart = m_text.size();
            return Step::more;
        }
        if (c == m_erase && c != disabled) {
            eraseCharacter();
            return Step::more;
        }
        if (c == '\r') {
            c = '\n';  // Enter, where the terminal does not map it (ICRNL) itself
        }
        echo(c);
        return take(c);
    }

    // One character, a UTF-8 sequence whole, one column on the screen as canonical
    // mode takes it back.
    void eraseCharacter() {
        if (m_lineStart == m_text.size()) {
            return;
        }
        std::size_t start = m_text.size() - 1;
        while (start > m_lineStart && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const bool shownAsCaret = m_echoControl && isControl(m_text[start]);
        m_text.resize(start);
        if (m_echoFd >= 0) {
            m_echo += shownAsCaret ? "\b\b  \b\b" : "\b \b";
        }
    }

    static bool isControl(char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == '\x7F';
    }

    void echo(char c) {
        if (m_echoFd < 0) {
            return;
        }
        if (m_echoControl && isControl(c)) {
            m_echo += '^';
            m_echo += static_cast<char>(c ^ 0x40);
        } else {
            m_echo += c;
        }
    }

    // Writes as much of the echo as the terminal has room for, without waiting.
    void writeEcho() {
        while (m_echoSent < m_echo.size()) {
            const ssize_t n =
                write(m_echoFd, m_echo.data() + m_echoSent, m_echo.size() - m_echoSent);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return;
            }
            if (n <= 0) {
                m_echoSent = m_echo.size();  // a terminal that is gone takes no echo
                break;
            }
            m_echoSent += static_cast<std::size_t>(n);
        }
        m_echo.clear();
        m_echoSent = 0;
    }

    // Echoes what was read so far, then waits until the terminal holds input, echoing
    // as room comes. Gives how many bytes the terminal holds, 0 when unknown (the next
    // read then waits). A paste comes in while the echo waits for the terminal, as
    // the terminal writing the paste may read nothing until it is done; echoing once
    // per batch keeps the calls per byte to the one read.
    std::size_t waitForInput() {
        for (;;) {
            if (!m_echo.empty()) {
                writeEcho();
            }
            int count = 0;
            if (ioctl(m_fd, FIONREAD, &count) == 0 && count > 0) {
                return static_cast<std::size_t>(count);
            }
            if (m_echo.empty()) {
                return 0;
            }
            pollfd ready[] = {{m_fd, POLLIN, 0}, {m_echoFd, POLLOUT, 0}};
            if ((poll(ready, 2, -1) < 0 && errno != EINTR) || ready[0].revents != 0) {
                return 0;
            }
        }
    }

    // The rest of the echo, while the terminal takes it.
    void finishEcho() {
        while (!m_echo.empty()) {
            writeEcho();
            pollfd ready{m_echoFd, POLLOUT, 0};
            if (!m_echo.empty() && poll(&ready, 1, 1000) <= 0) {
                return;
            }
        }
    }

    int m_fd;
    bool m_editing;
    int m_echoFd;
    char m_endOfFile = disabled;
    char m_erase = disabled;
    bool m_echoControl = false;
    std::string m_text;
    std::size_t m_lineStart = 0;
    std::string m_echo;
    std::size_t m_echoSent = 0;
};

}  // namespace

bool isCompleteCommand(const std::string& text) {
    if (text::trimWhitespaceAndNewlines(text).empty()) {
        return false;
    }
    // A line that ends in a continuation character (POSIX backslash, Windows caret,
    // PowerShell backtick), blanks after it aside, promises another line.
    if (endsInContinuation(text)) {
        return false;
    }
    // Quotes are counted as the shell the command was copied for counts them: a
    // caret-quoted cmd copy may hold a lone apostrophe.
    auto words = splitPastedCommand(text);
    return words.has_value() || words.error() != CurlParseError::unterminatedQuote;
}

std::string message(const InputError& error) {
    return std::string("Couldn't read the cURL command from standard input: ") +
           std::strerror(error.code) + ".";
}

std::expected<std::string, InputError> readCommand(const std::optional<std::string>& argument) {
    if (argument && *argument != "-") {
        return *argument;
    }
    if (!isatty(STDIN_FILENO)) {
        return readAll(STDIN_FILENO);
    }
    const TerminalReadingMode mode(STDIN_FILENO);
    std::cerr << "Paste your cURL command" << std::endl;
    return PasteReader(STDIN_FILENO, mode).read();
}

}  // namespace sablewick::cli
