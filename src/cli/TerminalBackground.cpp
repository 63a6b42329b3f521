// TerminalBackground.cpp: the OSC 11 query and its reply, on a terminal in raw mode
// for a moment.
#include "cli/TerminalBackground.h"

#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace sablewick::cli {
namespace {

/// The query, followed by a request for the terminal's attributes (DA1), which
/// every terminal answers: its reply marks the end of an answer to OSC 11, so a
/// terminal that ignores OSC 11 costs no wait.
constexpr std::string_view query = "\x1b]11;?\x1b\\\x1b[c";

/// Whether `text` ends with the DA1 reply "ESC [ ? … c".
bool hasAttributesReply(const std::string& text) {
    const std::size_t at = text.rfind("\x1b[?");
    return at != std::string::npos && text.find('c', at) != std::string::npos;
}

std::optional<Appearance> askBackground(std::chrono::milliseconds timeout) {
    termios before{};
    if (::tcgetattr(STDIN_FILENO, &before) != 0) {
        return std::nullopt;
    }
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        return std::nullopt;
    }
    std::string reply;
    if (::write(STDOUT_FILENO, query.data(), query.size()) == static_cast<ssize_t>(query.size())) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!hasAttributesReply(reply)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
    return appearanceFromBackgroundReply(reply);
}

}  // namespace

TerminalCapabilities terminalCapabilitiesAskingBackground(ColorChoice choice,
                                                          std::chrono::milliseconds wait) {
    TerminalEnvironment environment = currentTerminalEnvironment();
    if (!environment.colorFgBg && environment.isTerminal && ::isatty(STDIN_FILENO) == 1 &&
        !(environment.term && *environment.term == "dumb") &&
        colorModeFor(choice, terminalCapabilities(environment)) != ColorMode::none) {
        environment.reportedBackground = askBackground(wait);
    }
    return terminalCapabilities(environment);
}

}  // namespace sablewick::cli
