// CommandInput.cpp: reading the pasted command, line by line on a terminal.
#include "CommandInput.h"

#include "curl_import/CommandTokenizer.h"
#include "model/Text.h"

#include <iostream>
#include <iterator>
#include <unistd.h>

namespace sablewick::app {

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
    auto words = tokenizeCommand(normalizeCommandText(text));
    return words.has_value() || words.error() != CurlParseError::unterminatedQuote;
}

std::string readCommand(const std::optional<std::string>& argument) {
    if (argument && *argument != "-") {
        return *argument;
    }
    if (!isatty(STDIN_FILENO)) {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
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

}  // namespace sablewick::app
