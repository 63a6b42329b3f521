// CommandLineHelp.cpp: wrapping CLI11's help, and suggesting names.
#include "cli/CommandLineHelp.h"

#include "presentation/TerminalStyle.h"
#include "presentation/TerminalText.h"

#include <algorithm>
#include <cctype>

namespace sablewick::cli {
namespace {

constexpr std::size_t optionColumn = 30;

// Optimal string alignment distance: insertions, deletions, substitutions and
// swaps of neighbours each cost one.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// How far a continuation of `line` is indented: to an option's description when the
// line has one at `column`, else as far as the line itself.
std::size_t continuationIndent(std::string_view line, std::size_t column) {
    const std::size_t leading = std::min(line.find_first_not_of(' '), line.size());
    if (leading == 2 && line.size() > column && line[column] != ' ' && line[column - 1] == ' ' &&
        line[column - 2] == ' ') {
        return column;
    }
    // A list item's text ("  -v  ...", "Exit status: 0 ...") continues under itself.
    return leading;
}

}  // namespace

WrappingFormatter::WrappingFormatter(std::size_t width) : m_width(width) {
    column_width(optionColumn);
}

std::string WrappingFormatter::make_option(const CLI::Option* option, bool isPositional) const {
    std::string name = "  " + make_option_name(option, isPositional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    if (name.size() + 2 > optionColumn) {
        name += "\n" + std::string(optionColumn, ' ');
    } else {
        name.append(optionColumn - name.size(), ' ');
    }
    return name + description + "\n";
}

std::string WrappingFormatter::make_help(const CLI::App* app, std::string name,
                                         CLI::AppFormatMode mode) const {
    return wrappedText(CLI::Formatter::make_help(app, std::move(name), mode), m_width,
                       optionColumn);
}

std::size_t helpWidth() {
    return std::max<std::size_t>(40, static_cast<std::size_t>(terminalCapabilities().columns));
}

std::string wrappedText(std::string_view text, std::size_t width, std::size_t descriptionColumn) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t indent = continuationIndent(line, descriptionColumn);
        while (terminalCells(line) > width) {
            // The last space past the indent that leaves the line within the width.
            std::size_t cut = std::string::npos;
            for (std::size_t pos = line.find(' ', indent + 1); pos != std::string::npos;
                 pos = line.find(' ', pos + 1)) {
                if (terminalCells(std::string_view(line).substr(0, pos)) > width) {
                    break;
                }
                if (line[pos - 1] != ' ') {
                    cut = pos;
                }
            }
            if (cut == std::string::npos) {
                break;  // one word wider than the room: left whole
            }
            out.append(line, 0, cut);
            out.push_back('\n');
            const std::size_t next = line.find_first_not_of(' ', cut);
            line = std::string(indent, ' ') +
                   (next == std::string::npos ? std::string() : line.substr(next));
        }
        out.append(line);
        if (end != std::string_view::npos) {
            out.push_back('\n');
        }
    }
    return out;
}

std::optional<std::string> nearestName(std::string_view word,
                                       const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    // A one-letter option is near only to the same letter in the other case ("-v", "-V").
    if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
        for (const std::string& candidate : candidates) {
            if (candidate.size() == 2 && candidate != word &&
                std::tolower(static_cast<unsigned char>(candidate[1])) ==
                    std::tolower(static_cast<unsigned char>(word[1]))) {
                return candidate;
            }
        }
        return std::nullopt;
    }
    for (const std::string& candidate : candidates) {
        std::size_t distance = editDistance(word, candidate);
        const std::string_view bare = std::string_view(candidate).substr(
            std::min(candidate.find_first_not_of('-'), candidate.size()));
        const std::string_view given =
            word.substr(std::min(word.find_first_not_of('-'), word.size()));
        if (given.size() >= 2 && bare.size() > given.size() &&
            (bare.starts_with(given) || bare.ends_with(given))) {
            distance = std::min<std::size_t>(distance, 1);
        }
        const std::size_t allowed = bare.size() <= 4 ? 1 : 2;
        if (distance <= allowed && (!best || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace sablewick::cli
