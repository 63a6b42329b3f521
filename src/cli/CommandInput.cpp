// CommandInput.cpp: reading the command from an argument, a pipe or a paste.
//
// In canonical mode a terminal hands over a line only once it ends, and keeps at most
// 4,095 bytes of it: a longer line, as cookies and tokens copied from a browser often
// are, was cut short without a word or never ended. A paste is read with the
// terminal's canonical mode off instead (TerminalReadingMode.h), and this reader does
// what that mode did for the user: Enter ends a line, Ctrl-D on an empty line ends
// the input, the erase character takes back a character of the current line, and
// what is read is echoed.
//
// The prompt owns the whole paste. It is where people paste text they never meant
// for a shell (a chat message, a page of docs), and a line left in the terminal would
// run in the shell the moment Sablewick exits. So everything pasted is read, several
// commands being several requests as in an argument, and whatever is still pending
// when the input ends is read and dropped with a word. Bracketed paste tells where a
// paste ends; without it, input that goes on arriving within a short quiet interval
// is taken for the same paste.
#include "cli/CommandInput.h"

#include "cli/TerminalReadingMode.h"
#include "curl_import/Normalization.h"
#include "curl_import/ShellWords.h"
#include "model/Text.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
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

using Clock = std::chrono::steady_clock;

constexpr std::string_view pasteStart = "\x1b[200~";
constexpr std::string_view pasteEnd = "\x1b[201~";

// Whether the text read so far is complete commands. It is checked from the last line
// end where it was complete: whatever follows, what came before stays complete (no
// quote open, no continuation), so a long paste is read once, not again at each check.
class CompletenessCheck {
  public:
    bool isComplete(std::string_view text) {
        m_settled = std::min(m_settled, text.size());
        const std::string_view rest = text.substr(m_settled);
        const bool complete =
            text::trimWhitespaceAndNewlines(rest).empty() ? m_settled > 0 : isCompleteCommand(rest);
        if (complete && text.ends_with('\n')) {
            m_settled = text.size();
        }
        return complete;
    }

  private:
    std::size_t m_settled = 0;
};

// The position in `text` where its last UTF-8 sequence starts when that sequence is
// cut short by the end of `text`, else the size of `text`.
std::size_t completeUTF8Prefix(std::string_view text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}

// The paste as canonical mode would have kept it: the text, and where its current
// line starts (the part an erase may shorten, that Ctrl-D hands over or, empty, ends
// the input with).
class PasteReader {
  public:
    PasteReader(int fd, const TerminalReadingMode& mode, int quietMs)
        : m_fd(fd),
          m_mode(mode),
          m_editing(mode.active()),
          m_echoFd(mode.echoFd()),
          m_quietMs(quietMs),
          m_block(64 * 1024, '\0') {
        const termios& before = mode.before();
        m_endOfFile = before.c_cc[VEOF];
        m_erase = before.c_cc[VERASE];
        if ((before.c_lflag & ISIG) != 0) {
            m_interrupt = before.c_cc[VINTR];
            m_quit = before.c_cc[VQUIT];
            m_suspend = before.c_cc[VSUSP];
        }
        for (int byte = 0; byte < 0x20; ++byte) {
            m_stops[static_cast<unsigned char>(byte)] = true;
        }
        m_stops[0x7F] = true;
        m_stops[0x1B] = true;
        for (const char special : {m_endOfFile, m_erase, m_interrupt, m_quit, m_suspend}) {
            if (special != disabled) {
                m_stops[static_cast<unsigned char>(special)] = true;
            }
        }
    }

    TerminalPaste read() {
        for (;;) {
            const bool mayEnd = !m_inPaste && m_escape.empty() && m_text.ends_with('\n') &&
                                m_lineStart == m_text.size() && !m_checkedWhileQuiet;
            if (waitForInput(mayEnd ? m_quietMs : -1) == Wait::quiet) {
                m_checkedWhileQuiet = true;
                if (m_check.isComplete(m_text)) {
                    dropPending(0);
                    return finish(false);
                }
                continue;
            }
            const ssize_t got = ::read(m_fd, m_block.data(), m_block.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                return finish(false);  // the terminal is gone, or canonical mode's Ctrl-D
            }
            m_checkedWhileQuiet = false;
            const std::string_view block(m_block.data(), static_cast<std::size_t>(got));
            const std::size_t used = take(block);
            if (m_ending == Ending::none && !m_suspending) {
                continue;
            }
            countDropped(block.substr(used));
            if (m_suspending) {
                m_suspending = false;
                suspend();
                continue;
            }
            dropPending(m_quietMs);
            if (m_ending == Ending::interrupted) {
                finishEcho();
                m_mode.putBack();
                signalForeground(m_signal);
                // Still here: the signal is ignored or handled elsewhere.
                m_mode.resume();
                return finish(true);
            }
            return finish(false);
        }
    }

  private:
    static constexpr char disabled = static_cast<char>(_POSIX_VDISABLE);

    enum class Ending { none, endOfInput, interrupted };
    enum class Wait { input, quiet };

    // Takes the bytes of a block up to the one that ends the input or stops the
    // process; gives how many were taken.
    std::size_t take(std::string_view bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            const char c = bytes[pos];
            if (!m_escape.empty() || c == '\x1b') {
                ++pos;
                takeEscapeByte(c);
            } else if (!m_stops[static_cast<unsigned char>(c)]) {
                std::size_t end = pos + 1;
                while (end < bytes.size() && !m_stops[static_cast<unsigned char>(bytes[end])]) {
                    ++end;
                }
                appendRun(bytes.substr(pos, end - pos));
                pos = end;
            } else {
                ++pos;
                takeByte(c);
            }
            if (m_ending != Ending::none || m_suspending) {
                break;
            }
        }
        return pos;
    }

    // ESC and what follows it: the bracketed paste marks, or bytes like any other.
    void takeEscapeByte(char c) {
        m_escape.push_back(c);
        for (const std::string_view mark : {pasteStart, pasteEnd}) {
            if (m_escape == mark) {
                m_escape.clear();
                setInPaste(mark == pasteStart);
                return;
            }
            if (mark.starts_with(m_escape)) {
                return;
            }
        }
        // Not a mark: an ESC typed or pasted, taken with what came after it. Only the
        // last byte can be another ESC, which may start a mark of its own.
        const std::string bytes = std::move(m_escape);
        m_escape.clear();
        for (std::size_t i = 0; i < bytes.size() && m_ending == Ending::none && !m_suspending;
             ++i) {
            if (i > 0 && bytes[i] == '\x1b') {
                m_escape.push_back(bytes[i]);
            } else {
                takeByte(bytes[i]);
            }
        }
    }

    void setInPaste(bool inPaste) { m_inPaste = inPaste; }

    void appendRun(std::string_view run) {
        m_text.append(run);
        echoText(run);
    }

    // One byte that isn't part of a run: in a paste it is text, whatever it is;
    // typed, it may edit the line as canonical mode would.
    void takeByte(char c) {
        if (!m_inPaste && m_editing) {
            if (c == m_endOfFile && c != disabled) {
                endOfFile();
                return;
            }
            if (c == m_erase && c != disabled) {
                eraseCharacter();
                return;
            }
            if ((c == m_interrupt || c == m_quit) && c != disabled) {
                echoControl(c);
                echoChar('\n');
                m_ending = Ending::interrupted;
                m_signal = c == m_interrupt ? SIGINT : SIGQUIT;
                return;
            }
            if (c == m_suspend && c != disabled) {
                echoControl(c);
                m_suspending = true;
                return;
            }
        }
        if (c == '\r') {
            c = '\n';  // Enter, where the terminal does not map it (ICRNL) itself
        }
        m_text.push_back(c);
        if (c == '\n') {
            m_lineStart = m_text.size();
        }
        echoChar(c);
    }

    // Ctrl-D: on an empty line, or after complete commands, the input ends; otherwise,
    // as in canonical mode, the started line is handed over as it stands, and the next
    // Ctrl-D finds nothing left to hand over and ends the input.
    void endOfFile() {
        if (m_lineStart == m_text.size() || m_check.isComplete(m_text)) {
            m_ending = Ending::endOfInput;
            return;
        }
        m_lineStart = m_text.size();
    }

    // One character, a UTF-8 sequence whole, one column on the screen as canonical
    // mode takes it back (two for a control character echoed as ^X).
    void eraseCharacter() {
        if (m_lineStart == m_text.size()) {
            return;
        }
        std::size_t start = m_text.size() - 1;
        while (start > m_lineStart && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const bool shownAsCaret = isControl(m_text[start]);
        m_text.resize(start);
        if (m_echoFd >= 0) {
            flushEchoPartial();
            m_echo += shownAsCaret ? "\b\b  \b\b" : "\b \b";
        }
    }

    // Ctrl-Z: the terminal goes back to the shell, with nothing pending left for it.
    void suspend() {
        dropPending(0);
        finishEcho();
        m_mode.putBack();
        signalForeground(SIGTSTP);
        m_mode.resume();
    }

    // As the terminal signals its foreground process group on Ctrl-C, Ctrl-\ and
    // Ctrl-Z.
    void signalForeground(int signal) const {
        const pid_t group = tcgetpgrp(m_fd);
        if (group > 0) {
            kill(-group, signal);
        } else {
            raise(signal);
        }
    }

    // ---- What is pending when the input ends --------------------------------------

    // Reads what is pending, and what arrives until the terminal has been quiet for
    // `quietMs`, and drops it; then drops anything left in the terminal.
    void dropPending(int quietMs) {
        const auto giveUp = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < giveUp) {
            pollfd ready{m_fd, POLLIN, 0};
            const int n = poll(&ready, 1, quietMs);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const ssize_t got = ::read(m_fd, m_block.data(), m_block.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            countDropped(std::string_view(m_block.data(), static_cast<std::size_t>(got)));
        }
        tcflush(m_fd, TCIFLUSH);
    }

    // Counts the lines in dropped bytes that hold anything but the paste marks.
    void countDropped(std::string_view bytes) {
        std::string text(bytes);
        for (const std::string_view mark : {pasteStart, pasteEnd}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.erase(at, mark.size());
            }
        }
        for (const char c : text) {
            if (c == '\n' || c == '\r') {
                m_droppedLines += m_droppedLineOpen ? 1 : 0;
                m_droppedLineOpen = false;
            } else {
                m_droppedLineOpen = true;
            }
        }
    }

    TerminalPaste finish(bool cancelled) {
        if (!cancelled && !m_text.empty() && !m_text.ends_with('\n')) {
            echoChar('\n');  // what follows starts on a line of its own
        }
        flushEchoPartial();
        finishEcho();
        return TerminalPaste{.text = std::move(m_text),
                             .droppedLines = m_droppedLines + (m_droppedLineOpen ? 1 : 0),
                             .cancelled = cancelled};
    }

    // ---- The echo ----------------------------------------------------------------

    // Text as the card would show it: no escape sequence, bidirectional control or
    // zero-width character in a paste reaches the terminal as it is. A UTF-8
    // sequence cut by the end of a block waits for the rest.
    void echoText(std::string_view run) {
        if (m_echoFd < 0) {
            return;
        }
        if (m_echoPartial.empty()) {
            const std::size_t whole = completeUTF8Prefix(run);
            appendPrintable(m_echo, run.substr(0, whole));
            m_echoPartial.assign(run.substr(whole));
            return;
        }
        std::string joined = std::move(m_echoPartial);
        joined.append(run);
        const std::size_t whole = completeUTF8Prefix(joined);
        appendPrintable(m_echo, std::string_view(joined).substr(0, whole));
        m_echoPartial = joined.substr(whole);
    }

    void flushEchoPartial() {
        if (!m_echoPartial.empty()) {
            appendPrintable(m_echo, m_echoPartial);
            m_echoPartial.clear();
        }
    }

    // A control character as ^X; line feeds and tabs as they are.
    void echoControl(char c) {
        if (m_echoFd < 0) {
            return;
        }
        flushEchoPartial();
        m_echo += '^';
        m_echo += static_cast<char>(c ^ 0x40);
    }

    void echoChar(char c) {
        if (m_echoFd < 0) {
            return;
        }
        if (c == '\n' || c == '\t') {
            flushEchoPartial();
            m_echo += c;
        } else if (isControl(c)) {
            echoControl(c);
        } else {
            echoText(std::string_view(&c, 1));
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
    // as room comes; `quiet` once `timeoutMs` (unless negative) passed with none. A
    // paste comes in while the echo waits for the terminal, as the terminal writing
    // the paste may read nothing until it is done.
    Wait waitForInput(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            if (!m_echo.empty()) {
                writeEcho();
            }
            int left = -1;
            if (timeoutMs >= 0) {
                left = static_cast<int>(std::max<std::int64_t>(
                    0,
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            }
            pollfd ready[] = {{m_fd, POLLIN, 0}, {m_echoFd, POLLOUT, 0}};
            const int n = poll(ready, m_echo.empty() ? 1 : 2, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || ready[0].revents != 0) {
                return Wait::input;
            }
            if (n == 0 && timeoutMs >= 0 && Clock::now() >= deadline) {
                return Wait::quiet;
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
    const TerminalReadingMode& m_mode;
    bool m_editing;
    int m_echoFd;
    int m_quietMs;
    std::string m_block;  // one read's bytes
    char m_endOfFile = disabled;
    char m_erase = disabled;
    char m_interrupt = disabled;
    char m_quit = disabled;
    char m_suspend = disabled;
    std::array<bool, 256> m_stops{};  // the bytes a run of plain text ends at
    std::string m_text;
    std::size_t m_lineStart = 0;
    CompletenessCheck m_check;
    bool m_checkedWhileQuiet = false;
    bool m_inPaste = false;
    std::string m_escape;  // ESC and what came after it, while it may be a paste mark
    Ending m_ending = Ending::none;
    int m_signal = 0;
    bool m_suspending = false;
    std::size_t m_droppedLines = 0;
    bool m_droppedLineOpen = false;
    std::string m_echo;
    std::size_t m_echoSent = 0;
    std::string m_echoPartial;  // the start of a UTF-8 sequence the echo waits on
};

}  // namespace

bool isCompleteCommand(std::string_view text) {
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
    if (error.cancelled) {
        return "Cancelled: nothing was read.";
    }
    if (error.code == 0) {
        return "Nothing was pasted: the input ended before a cURL command.";
    }
    return std::string("Couldn't read the cURL command from standard input: ") +
           std::strerror(error.code) + ".";
}

ActionError actionError(const InputError& error) {
    using Case = CommandInputError::Case;
    return CommandInputError{.kind = error.cancelled   ? Case::cancelled
                                     : error.code == 0 ? Case::nothingPasted
                                                       : Case::unreadableInput,
                             .message = message(error)};
}

TerminalPaste readFromTerminal(int fd, std::string_view prompt, int quietMs) {
    const TerminalReadingMode mode(fd);
    if (!prompt.empty()) {
        std::cerr << prompt << std::flush;
    }
    return PasteReader(fd, mode, quietMs).read();
}

std::function<std::optional<std::string>()> standardInputForOptions() {
    auto kept = std::make_shared<std::optional<std::optional<std::string>>>();
    return [kept]() -> std::optional<std::string> {
        if (!*kept) {
            std::optional<std::string> read;
            if (!isatty(STDIN_FILENO)) {
                if (auto all = readAll(STDIN_FILENO)) {
                    read = *std::move(all);
                }
            }
            *kept = std::move(read);
        }
        return **kept;
    };
}

std::expected<std::string, InputError> readCommand(const std::optional<std::string>& argument) {
    if (argument && *argument != "-") {
        return *argument;
    }
    if (!isatty(STDIN_FILENO)) {
        return readAll(STDIN_FILENO);
    }
    TerminalPaste paste = readFromTerminal(
        STDIN_FILENO, "Paste your cURL command (Ctrl-D to finish, Ctrl-C to cancel)\n");
    if (paste.droppedLines > 0) {
        std::cerr << fmt::format(
            "sablewick: dropped {} line{} that came after the end of the input; none was "
            "read or left for the shell.\n",
            paste.droppedLines, paste.droppedLines == 1 ? "" : "s");
    }
    if (paste.cancelled) {
        return std::unexpected(InputError{.cancelled = true});
    }
    if (text::trimWhitespaceAndNewlines(paste.text).empty()) {
        return std::unexpected(InputError{});
    }
    return std::move(paste.text);
}

}  // namespace sablewick::cli
