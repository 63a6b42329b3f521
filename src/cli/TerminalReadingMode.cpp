// TerminalReadingMode.cpp: the reading mode, and the signal handlers that put the
// terminal back when the process ends or stops.
#include "cli/TerminalReadingMode.h"

#include <climits>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// What the signal handlers need, set before they are installed. `restoreOnExit`
// holds while the terminal may be in the reading mode, `keepReadingMode` while
// reading goes on (a stop and continue then brings the mode back).
struct TerminalState {
    int fd = -1;
    int out = -1;  // where the paste mode is switched, or -1
    termios saved{};
    termios readingMode{};
    volatile std::sig_atomic_t restoreOnExit = 0;
    volatile std::sig_atomic_t keepReadingMode = 0;
};

TerminalState terminalState;

constexpr char pasteModeOn[] = "\x1b[?2004h";
constexpr char pasteModeOff[] = "\x1b[?2004l";

// Only async-signal-safe calls from here to the end of `onStop`.

void writeControl(const char* sequence, std::size_t length) {
    if (terminalState.out >= 0) {
        const ssize_t ignored = write(terminalState.out, sequence, length);
        static_cast<void>(ignored);  // a terminal with no room or gone keeps its mode
    }
}

void putTerminalBack() {
    if (terminalState.restoreOnExit != 0) {
        writeControl(pasteModeOff, sizeof pasteModeOff - 1);
        tcsetattr(terminalState.fd, TCSANOW, &terminalState.saved);
    }
}

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void onEndingSignal(int signal) {
    // What is still pending was typed or pasted for this reader, never for the shell.
    if (terminalState.restoreOnExit != 0) {
        tcflush(terminalState.fd, TCIFLUSH);
    }
    putTerminalBack();
    // The signal is blocked while its handler runs: raised again under its default
    // action, it ends the process as soon as this returns, with the status a shell
    // expects (interrupted, terminated, hung up).
    setAction(signal, SIG_DFL);
    raise(signal);
}

void onContinue(int) {
    const int savedErrno = errno;
    if (terminalState.keepReadingMode != 0) {
        tcsetattr(terminalState.fd, TCSANOW, &terminalState.readingMode);
        writeControl(pasteModeOn, sizeof pasteModeOn - 1);
    }
    errno = savedErrno;
}

// Ctrl-Z: the shell gets the terminal as it was, and the reading mode comes back when
// the process goes on.
void onStop(int) {
    const int savedErrno = errno;
    putTerminalBack();
    setAction(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stops here, unless the process group is orphaned
    setAction(SIGTSTP, onStop);
    onContinue(SIGCONT);
    errno = savedErrno;
}

// A description of the terminal of its own, for the echo and the paste mode's
// switches: non-blocking without touching the flags of the one the shell shares, so
// that a terminal busy writing a long paste never keeps the reader waiting for room.
int openTerminalOut(int fd) {
    char name[PATH_MAX];
    if (ttyname_r(fd, name, sizeof name) != 0) {
        return -1;
    }
    return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

TerminalReadingMode::TerminalReadingMode(int fd)
    : m_handlers{
          {SIGINT, onEndingSignal}, {SIGQUIT, onEndingSignal}, {SIGTERM, onEndingSignal},
          {SIGHUP, onEndingSignal}, {SIGTSTP, onStop},         {SIGCONT, onContinue},
      } {
    if (tcgetattr(fd, &m_before) != 0) {
        return;
    }
    m_terminalOut = openTerminalOut(fd);
    m_echoFd = (m_before.c_lflag & ECHO) != 0 ? m_terminalOut : -1;
    termios reading = m_before;
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG);
    if (m_echoFd >= 0) {
        reading.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    }
    reading.c_cc[VMIN] = 1;
    reading.c_cc[VTIME] = 0;
    terminalState.fd = fd;
    terminalState.out = m_terminalOut;
    terminalState.saved = m_before;
    terminalState.readingMode = reading;
    installHandlers();
    terminalState.restoreOnExit = 1;
    terminalState.keepReadingMode = 1;
    // tcsetattr succeeds when any of the changes took: only a terminal that reads
    // without ICANON counts.
    termios now{};
    if (tcsetattr(fd, TCSANOW, &reading) == 0 && tcgetattr(fd, &now) == 0 &&
        (now.c_lflag & ICANON) == 0) {
        m_active = true;
        writeControl(pasteModeOn, sizeof pasteModeOn - 1);
        return;
    }
    terminalState.keepReadingMode = 0;
    tcsetattr(fd, TCSANOW, &m_before);
    terminalState.restoreOnExit = 0;
    restoreHandlers();
    if (m_terminalOut >= 0) {
        close(m_terminalOut);
        m_terminalOut = -1;
        m_echoFd = -1;
    }
    terminalState.out = -1;
}

TerminalReadingMode::~TerminalReadingMode() {
    if (!m_active) {
        return;
    }
    // In this order, a signal at any point finds the terminal as it should be.
    terminalState.keepReadingMode = 0;
    putTerminalBack();
    terminalState.restoreOnExit = 0;
    restoreHandlers();
    terminalState.out = -1;
    if (m_terminalOut >= 0) {
        close(m_terminalOut);
    }
}

void TerminalReadingMode::putBack() const {
    if (m_active) {
        putTerminalBack();
    }
}

void TerminalReadingMode::resume() const {
    if (m_active && terminalState.keepReadingMode != 0) {
        onContinue(SIGCONT);
    }
}

void TerminalReadingMode::installHandlers() {
    for (Handler& handler : m_handlers) {
        handler.installed = sigaction(handler.signal, nullptr, &handler.previous) == 0 &&
                            (handler.previous.sa_flags & SA_SIGINFO) == 0 &&
                            handler.previous.sa_handler == SIG_DFL;
        if (handler.installed) {
            setAction(handler.signal, handler.action);
        }
    }
}

void TerminalReadingMode::restoreHandlers() {
    for (Handler& handler : m_handlers) {
        if (handler.installed) {
            sigaction(handler.signal, &handler.previous, nullptr);
            handler.installed = false;
        }
    }
}

}  // namespace sablewick::cli
