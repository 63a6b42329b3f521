// TerminalReadingMode.h: a terminal read without its canonical line editing while a
// paste comes in, and given its own settings back however reading ends.
#pragma once

#include <csignal>
#include <termios.h>

namespace sablewick::cli {

/// For the life of the object, the terminal on `fd` reads without ICANON (no line
/// length limit) and without ISIG (the reader acts on Ctrl-C and Ctrl-Z itself, so
/// that the same bytes inside a paste are text), in bracketed paste mode (a paste
/// arrives between ESC [ 200 ~ and ESC [ 201 ~), and, when this process can write the
/// echo itself through a description of its own that never blocks, without ECHO. Its
/// settings and bracketed paste mode come back as they were when the object ends, on
/// SIGINT, SIGQUIT, SIGTERM and SIGHUP (each then drops the input still pending and
/// ends the process under its default action), and while Ctrl-Z keeps the process
/// stopped; SIGCONT brings the reading mode back. Signals the process ignores or
/// handles itself are left alone. When the terminal does not take the mode, nothing
/// changes and `active` is false. One object at a time: the signal handlers share one
/// record of the terminal.
class TerminalReadingMode {
  public:
    explicit TerminalReadingMode(int fd);
    ~TerminalReadingMode();

    TerminalReadingMode(const TerminalReadingMode&) = delete;
    TerminalReadingMode& operator=(const TerminalReadingMode&) = delete;

    /// Whether the terminal reads without ICANON: the caller edits the line.
    bool active() const { return m_active; }

    /// Where the echo goes (non-blocking), or -1 when the terminal echoes itself or
    /// nothing is echoed.
    int echoFd() const { return m_echoFd; }

    /// The terminal's settings from before: its special characters and echo flags.
    const termios& before() const { return m_before; }

    /// Puts the terminal's settings and paste mode back now, before the process
    /// stops or ends itself on a key the reader read (Ctrl-Z, Ctrl-C).
    void putBack() const;
    /// Brings the reading mode back after `putBack`.
    void resume() const;

  private:
    struct Handler {
        int signal;
        void (*action)(int);
        struct sigaction previous {};
        bool installed = false;
    };

    void installHandlers();
    void restoreHandlers();

    bool m_active = false;
    int m_echoFd = -1;
    int m_terminalOut = -1;  // non-blocking, for the paste mode's switches and the echo
    termios m_before{};
    Handler m_handlers[6];
};

}  // namespace sablewick::cli
