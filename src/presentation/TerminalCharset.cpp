// TerminalCharset.cpp: stand-ins for drawn characters, and the encoder of text for
// terminals whose locale isn't UTF-8.
#include "presentation/TerminalCharset.h"

#include "model/Text.h"
#include "presentation/TerminalText.h"

#include <atomic>

namespace sablewick {
namespace {

std::atomic<TerminalCharset> processCharset{TerminalCharset::utf8};

// The ASCII stand-in of a character Sablewick draws, or none. Each takes the one cell
// the character took, but the ellipsis, which is only written where width is
// measured after the stand-in (see `shorteningMark`).
std::string_view standIn(char32_t c) {
    switch (c) {
        case 0x2026:
            return "...";
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x00AB:
        case 0x00BB:
        case 0x2033:
            return "\"";
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
            return "'";
        case 0x00B7:
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2212:
            return "-";
        case 0x2022:
        case 0x25CF:
        case 0x25CB:
        case 0x2023:
        case 0x25E6:
            return "*";
        case 0x2192:
        case 0x2197:
        case 0x21AA:
        case 0x21B3:
        case 0x25B6:
        case 0x203A:
            return ">";
        case 0x2190:
        case 0x21A9:
        case 0x2039:
            return "<";
        case 0x2191:
            return "^";
        case 0x2193:
            return "v";
        case 0x00D7:
            return "x";
        case 0x2713:
        case 0x2714:
            return "v";
        case 0x00A0:
        case 0x2007:
        case 0x2009:
        case 0x202F:
            return " ";
        case 0xFFFD:
            return "?";
        default:
            break;
    }
    // Corners, junctions and other lines not listed here fall to "+": U+250C, a corner, gives "+",
    // while U+2500 gives "-".
    if (c >= 0x2500 && c <= 0x257F) {  // box drawing
        switch (c) {
            case 0x2500:
            case 0x2501:
            case 0x2504:
            case 0x2505:
            case 0x2508:
            case 0x2509:
            case 0x254C:
            case 0x254D:
            case 0x2550:
            case 0x2574:
            case 0x2576:
                return "-";
            case 0x2502:
            case 0x2503:
            case 0x2506:
            case 0x2507:
            case 0x250A:
            case 0x250B:
            case 0x254E:
            case 0x254F:
            case 0x2551:
            case 0x2575:
            case 0x2577:
                return "|";
            default:
                return "+";
        }
    }
    // The empty result tells appendWithin to write question marks by width instead.
    return {};
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Where an unfinished UTF-8 sequence at the end of `text` starts, or its size.
std::size_t unfinishedStart(std::string_view text) {
    // Looks back three bytes at most, since an unfinished sequence of four lacks at least its last
    // byte. For "a" followed by E2 80, the second step back finds E2, which announces three bytes
    // where two are present, so the result is 1 and both bytes are held.
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if (isContinuation(byte)) {
            continue;
        }
        // ASCII and bytes that can't start a sequence, such as C0 or FF, count as length 1. They
        // are never held back, as no later byte could complete them.
        const std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xC2 && byte <= 0xDF ? 2
                                                                  : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Appends `text` within `charset`; with `bytes`, Latin-1 characters as their byte.
void appendWithin(std::string& out, std::string_view text, TerminalCharset charset, bool bytes,
                  bool standIns = true) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(text[pos++]);
            continue;
        }
        const char32_t c = text::decodeUTF8(text, pos);
        if (charset == TerminalCharset::latin1 && c >= 0xA0 && c <= 0xFF && c != 0xA0 &&
            c != 0xB7 && c != 0xD7 && c != 0xAD) {
            // In Latin-1 the code point is the byte: U+00E9 is written as E9 here, but as two
            // bytes when the result stays UTF-8.
            if (bytes) {
                out.push_back(static_cast<char>(c));
            } else {
                text::appendUTF8(out, c);
            }
            continue;
        }
        if (const std::string_view ascii = standIns ? standIn(c) : std::string_view();
            !ascii.empty()) {
            out.append(ascii);
            continue;
        }
        // A control character is drawn as the one cell of U+FFFD.
        const int cells = isTerminalControl(c) ? 1 : scalarCells(c);
        out.append(static_cast<std::size_t>(cells), '?');
    }
}

}  // namespace

TerminalCharset terminalCharsetNamed(std::string_view codeset) {
    std::string name;
    for (char c : codeset) {
        // Dropping separators and upper-casing makes "iso_8859-1" and "ISO-8859-1" both
        // "ISO88591". The comparison is exact, so "ISO-8859-15" and an empty name give ascii.
        if (c != '-' && c != '_') {
            name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    if (name == "UTF8") {
        return TerminalCharset::utf8;
    }
    if (name == "ISO88591" || name == "LATIN1") {
        return TerminalCharset::latin1;
    }
    return TerminalCharset::ascii;
}

TerminalCharset outputCharset() {
    // Relaxed order is enough: the value stands alone and publishes no other data.
    return processCharset.load(std::memory_order_relaxed);
}

void setOutputCharset(TerminalCharset charset) {
    processCharset.store(charset, std::memory_order_relaxed);
}

std::string_view shorteningMark() {
    return outputCharset() == TerminalCharset::utf8 ? "\u2026" : "...";
}

std::string withinCharset(std::string_view text, TerminalCharset charset, bool standIns) {
    if (charset == TerminalCharset::utf8) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    appendWithin(out, text, charset, false, standIns);
    return out;
}

std::string CharsetEncoder::encode(std::string_view piece) {
    if (m_charset == TerminalCharset::utf8) {
        return std::string(piece);
    }
    // Joining the held bytes with the new piece first lets a split character decode whole: E2 80
    // at the end of one piece and A6 at the start of the next become "...".
    m_held.append(piece);
    const std::size_t end = unfinishedStart(m_held);
    std::string out;
    out.reserve(end);
    appendWithin(out, std::string_view(m_held).substr(0, end), m_charset, true);
    // At most three bytes stay held, so the buffer doesn't grow with the length of the stream.
    m_held.erase(0, end);
    return out;
}

std::string CharsetEncoder::finish() {
    // One "?" stands for the whole unfinished character, whether one, two or three of its bytes
    // were held. Clearing them leaves the encoder ready for new text.
    std::string out(m_held.empty() ? 0 : 1, '?');
    m_held.clear();
    return out;
}

std::string encodedForCharset(std::string_view text, TerminalCharset charset) {
    CharsetEncoder encoder(charset);
    std::string out = encoder.encode(text);
    out += encoder.finish();
    return out;
}

}  // namespace sablewick
