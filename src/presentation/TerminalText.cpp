// TerminalText.cpp: cell widths from ICU's character properties, with the
// clustering rules terminals actually follow (close to wcwidth plus emoji).
#include "presentation/TerminalText.h"

#include "model/ICU.h"
#include "model/Text.h"
#include "presentation/TerminalCharset.h"

namespace sablewick {
namespace {

// Measures, cleans and shortens UTF-8 text in terminal cells. nextTerminalCluster groups the
// characters drawn as one glyph, taking widths from scalarCells and character properties from ICU;
// terminalCells and both truncations walk text with it, so a cut falls between clusters.
// terminalSafeText and appendPrintable are the cleaning side and replace control characters with
// U+FFFD, while the truncations only cut and leave controls in place. The mark put at a cut
// follows the process's output charset, so its width is measured each time.
constexpr char32_t replacementCharacter = 0xFFFD;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t emojiVariationSelector = 0xFE0F;

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool isPictographic(char32_t c) {
    return icuapi::common().u_hasBinaryProperty(static_cast<UChar32>(c),
                                                UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool isEmojiModifier(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

std::size_t utf16Length(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

bool isASCIIByte(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Controls count as the replacement character they are shown as.
std::size_t shownCells(const TerminalCluster& cluster) {
    // nextTerminalCluster returns a control before working out any cells, so its width has to be
    // decided here. CR LF, being one cluster, counts as one cell.
    return isTerminalControl(cluster.first) ? 1 : cluster.cells;
}

}  // namespace

int scalarCells(char32_t c) {
    if (c < 0x7F) {
        return c >= 0x20 ? 1 : 0;
    }
    // DEL and the controls from U+0080 to U+009F take no cell.
    if (c < 0xA0) {
        return 0;
    }
    // Tested before the ICU categories, where the soft hyphen is a format character and would get
    // zero cells.
    if (c == 0xAD) {
        return 1;  // the soft hyphen is drawn by terminals
    }
    // ICU classes these as letters, so only the range tells that they take no cell of their own.
    if (c >= 0x1160 && c <= 0x11FF) {
        return 0;  // Hangul vowels and finals combine with the leading consonant
    }
    switch (icuapi::common().u_charType(static_cast<UChar32>(c))) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:
            return 0;
        default:
            break;
    }
    int width =
        icuapi::common().u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) {
        return 2;
    }
    // Catches characters drawn as emoji by default whose East Asian width isn't wide, such as
    // regional indicators. Ambiguous widths fall through and count as one cell.
    if (icuapi::common().u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) {
        return 2;
    }
    return 1;
}

// `pos` has to be below the size of `text`, as its byte is read unchecked, and at the start of a
// cluster; callers get there by following `end`.
TerminalCluster nextTerminalCluster(std::string_view text, std::size_t pos) {
    TerminalCluster cluster;
    // Printable ASCII followed by ASCII (or the end) is a cluster of one cell: the
    // common case skips the property look-ups entirely.
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    // The following byte matters because a combining mark may come next: "e" before U+0301 has to
    // take the long way to be joined with it.
    if (byte >= 0x20 && byte < 0x7F && (pos + 1 == text.size() || isASCIIByte(text[pos + 1]))) {
        return {pos + 1, 1, byte, 1};
    }
    std::size_t p = pos;
    char32_t first = text::decodeUTF8(text, p);
    cluster.first = first;
    cluster.utf16 = utf16Length(first);
    if (isTerminalControl(first)) {
        // CR LF is the one case where a control takes in another character; other controls are
        // clusters by themselves.
        if (first == '\r' && p < text.size() && text[p] == '\n') {
            ++p;
            ++cluster.utf16;
        }
        cluster.end = p;
        return cluster;
    }
    // The first character sets the width. What joins later adds nothing, except that an emoji
    // variation selector can widen one cell to two.
    std::size_t cells = static_cast<std::size_t>(scalarCells(first));
    bool pendingRegional = isRegionalIndicator(first);
    bool afterJoiner = false;
    while (p < text.size()) {
        std::size_t q = p;
        char32_t next = text::decodeUTF8(text, q);
        if (isTerminalControl(next)) {
            break;
        }
        // The flag is taken and cleared on each turn, so only the character right after a joiner
        // sees it.
        const bool joinerBefore = afterJoiner;
        afterJoiner = false;
        bool joins = false;
        // A man, a joiner and a laptop form one cluster of two cells and five UTF-16 units. The
        // test on the first character keeps a joiner between letters from merging them.
        if (joinerBefore && isPictographic(first) && isPictographic(next)) {
            joins = true;  // an emoji sequence is drawn as one glyph
        } else if (pendingRegional && isRegionalIndicator(next)) {
            joins = true;  // a flag: two indicators, one glyph
            pendingRegional = false;
        } else if (next == zeroWidthJoiner) {
            joins = true;
            afterJoiner = true;
        } else if (next == emojiVariationSelector) {
            joins = true;
            // U+2764 alone takes one cell, but followed by U+FE0F it is drawn as an emoji and
            // takes two.
            if (cells == 1 &&
                icuapi::common().u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_EMOJI)) {
                cells = 2;
            }
        } else if (isEmojiModifier(next)) {
            // A skin tone changes the emoji before it; on its own it is a swatch.
            joins = icuapi::common().u_hasBinaryProperty(static_cast<UChar32>(first),
                                                         UCHAR_EMOJI_MODIFIER_BASE);
        } else if (scalarCells(next) == 0) {
            joins = true;
        }
        if (!joins) {
            break;
        }
        // A second indicator, or anything else that joins, ends the wait for a pair, so four
        // indicators in a row make two flags rather than one cluster.
        pendingRegional = false;
        cluster.utf16 += utf16Length(next);
        p = q;
    }
    cluster.end = p;
    cluster.cells = cells;
    return cluster;
}

std::size_t terminalCells(std::string_view text) {
    std::size_t cells = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        TerminalCluster cluster = nextTerminalCluster(text, pos);
        cells += shownCells(cluster);
        pos = cluster.end;
    }
    return cells;
}

std::u16string terminalUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = text::decodeUTF8(text, pos);
        if (c > 0xFFFF) {
            c -= 0x10000;
            // Splits the 20 bits that are left: U+1F600 becomes 0xF600, whose upper ten bits give
            // D83D and lower ten DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string terminalSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        // Decoding and re-encoding also turns ill-formed bytes into U+FFFD.
        char32_t c = text::decodeUTF8(text, pos);
        // The tab is handled before the control test, which would otherwise turn it into U+FFFD.
        // It becomes a single space, so its width doesn't depend on the column.
        if (c == '\t') {
            out.push_back(' ');
        } else {
            text::appendUTF8(out, isTerminalControl(c) ? replacementCharacter : c);
        }
    }
    return out;
}

void appendPrintable(std::string& out, std::string_view text) {
    const auto plain = [](unsigned char byte) {
        return (byte >= 0x20 && byte < 0x7F) || byte == '\n' || byte == '\t';
    };
    std::size_t pos = 0;
    // Plain text is copied in one go and returns before the conversion below, which builds a
    // second string. Newlines and tabs count as plain here.
    while (pos < text.size() && plain(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    out.append(text.substr(0, pos));
    if (pos == text.size()) {
        return;
    }
    // The rest, its format characters and ill-formed bytes made visible first.
    const std::string visible = text::withVisibleFormatCharacters(text.substr(pos));
    // `copied` marks the first byte not yet written. A control flushes the stretch before it, adds
    // U+FFFD in its place and moves the mark past it.
    std::size_t copied = 0;
    for (std::size_t at = 0; at < visible.size();) {
        const auto byte = static_cast<unsigned char>(visible[at]);
        if (plain(byte)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        const char32_t c = text::decodeUTF8(visible, at);
        if (isTerminalControl(c)) {
            out.append(visible, copied, start - copied);
            text::appendUTF8(out, replacementCharacter);
            copied = at;
        }
    }
    // Writes the stretch after the last control, or all of `visible` when there was none.
    out.append(visible, copied, std::string::npos);
}

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendPrintable(out, text);
    return out;
}

std::string middleTruncated(std::string_view text, std::size_t maxCells) {
    const std::size_t total = terminalCells(text);
    if (total <= maxCells) {
        return std::string(text);
    }
    if (maxCells == 0) {
        return {};
    }
    const std::string_view mark = shorteningMark();
    const std::size_t markCells = terminalCells(mark);
    if (maxCells <= markCells) {
        // No text fits beside the mark here. A three-dot mark is cut to the space: two cells give
        // "..".
        return markCells == 1 ? std::string(mark) : std::string(maxCells, '.');
    }
    // Two forward walks and no per-cluster storage: addresses can be long.
    const std::size_t budget = maxCells - markCells;
    // The head gets the odd cell. For "abcdefghijkl" in 10 cells with a one-cell mark, the budget
    // of 9 splits into 5 and 4, giving "abcde", the mark and "ijkl".
    const std::size_t headBudget = (budget + 1) / 2;
    std::size_t headCells = 0;
    std::size_t headEnd = 0;
    while (headEnd < text.size()) {
        TerminalCluster cluster = nextTerminalCluster(text, headEnd);
        if (headCells + shownCells(cluster) > headBudget) {
            break;
        }
        headCells += shownCells(cluster);
        headEnd = cluster.end;
    }
    // Cells the head could not use (a wide character at its edge) go to the tail,
    // which starts at the first boundary after which the rest fits.
    const std::size_t tailBudget = budget - headCells;
    std::size_t tailStart = headEnd;
    std::size_t remaining = total - headCells;
    // `remaining` is the width from tailStart to the end, so clusters are dropped from the front
    // until the rest fits. In that example it goes from 7 to 4 by dropping "fgh".
    while (tailStart < text.size() && remaining > tailBudget) {
        TerminalCluster cluster = nextTerminalCluster(text, tailStart);
        remaining -= shownCells(cluster);
        tailStart = cluster.end;
    }
    std::string out;
    out.reserve(headEnd + mark.size() + (text.size() - tailStart));
    out.append(text.substr(0, headEnd));
    out.append(mark);
    out.append(text.substr(tailStart));
    return out;
}

std::string tailTruncated(std::string_view text, std::size_t maxCells) {
    if (terminalCells(text) <= maxCells) {
        return std::string(text);
    }
    if (maxCells == 0) {
        return {};
    }
    const std::string_view mark = shorteningMark();
    const std::size_t markCells = terminalCells(mark);
    if (maxCells <= markCells) {
        return markCells == 1 ? std::string(mark) : std::string(maxCells, '.');
    }
    std::size_t cells = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        TerminalCluster cluster = nextTerminalCluster(text, end);
        // The subtraction can't wrap, as widths up to the mark's returned above. A wide character
        // that doesn't fit is left out whole, so the result may be a cell narrower: three wide
        // characters in 4 cells with a one-cell mark keep one and take 3.
        if (cells + shownCells(cluster) > maxCells - markCells) {
            break;
        }
        cells += shownCells(cluster);
        end = cluster.end;
    }
    std::string out(text.substr(0, end));
    out.append(mark);
    return out;
}

}  // namespace sablewick
