// TerminalCardFuzzer.cpp: renderTerminalCard on an arbitrary summary (every text
// field made of fuzz bytes, ill-formed UTF-8 and control characters included) and
// arbitrary options. The card must be well-formed UTF-8 in whole lines; once the
// card's own colour and link sequences are taken out, no control character other
// than the line feed may remain (nothing from a response reaches the terminal as
// an escape); no line may be wider than the terminal allows; the rows of the
// preview box must all be as wide as its edges.
#include "actions/RunResultSummary.h"
#include "card/TerminalCard.h"
#include "model/Text.h"
#include "presentation/Colors.h"
#include "presentation/TerminalStyle.h"
#include "presentation/TerminalText.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sablewick;

// The card being checked, shown when a check fails.
std::string_view currentCard;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "TerminalCardFuzzer: %s in this card:\n%.*s\n", what,
                     static_cast<int>(currentCard.size()), currentCard.data());
        std::abort();
    }
}

// `card` without the sequences the renderer writes itself: SGR ("ESC [ digits and
// semicolons m") and OSC 8 hyperlinks ("ESC ] 8 ; ; URL ESC \"), where a URL holds
// only printable ASCII. Anything else starting with ESC stays, to be caught.
std::string withoutOwnSequences(std::string_view card) {
    std::string out;
    std::size_t i = 0;
    while (i < card.size()) {
        if (card.substr(i).starts_with("\x1b[")) {
            std::size_t j = i + 2;
            while (j < card.size() &&
                   (std::isdigit(static_cast<unsigned char>(card[j])) || card[j] == ';')) {
                ++j;
            }
            if (j < card.size() && card[j] == 'm') {
                i = j + 1;
                continue;
            }
        } else if (card.substr(i).starts_with("\x1b]8;;")) {
            std::size_t j = i + 5;
            while (j < card.size() && card[j] > 0x20 && card[j] < 0x7F) {
                ++j;
            }
            if (card.substr(j).starts_with("\x1b\\")) {
                i = j + 2;
                continue;
            }
        }
        out.push_back(card[i++]);
    }
    return out;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TerminalCardOptions options;
    options.colorMode =
        input.PickValueInArray({ColorMode::none, ColorMode::ansi256, ColorMode::trueColor});
    options.appearance = input.ConsumeBool() ? Appearance::dark : Appearance::light;
    options.hyperlinks = input.ConsumeBool();
    options.columns = input.ConsumeIntegralInRange<int>(-5, 400);
    RunResultSnippet snippet;
    snippet.statusCode = input.ConsumeIntegral<std::int64_t>();
    snippet.isJSON = input.ConsumeBool();
    snippet.truncated = input.ConsumeBool();
    if (input.ConsumeBool()) {
        snippet.itemCount = input.ConsumeIntegral<std::int64_t>();
    }
    snippet.method = input.ConsumeRandomLengthString(64);
    snippet.url = input.ConsumeRandomLengthString(512);
    snippet.statusText = input.ConsumeRandomLengthString(64);
    snippet.time = input.ConsumeRandomLengthString(32);
    snippet.size = input.ConsumeRandomLengthString(32);
    if (input.ConsumeBool()) {
        snippet.contentType = input.ConsumeRandomLengthString(64);
    }
    snippet.command = input.ConsumeRandomLengthString(1024);
    snippet.preview = input.ConsumeRemainingBytesAsString();

    const std::string card = renderTerminalCard(snippet, options);
    currentCard = card;
    check(text::isValidUTF8(card), "ill-formed UTF-8 in the card");
    check(!card.empty() && card.back() == '\n', "card does not end in a line feed");
    const bool plain = options.colorMode == ColorMode::none && !options.hyperlinks;
    check(!plain || card.find('\x1b') == std::string::npos, "escape in a card without colour");

    const std::string visible = withoutOwnSequences(card);
    for (std::size_t pos = 0; pos < visible.size();) {
        const char32_t c = text::decodeUTF8(visible, pos);
        check(c == '\n' || !isTerminalControl(c), "control character reaches the terminal");
    }

    // From 40 columns up the card keeps a two-cell margin each side; below, it
    // takes the whole width but never goes under its narrowest readable width.
    const std::size_t columns = static_cast<std::size_t>(std::max(options.columns, 1));
    const std::size_t widest = columns >= 40 ? columns - 2 : std::max<std::size_t>(columns, 12);
    // Three lines (status, summary, request), the box from its top edge to its
    // bottom edge, then the button.
    const std::vector<std::string_view> lines = linesOf(visible);
    check(lines.size() >= 6, "card with too few lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t cells = terminalCells(lines[i]);
        check(cells <= widest, "line wider than the terminal");
        if (i > 3 && i + 1 < lines.size()) {
            check(cells == terminalCells(lines[3]), "preview box row out of line with its edges");
        }
    }
    return 0;
}
