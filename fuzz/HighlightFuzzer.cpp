// HighlightFuzzer.cpp: the colouring on arbitrary text. The first byte picks the
// input form: the rest as pairs of bytes taken as UTF-16 code units (so unpaired
// surrogates occur too), or as UTF-8 bytes, ill-formed ones included. The token
// scanners must agree with ICU, the resolved runs must be what painting the matches
// in order gives, and both flavours must cover their text with ordered,
// non-overlapping runs in the colours of those runs.
#include "presentation/Colors.h"
#include "presentation/Highlighting.h"
#include "presentation/StyledText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sablewick;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "HighlightFuzzer: %s\n", what);
        std::abort();
    }
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether a range boundary at `pos` falls between the halves of a surrogate pair.
bool splitsPair(std::u16string_view text, std::size_t pos) {
    return pos > 0 && pos < text.size() && isHighSurrogate(text[pos - 1]) &&
           isLowSurrogate(text[pos]);
}

// The colouring by its definition: every match painted over the earlier ones, in
// the order given, then touching code units of one kind joined into one range.
std::vector<TokenRange> paintedRuns(std::u16string_view text,
                                    const std::vector<TokenRange>& matches) {
    std::vector<std::optional<JSONTokenKind>> paint(text.size());
    for (const TokenRange& match : matches) {
        for (std::size_t i = match.start; i < match.start + match.length; ++i) {
            paint[i] = match.kind;
        }
    }
    std::vector<TokenRange> runs;
    for (std::size_t i = 0; i < paint.size(); ++i) {
        if (!paint[i]) {
            continue;
        }
        if (!runs.empty() && runs.back().start + runs.back().length == i &&
            runs.back().kind == *paint[i]) {
            ++runs.back().length;
        } else {
            runs.push_back({i, 1, *paint[i]});
        }
    }
    return runs;
}

// The runs cover the text in order without gaps or overlaps, each is non-empty and
// differs from its neighbour, and every code unit has the colour `expected` gives.
void checkStyled(const StyledText& styled, std::u16string_view text,
                 const std::vector<ColorRef>& expected, const std::optional<FontSpec>& font) {
    check(styled.text == text, "styled text differs from its input");
    std::size_t covered = 0;
    for (std::size_t r = 0; r < styled.runs.size(); ++r) {
        const StyleRun& run = styled.runs[r];
        check(run.start == covered && run.length > 0, "runs leave a gap, overlap or are empty");
        check(run.start + run.length <= text.size(), "run beyond the text");
        check(run.font == font, "run in the wrong font");
        check(r == 0 ||
                  !(run.color == styled.runs[r - 1].color && run.font == styled.runs[r - 1].font),
              "neighbouring runs with the same attributes");
        for (std::size_t i = run.start; i < run.start + run.length; ++i) {
            check(run.color == expected[i], "code unit in the wrong colour");
        }
        covered += run.length;
    }
    check(covered == text.size(), "runs do not cover the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool asUTF8 = (data[0] & 1) != 0;
    ++data;
    --size;
    std::u16string text;
    std::optional<StyledText> editorFromUTF8;
    std::optional<StyledText> previewFromUTF8;
    if (asUTF8) {
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        editorFromUTF8 = highlightedJSON(bytes);
        previewFromUTF8 = highlightedPreview(bytes);
        // Ill-formed bytes became U+FFFD, so the text holds no unpaired surrogate.
        text = editorFromUTF8->text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool paired = isHighSurrogate(text[i])
                                    ? i + 1 < text.size() && isLowSurrogate(text[i + 1])
                                : isLowSurrogate(text[i]) ? i > 0 && isHighSurrogate(text[i - 1])
                                                          : true;
            check(paired, "unpaired surrogate decoded from UTF-8");
        }
    } else {
        text.assign(size / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        }
    }

    const std::vector<TokenRange> matches = tokenMatches(text);
    check(matches == tokenMatchesICU(text), "scanners disagree with ICU");
    for (const TokenRange& match : matches) {
        check(match.length > 0 && match.start + match.length <= text.size(),
              "empty match or match beyond the text");
        check(!splitsPair(text, match.start) && !splitsPair(text, match.start + match.length),
              "match splits a surrogate pair");
    }
    const std::vector<TokenRange> runs = tokenRuns(text);
    check(runs == paintedRuns(text, matches), "resolved runs differ from the painted matches");

    std::vector<ColorRef> editorColors(text.size(), ColorRef{&colors::text()});
    std::vector<ColorRef> previewColors(text.size(), ColorRef{&colors::primaryLabel(), 0.85});
    for (const TokenRange& run : runs) {
        const auto rule = static_cast<std::size_t>(run.kind);
        check(previewRules()[rule].rule->kind == run.kind, "preview rules out of order");
        for (std::size_t i = run.start; i < run.start + run.length; ++i) {
            editorColors[i] = tokenColor(run.kind);
            previewColors[i] = previewRules()[rule].color;
        }
    }
    const StyledText editor = highlightedJSON(std::u16string_view(text));
    const StyledText preview = highlightedPreview(std::u16string_view(text));
    checkStyled(editor, text, editorColors, editorFontSpec);
    checkStyled(preview, text, previewColors, std::nullopt);
    if (asUTF8) {
        check(*editorFromUTF8 == editor, "UTF-8 and UTF-16 editor colouring differ");
        check(*previewFromUTF8 == preview, "UTF-8 and UTF-16 preview colouring differ");
    }
    return 0;
}
