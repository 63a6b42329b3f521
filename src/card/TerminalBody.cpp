// TerminalBody.cpp: the response's head and body for the terminal, made safe to print.
#include "card/TerminalBody.h"

#include "model/Text.h"
#include "presentation/Highlighting.h"
#include "presentation/TerminalStyle.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

namespace sablewick {
namespace {

/// Bodies up to this size are coloured by token; the colouring holds the text twice
/// more as UTF-16 and its token ranges.
constexpr std::size_t largestColouredBody = std::size_t(4) << 20;

constexpr double jsonBaseOpacity = 0.85;

// `text` as every quoted text is shown: line feeds and tabs kept, other control and
// invisible format characters as U+FFFD.
void appendSafe(std::string& out, std::string_view text) {
    appendPrintable(out, text);
}

// The byte offset in `text` of each UTF-16 offset in `offsets` (sorted).
std::vector<std::size_t> byteOffsets(std::string_view text, const std::vector<std::size_t>& units) {
    std::vector<std::size_t> out;
    out.reserve(units.size());
    std::size_t pos = 0;
    std::size_t unit = 0;
    for (const std::size_t want : units) {
        while (unit < want && pos < text.size()) {
            const char32_t c = text::decodeUTF8(text, pos);
            unit += c > 0xFFFF ? 2 : 1;
        }
        out.push_back(pos);
    }
    return out;
}

std::string colouredJSON(std::string_view text, const TerminalCardOptions& options) {
    const TerminalPalette palette = makeTerminalPalette(options.colorMode, options.appearance);
    const std::vector<TokenRange> tokens = tokenRuns(terminalUTF16(text));
    std::vector<std::size_t> units;
    units.reserve(tokens.size() * 2);
    for (const TokenRange& token : tokens) {
        units.push_back(token.start);
        units.push_back(token.start + token.length);
    }
    const std::vector<std::size_t> bytes = byteOffsets(text, units);
    std::string out;
    out.reserve(text.size() * 2);
    const auto setColor = [&](ColorRef color) {
        TerminalStyle style;
        style.foreground = blendedColor(color, palette);
        appendStyle(out, style, palette.mode);
    };
    const ColorRef base{&colors::primaryLabel(), jsonBaseOpacity};
    std::size_t done = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::size_t start = bytes[2 * i];
        const std::size_t end = bytes[2 * i + 1];
        if (start > done) {
            setColor(base);
            appendSafe(out, text.substr(done, start - done));
        }
        setColor(tokenColor(tokens[i].kind));
        appendSafe(out, text.substr(start, end - start));
        done = end;
    }
    if (done < text.size()) {
        setColor(base);
        appendSafe(out, text.substr(done));
    }
    appendReset(out, palette.mode);
    return out;
}

}  // namespace

std::string renderResponseHead(std::string_view httpVersion, std::int64_t statusCode,
                               const std::vector<std::pair<std::string, std::string>>& fields,
                               const TerminalCardOptions& options) {
    const TerminalPalette palette = makeTerminalPalette(options.colorMode, options.appearance);
    std::string out;
    TerminalStyle bold;
    bold.bold = true;
    appendStyle(out, bold, palette.mode);
    out += fmt::format("HTTP/{} {} ", httpVersion.empty() ? "1.1" : httpVersion, statusCode);
    appendSafe(out, reasonPhrase(statusCode));
    appendReset(out, palette.mode);
    out += '\n';
    TerminalStyle name;
    name.bold = true;
    name.foreground = blendedColor(ColorRef{&colors::secondaryLabel(), 1.0}, palette);
    for (const auto& [field, value] : fields) {
        appendStyle(out, name, palette.mode);
        appendSafe(out, terminalSafeText(field));
        out += ':';
        appendReset(out, palette.mode);
        out += ' ';
        appendSafe(out, terminalSafeText(value));
        out += '\n';
    }
    return out;
}

std::string renderTerminalBody(std::string_view body, bool isJSON,
                               const TerminalCardOptions& options) {
    std::string out;
    if (isJSON && options.colorMode != ColorMode::none && body.size() <= largestColouredBody) {
        out = colouredJSON(body, options);
    } else {
        out.reserve(body.size() + 1);
        appendSafe(out, body);
    }
    if (out.empty() || out.back() != '\n') {
        out += '\n';
    }
    return out;
}

}  // namespace sablewick
