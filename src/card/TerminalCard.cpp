// TerminalCard.cpp: draws the result card line by line into one string. The
// preview is walked once to size the card and once to draw it, cluster by
// cluster, so that wide characters, wrapping and token colours stay aligned.
#include "card/TerminalCard.h"

#include "actions/CurlIntents.h"
#include "card/ResultCard.h"
#include "card/StatusColor.h"
#include "model/Text.h"
#include "presentation/Highlighting.h"
#include "presentation/MethodBadge.h"
#include "presentation/StyledText.h"
#include "presentation/TerminalCharset.h"
#include "presentation/TerminalText.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace sablewick {
namespace {

constexpr std::size_t minimumCardWidth = 40;
constexpr std::size_t maximumCardWidth = 100;
constexpr std::size_t narrowestCard = 12;  // below this nothing readable fits anyway
constexpr int marginFromColumns = 40;      // narrower terminals get no margin
constexpr std::size_t margin = 2;
constexpr std::size_t tabStop = 4;
constexpr std::size_t boxChrome = 4;  // "│ " and " │"
// A command with a large body would make an escape sequence of megabytes that
// terminals drop anyway (some stop at 2 KB); past this the button is not linked.
constexpr std::size_t longestHyperlink = 64 * 1024;

constexpr std::string_view statusDot = "\u25CF";
constexpr std::string_view buttonIcon = "\u2197";
constexpr std::string_view replacementCharacter = "\uFFFD";
constexpr std::string_view caption = "Showing the first lines";
constexpr std::string_view noBody = "No body";

constexpr double statusTintOpacity = 0.16;
constexpr double boxBackgroundOpacity = 0.07;
constexpr double jsonBaseOpacity = 0.85;

bool isLineBreak(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// The colours of one card, blended once per render.
struct CardColors {
    TerminalColor status;
    TerminalColor statusTint;
    TerminalColor secondary;
    TerminalColor border;
    TerminalColor boxBackground;
    TerminalColor caption;
    TerminalColor buttonBackground;
    TerminalColor buttonText;
};

CardColors cardColors(const RunResultSnippet& snippet, const TerminalPalette& palette) {
    const NamedColor& status = statusColor(snippet);
    CardColors c;
    c.statusTint = blendedColor({&status, statusTintOpacity}, palette);
    // Every text keeps its hue but is darkened (or lightened) where it would be hard
    // to read on its background.
    c.status =
        readableOn(blendedColor({&status, 1.0}, palette), c.statusTint, terminalBadgeContrast);
    c.secondary = readableOn(blendedColor({&colors::secondaryLabel(), 1.0}, palette),
                             palette.background, terminalTextContrast);
    // A stroke at 8% disappears at cell resolution; the tertiary colour keeps the
    // frame visible but quiet.
    c.border = blendedColor({&colors::tertiaryLabel(), 1.0}, palette);
    c.boxBackground = blendedColor({&colors::primaryLabel(), boxBackgroundOpacity}, palette);
    c.caption = readableOn(
        blendedColor({&colors::tertiaryLabel(), 1.0}, palette.appearance, c.boxBackground),
        c.boxBackground, terminalTextContrast);
    c.buttonText = {0xFF, 0xFF, 0xFF};
    c.buttonBackground = readableOn(blendedColor({&colors::blue(), 1.0}, palette), c.buttonText,
                                    terminalBadgeContrast);
    return c;
}

// The colour runs of the preview, over UTF-16 code units: the JSON token
// colours over primary at 0.85, or plain primary when the snippet is not JSON.
// The resolved token runs give the same colouring as applying the preview rules
// one after another, without compiling the regular expressions, which would cost
// a one-shot command several milliseconds.
std::vector<StyleRun> previewRuns(const RunResultSnippet& snippet) {
    std::vector<StyleRun> runs;
    if (!snippet.isJSON) {
        runs.push_back({0, snippet.preview.size(), {&colors::primaryLabel(), 1.0}});
        return runs;
    }
    const ColorRef base{&colors::primaryLabel(), jsonBaseOpacity};
    const std::u16string text = terminalUTF16(snippet.preview);
    const std::vector<TokenRange> tokens = tokenRuns(text);
    runs.reserve(2 * tokens.size() + 1);
    std::size_t covered = 0;
    for (const TokenRange& token : tokens) {
        if (token.start > covered) {
            runs.push_back({covered, token.start - covered, base});
        }
        runs.push_back({token.start, token.length, tokenColor(token.kind)});
        covered = token.start + token.length;
    }
    if (covered < text.size()) {
        runs.push_back({covered, text.size() - covered, base});
    }
    return runs;
}

std::size_t tabWidth(std::size_t column) {
    return tabStop - column % tabStop;
}

// The widest preview line, before wrapping.
std::size_t widestPreviewLine(std::string_view preview) {
    std::size_t widest = 0;
    std::size_t column = 0;
    for (std::size_t pos = 0; pos < preview.size();) {
        TerminalCluster cluster = nextTerminalCluster(preview, pos);
        pos = cluster.end;
        if (isLineBreak(cluster.first)) {
            column = 0;
        } else if (cluster.first == '\t') {
            column += tabWidth(column);
        } else {
            column += isTerminalControl(cluster.first) ? 1 : cluster.cells;
        }
        widest = std::max(widest, column);
    }
    return widest;
}

void appendSpaces(std::string& out, std::size_t count) {
    out.append(count, ' ');
}

// Appends one line of card text in one style, `padding` spaces either side
// inside the style, then the reset and the newline.
void appendStyledLine(std::string& out, std::size_t indent, std::string_view text,
                      const TerminalStyle& style, ColorMode mode, std::size_t padding = 0) {
    appendSpaces(out, indent);
    appendStyle(out, style, mode);
    appendSpaces(out, padding);
    out.append(text);
    appendSpaces(out, padding);
    appendReset(out, mode);
    out.push_back('\n');
}

void appendRepeated(std::string& out, std::string_view piece, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out.append(piece);
    }
}

// Draws the preview box; rows wrap at `inner` cells and keep the token colour
// of each cluster's first code unit.
class PreviewBox {
  public:
    PreviewBox(std::string& out, std::size_t indent, std::size_t inner, const CardColors& colors,
               const TerminalPalette& palette)
        : m_out(out), m_indent(indent), m_inner(inner), m_colors(colors), m_palette(palette) {}

    void drawTop() { drawEdge("\u256D", "\u256E"); }
    void drawBottom() { drawEdge("\u2570", "\u256F"); }

    void drawPreview(std::string_view preview, const std::vector<StyleRun>& runs) {
        std::size_t utf16 = 0;
        std::size_t runIndex = 0;
        setForeground(runs.empty() ? ColorRef{&colors::primaryLabel(), 1.0} : runs[0].color);
        startRow();
        for (std::size_t pos = 0; pos < preview.size();) {
            TerminalCluster cluster = nextTerminalCluster(preview, pos);
            std::string_view bytes = preview.substr(pos, cluster.end - pos);
            pos = cluster.end;
            while (runIndex + 1 < runs.size() &&
                   runs[runIndex].start + runs[runIndex].length <= utf16) {
                ++runIndex;
            }
            utf16 += cluster.utf16;
            if (isLineBreak(cluster.first)) {
                endRow();
                startRow();
                continue;
            }
            std::size_t cells = cluster.cells;
            if (cluster.first == '\t') {
                cells = tabWidth(m_column);
            } else if (isTerminalControl(cluster.first)) {
                cells = 1;
                bytes = replacementCharacter;
            } else if (cluster.first == U'\uFFFD' && !bytes.starts_with(replacementCharacter)) {
                bytes = replacementCharacter;  // an ill-formed byte, never sent as it is
            }
            if (m_column + cells > m_inner && m_column > 0) {
                endRow();
                startRow();
                if (cluster.first == '\t') {
                    cells = tabStop;
                }
            }
            if (!runs.empty() && runs[runIndex].color != m_foreground) {
                setForeground(runs[runIndex].color);
                appendStyle(m_out, rowStyle(), m_palette.mode);
            }
            if (cluster.first == '\t') {
                cells = std::min(cells, std::max(m_inner - m_column, std::size_t{1}));
                appendSpaces(m_out, cells);
            } else {
                m_out.append(bytes);
            }
            m_column += cells;
        }
        endRow();
    }

    void drawCaption(std::string_view note = caption) {
        std::string text = tailTruncated(note, m_inner);
        m_foregroundColor = m_colors.caption;
        startRow();
        m_out.append(text);
        m_column = terminalCells(text);
        endRow();
    }

  private:
    void drawEdge(std::string_view left, std::string_view right) {
        appendSpaces(m_out, m_indent);
        appendStyle(m_out, borderStyle(), m_palette.mode);
        m_out.append(left);
        appendRepeated(m_out, "\u2500", m_inner + 2);
        m_out.append(right);
        appendReset(m_out, m_palette.mode);
        m_out.push_back('\n');
    }

    void startRow() {
        appendSpaces(m_out, m_indent);
        appendStyle(m_out, borderStyle(), m_palette.mode);
        m_out.append("\u2502");
        appendStyle(m_out, rowStyle(), m_palette.mode);
        m_out.push_back(' ');
        m_column = 0;
    }

    void endRow() {
        if (m_column < m_inner) {
            appendSpaces(m_out, m_inner - m_column);
        }
        m_out.push_back(' ');
        appendStyle(m_out, borderStyle(), m_palette.mode);
        m_out.append("\u2502");
        appendReset(m_out, m_palette.mode);
        m_out.push_back('\n');
    }

    void setForeground(ColorRef color) {
        m_foreground = color;
        if (m_palette.mode != ColorMode::none) {
            m_foregroundColor =
                readableOn(blendedColor(color, m_palette.appearance, m_colors.boxBackground),
                           m_colors.boxBackground, terminalTextContrast);
        }
    }

    TerminalStyle rowStyle() const {
        TerminalStyle style;
        style.foreground = m_foregroundColor;
        style.background = m_colors.boxBackground;
        return style;
    }

    TerminalStyle borderStyle() const {
        TerminalStyle style;
        style.foreground = m_colors.border;
        return style;
    }

    std::string& m_out;
    std::size_t m_indent;
    std::size_t m_inner;
    const CardColors& m_colors;
    const TerminalPalette& m_palette;
    std::size_t m_column = 0;
    ColorRef m_foreground;
    TerminalColor m_foregroundColor;
};

// The summary line fitted into `width` cells by priority: the parts after the time
// (size, kind, item count) are dropped from the last until the line fits, so that no
// part is cut in the middle ("8 …"); only the time alone is ever shortened.
std::string fittedSummary(const RunResultSnippet& snippet, std::string_view position,
                          std::size_t width) {
    static constexpr std::string_view separator = "  \u00B7  ";
    std::vector<std::string> parts{snippet.time, snippet.size};
    if (auto label = contentTypeLabel(snippet.contentType)) {
        parts.push_back(*label);
    }
    if (snippet.itemCount) {
        parts.push_back(text::groupedDigits(static_cast<std::uint64_t>(*snippet.itemCount)) +
                        (*snippet.itemCount == 1 ? " item" : " items"));
    }
    // The card's place among several ("1 of 2") comes first and stays.
    const auto joined = [&] {
        std::string line = position.empty() ? std::string() : std::string(position) + " \u00B7 ";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            line += (i == 0 ? "" : std::string(separator)) + terminalSafeText(parts[i]);
        }
        return withinCharset(line, outputCharset());
    };
    while (parts.size() > 1 && terminalCells(joined()) > width) {
        parts.pop_back();
    }
    return tailTruncated(joined(), width);
}

// The import URL, or nothing when it would be longer than a hyperlink may be.
std::optional<std::string> importURL(const RunResultSnippet& snippet) {
    OpenButtonAction action = openButtonAction(snippet);
    if (action.command.size() > longestHyperlink) {
        return std::nullopt;  // encoding only makes it longer; skip the work
    }
    std::string url = makeImportURL(action.command, action.sendNow);
    if (url.size() > longestHyperlink) {
        return std::nullopt;
    }
    return url;
}

}  // namespace

TerminalCardOptions terminalCardOptions(ColorChoice choice,
                                        const TerminalCapabilities& capabilities) {
    TerminalCardOptions options;
    options.colorMode = colorModeFor(choice, capabilities);
    options.appearance = capabilities.appearance;
    options.columns = capabilities.columns;
    options.hyperlinks = hyperlinksFor(choice, capabilities);
    return options;
}

std::string renderCardSeparator(const TerminalCardOptions& options) {
    constexpr std::size_t widest = 48;
    constexpr std::size_t lead = 3;
    const TerminalPalette palette = makeTerminalPalette(options.colorMode, options.appearance);
    const std::size_t columns = static_cast<std::size_t>(std::max(options.columns, 1));
    const std::size_t indent = options.columns >= marginFromColumns ? margin : 0;
    const std::size_t width = std::min(widest, columns - 2 * indent);
    const std::string label =
        tailTruncated(withinCharset(terminalSafeText(options.position), outputCharset()),
                      width > lead + 2 ? width - lead - 2 : 0);
    const std::size_t rest = width - std::min(width, lead + 2 + terminalCells(label));
    std::string out("\n");
    appendSpaces(out, indent);
    TerminalStyle style;
    if (palette.mode != ColorMode::none) {
        style.foreground = readableOn(blendedColor({&colors::tertiaryLabel(), 1.0}, palette),
                                      palette.background, terminalTextContrast);
    }
    appendStyle(out, style, palette.mode);
    appendRepeated(out, "\u2500", std::min(lead, width));
    if (!label.empty()) {
        out.append(" ").append(label).append(" ");
    }
    appendRepeated(out, "\u2500", rest);
    appendReset(out, palette.mode);
    out.push_back('\n');
    return out;
}

std::string renderTerminalCard(const RunResultSnippet& given, const TerminalCardOptions& options) {
    // Where the locale can't show all of Unicode, every text is measured as what
    // stands in for it there ("..." is three cells); the drawn lines and dots keep
    // their one cell each and are swapped as they are written.
    const TerminalCharset charset = outputCharset();
    const auto within = [charset](std::string_view text) { return withinCharset(text, charset); };
    RunResultSnippet converted;
    if (charset != TerminalCharset::utf8) {
        // What came from outside shows "?" where it can't be shown; a straight quote in
        // place of a curly one would read as the server's.
        converted = given;
        converted.preview = withinCharset(given.preview, charset, false);
        converted.statusText = withinCharset(given.statusText, charset, false);
    }
    const RunResultSnippet& snippet = charset == TerminalCharset::utf8 ? given : converted;
    const TerminalPalette palette = makeTerminalPalette(options.colorMode, options.appearance);
    const bool colored = palette.mode != ColorMode::none;
    const CardColors colors = colored ? cardColors(snippet, palette) : CardColors{};

    std::string statusLabel(statusDot);
    statusLabel.push_back(' ');
    statusLabel.append(std::to_string(snippet.statusCode));
    statusLabel.push_back(' ');
    statusLabel.append(terminalSafeText(snippet.statusText));
    statusLabel = within(statusLabel);
    const std::string summary = within(terminalSafeText(
        options.position.empty() ? summaryLine(snippet)
                                 : options.position + " \u00B7 " + summaryLine(snippet)));
    const std::string url =
        withinCharset(terminalSafeText(displayURL(snippet.url)), charset, false);
    // The card's address is what was requested; a line says where redirects ended.
    const std::string fullRedirects = terminalSafeText(redirectLine(snippet));
    const std::string redirects = within(fullRedirects);
    // Too narrow for where it ended: the count alone (the address is on the line above).
    const std::string redirectCount =
        within(fullRedirects.substr(0, fullRedirects.find(" \u00B7 ")));
    std::string buttonLabel(buttonIcon);
    buttonLabel.push_back(' ');
    buttonLabel.append(openButtonLabel(handedOverMethod(snippet)));
    buttonLabel = within(buttonLabel);
    const std::size_t pillPadding = colored ? 2 : 0;
    const std::size_t buttonPadding = colored ? 2 : 4;  // "[ " and " ]" without colour

    std::string badge;
    std::size_t badgeCells = appendTerminalMethodBadge(badge, snippet.method, palette);

    const std::size_t columns = static_cast<std::size_t>(std::max(options.columns, 1));
    const std::size_t indent = options.columns >= marginFromColumns ? margin : 0;
    const std::size_t available = columns - 2 * indent;
    std::size_t natural = std::max({
        terminalCells(statusLabel) + pillPadding,
        terminalCells(summary),
        badgeCells + 1 + terminalCells(url),
        terminalCells(redirects),
        widestPreviewLine(snippet.preview) + boxChrome,
        caption.size() + boxChrome,
        terminalCells(buttonLabel) + buttonPadding,
    });
    natural = std::clamp(natural, minimumCardWidth, maximumCardWidth);
    const std::size_t width = std::max(narrowestCard, std::min(available, natural));
    const std::size_t inner = width - boxChrome;
    if (badgeCells + 1 > width) {
        // A method too long for the card (any word can follow -X) is cut like the
        // other single-line texts, so that the request line fits too.
        badge.clear();
        badgeCells = appendTerminalMethodBadge(badge, snippet.method, palette, width - 1);
    }

    std::string out;
    out.reserve(1024 + snippet.preview.size() * (colored ? 8 : 2));

    TerminalStyle pillStyle;
    pillStyle.bold = true;
    pillStyle.foreground = colors.status;
    pillStyle.background = colors.statusTint;
    appendStyledLine(out, indent, tailTruncated(statusLabel, width - pillPadding), pillStyle,
                     palette.mode, pillPadding / 2);

    TerminalStyle secondaryStyle;
    secondaryStyle.foreground = colors.secondary;
    appendStyledLine(out, indent, fittedSummary(snippet, options.position, width), secondaryStyle,
                     palette.mode);

    appendSpaces(out, indent);
    out.append(badge);
    out.push_back(' ');
    const std::size_t urlRoom = width > badgeCells + 1 ? width - badgeCells - 1 : 0;
    appendStyledLine(out, 0, middleTruncated(url, urlRoom), secondaryStyle, palette.mode);
    if (!redirects.empty()) {
        appendStyledLine(
            out, indent,
            terminalCells(redirects) <= width ? redirects : tailTruncated(redirectCount, width),
            secondaryStyle, palette.mode);
    }
    if (!options.route.empty()) {
        const std::string route = within(terminalSafeText(options.route));
        appendStyledLine(out, indent, tailTruncated(route, width), secondaryStyle, palette.mode);
    }

    if (options.preview) {
        PreviewBox box(out, indent, inner, colors, palette);
        box.drawTop();
        if (snippet.preview.empty() && !snippet.truncated && snippet.size == sizeText(0)) {
            box.drawCaption(noBody);
        } else {
            box.drawPreview(snippet.preview,
                            colored ? previewRuns(snippet) : std::vector<StyleRun>{});
            if (snippet.truncated) {
                box.drawCaption();
            }
        }
        box.drawBottom();
    }

    const std::string label = tailTruncated(buttonLabel, width - buttonPadding);
    const std::size_t labelCells = terminalCells(label) + buttonPadding;
    const std::size_t before = labelCells < width ? (width - labelCells) / 2 : 0;
    const std::size_t after = labelCells < width ? width - labelCells - before : 0;
    appendSpaces(out, indent);
    if (!colored) {
        appendSpaces(out, before);
    }
    const std::optional<std::string> link =
        options.hyperlinks ? importURL(snippet) : std::optional<std::string>();
    if (link) {
        appendHyperlinkStart(out, *link);
    }
    TerminalStyle buttonStyle;
    buttonStyle.bold = true;
    buttonStyle.foreground = colors.buttonText;
    buttonStyle.background = colors.buttonBackground;
    appendStyle(out, buttonStyle, palette.mode);
    if (colored) {
        appendSpaces(out, before + 1);
        out.append(label);
        appendSpaces(out, after + 1);
    } else {
        out.append("[ ");
        out.append(label);
        out.append(" ]");
    }
    appendReset(out, palette.mode);
    if (link) {
        appendHyperlinkEnd(out);
    }
    out.push_back('\n');
    return out;
}

}  // namespace sablewick
