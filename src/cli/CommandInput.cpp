// CommandInput.cpp: reading the pasted command, line by line on a terminal.
#include "cli/CommandInput.h"

#include "curl_import/ShellWords.h"
#include "model/Text.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <unistd.h>

namespace sablewick::cli {
namespace {

// Reads in large blocks: a 10 MB command through a stream iterator would take
// most of a second.
std::string readAll(int fd) {
    std::string text;
    std::size_t used = 0;
    std::size_t capacity = 64 * 1024;
    for (;;) {
        ssize_t got = 0;
        text.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
            do {
                got = read(fd, buffer + used, size - used);
            } while (got < 0 && errno == EINTR);
            return used + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        });
        if (got <= 0) {
            text.resize(used);
            return text;
        }
        used += static_cast<std::size_t>(got);
        if (used == capacity) {
            capacity *= 2;
        }
    }
}

}  // namespace

bool isCompleteCommand(const std::string& text) {
    std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return false;
    }
    // A line that ends in a continuation character (POSIX backslash, Windows
    // caret, PowerShell backtick) promises another line.
    std::string_view body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        body.remove_suffix(1);
    }
    if (!body.empty() && (body.back() == '\\' || body.back() == '^' || body.back() == '`')) {
        return false;
    }
    // Quotes are counted as the shell the command was copied for counts them: a
    // caret-quoted cmd copy may hold a lone apostrophe.
    auto words = splitPastedCommand(text);
    return words.has_value() || words.error() != CurlParseError::unterminatedQuote;
}

std::string readCommand(const std::optional<std::string>& argument) {
    if (argument && *argument != "-") {
        return *argument;
    }
    if (!isatty(STDIN_FILENO)) {
        return readAll(STDIN_FILENO);
    }
    std::cerr << "Paste your cURL command" << std::endl;
    std::string text;
    std::string line;
    while (std::getline(std::cin, line)) {
        text += line;
        text += '\n';
        if (isCompleteCommand(text)) {
            break;
        }
    }
    return text;
}

}  // namespace sablewick::cli
