// BodyKind.cpp: the media type first, then a byte order mark, a declared charset and the
// first bytes themselves.
#include "actions/BodyKind.h"

#include "actions/RunResultSummary.h"
#include "json/UTF8Check.h"
#include "model/Charsets.h"
#include "model/Text.h"

#include <algorithm>
#include <array>

namespace sablewick {
namespace {

// Decides from a Content-Type value and the first bytes of a body whether it is text and in which
// charset, and words the labels shown for it. The classification trusts the strongest evidence
// first: a binary media type ends it at once, then a byte order mark outranks a declared charset,
// which outranks a guess from NUL bytes. Only then are the bytes tested for NULs and for
// ill-formed UTF-8. The labelling half works from the media type alone and never looks at the
// body. The functions share no state, and the type comparisons expect the lower-casing done
// beforehand.
std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Media types whose bodies are never text, whatever bytes they start with.
bool isBinaryMediaType(std::string_view type) {
    static constexpr std::array<std::string_view, 5> binaryKinds{"image/", "audio/", "video/",
                                                                 "font/", "model/"};
    // SVG is XML text, so it has to leave before the "image/" prefix below would claim it.
    if (type == "image/svg+xml") {
        return false;
    }
    if (std::any_of(binaryKinds.begin(), binaryKinds.end(),
                    [&](std::string_view kind) { return type.starts_with(kind); })) {
        return true;
    }
    static constexpr std::array<std::string_view, 16> binaryTypes{
        "application/octet-stream", "application/pdf",
        "application/zip",          "application/gzip",
        "application/x-gzip",       "application/x-tar",
        "application/x-bzip2",      "application/x-xz",
        "application/zstd",         "application/x-7z-compressed",
        "application/wasm",         "application/protobuf",
        "application/x-protobuf",   "application/vnd.google.protobuf",
        "application/msword",       "application/x-msgpack"};
    // These match the whole type, unlike the prefixes above. An empty type matches neither list,
    // so a body without a Content-Type is judged by its bytes.
    return std::find(binaryTypes.begin(), binaryTypes.end(), type) != binaryTypes.end();
}

// The charset ICU should decode a label with, or none for UTF-8 (and ASCII, its subset).
std::optional<std::string> decoderCharset(std::string_view label) {
    const std::string lower = text::asciiLowercased(label);
    if (lower == "utf-8" || lower == "utf8" || lower == "unicode-1-1-utf-8") {
        return std::nullopt;
    }
    // Browsers read these labels as windows-1252, its superset, and so do the servers'
    // authors: curly quotes and dashes in 0x80-0x9F are common, C1 controls never are.
    static constexpr std::array<std::string_view, 10> latin1{
        "iso-8859-1", "iso8859-1", "latin1", "l1",       "iso_8859-1",
        "iso-ir-100", "cp819",     "ibm819", "us-ascii", "ascii"};
    if (std::find(latin1.begin(), latin1.end(), lower) != latin1.end()) {
        return std::string("windows-1252");
    }
    // An unknown label is passed on lower-cased rather than rejected here.
    return lower;
}

// Counts the ill-formed UTF-8 sequences of `head`; a sequence cut at its end is not one.
std::size_t illFormedSequences(std::string_view head, bool complete) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::size_t start = pos;
        const char32_t c = text::decodeUTF8(head, pos);
        // The decoder's replacement character also stands for itself when the body really holds EF
        // BF BD, so those three bytes are not counted as a flaw.
        if (c == 0xFFFD && head.substr(start, pos - start) != "\xEF\xBF\xBD") {
            // A character takes at most four bytes, so a failure that starts within the last three
            // and runs to the end may just be cut off. With a complete body nothing follows, and
            // it counts.
            if (!complete && head.size() - start < 4 && pos == head.size()) {
                break;  // the rest of the character comes after the sniffed bytes
            }
            ++count;
        }
    }
    return count;
}

// UTF-16 or UTF-32 by the NUL bytes their text starts with, ASCII or Latin-1 characters
// taking two or four bytes; none when the bytes don't start like that.
std::optional<std::string> unicodeByNULs(std::string_view head) {
    // The four-byte patterns go first: 41 00 00 00 is "A" in UTF-32LE, but its first two bytes
    // would also pass the UTF-16LE test below.
    if (head.size() >= 4 && head[0] != 0 && head[1] == 0 && head[2] == 0 && head[3] == 0) {
        return "UTF-32LE";
    }
    if (head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] != 0) {
        return "UTF-32BE";
    }
    if (head.size() >= 2 && head[0] != 0 && head[1] == 0) {
        return "UTF-16LE";
    }
    if (head.size() >= 2 && head[0] == 0 && head[1] != 0) {
        return "UTF-16BE";
    }
    return std::nullopt;
}

}  // namespace

std::string mediaTypeOf(std::string_view contentType) {
    return text::asciiLowercased(trimmedSpaces(contentType.substr(0, contentType.find(';'))));
}

std::optional<std::string> charsetOf(std::string_view contentType) {
    std::size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view parameter = contentType.substr(at + 1);
        // `next` is relative to the byte after the semicolon at `at`, hence the `at + 1 + next`
        // below. In "a/b;x=1;charset=y", `at` is 3 and `next` is 3, which moves `at` to 7, the
        // second semicolon.
        const std::size_t next = parameter.find(';');
        parameter = trimmedSpaces(parameter.substr(0, next));
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            text::equalsIgnoringASCIICase(trimmedSpaces(parameter.substr(0, equals)), "charset")) {
            std::string_view value = trimmedSpaces(parameter.substr(equals + 1));
            // The size test keeps a lone quote, which is both front and back, from making `size()
            // - 2` wrap around.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // An empty charset doesn't end the search; a later charset parameter can still supply
            // one.
            if (!value.empty()) {
                return std::string(value);
            }
        }
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return std::nullopt;
}

BodyKind classifyBody(std::optional<std::string_view> contentType, std::string_view head) {
    BodyKind kind;
    const std::string type = contentType ? mediaTypeOf(*contentType) : std::string();
    if (isBinaryMediaType(type)) {
        kind.binary = true;
        return kind;
    }
    // Taken before the clipping below. A head of exactly `bodySniffBytes` counts as incomplete,
    // since more may follow it.
    const bool complete = head.size() < bodySniffBytes;
    head = head.substr(0, std::min(head.size(), bodySniffBytes));
    // The marks compared need the `sv` suffix: as plain C strings they would end at their first
    // NUL, and one that starts with NUL would be empty and match every body.
    const auto startsWith = [&](std::string_view bytes) { return head.starts_with(bytes); };
    using namespace std::string_view_literals;
    // A byte order mark says more than any label.
    if (startsWith("\x00\x00\xFE\xFF"sv)) {
        kind.charset = "UTF-32BE";
        kind.byteOrderMark = 4;
    } else if (startsWith("\xFF\xFE\x00\x00"sv)) {
        // Tested before UTF-16LE, whose mark FF FE is the start of this one.
        kind.charset = "UTF-32LE";
        kind.byteOrderMark = 4;
    } else if (startsWith("\xEF\xBB\xBF"sv)) {
        // The charset stays empty, meaning UTF-8, and a differing declared charset is not
        // consulted.
        kind.byteOrderMark = 3;
    } else if (startsWith("\xFE\xFF"sv)) {
        kind.charset = "UTF-16BE";
        kind.byteOrderMark = 2;
    } else if (startsWith("\xFF\xFE"sv)) {
        kind.charset = "UTF-16LE";
        kind.byteOrderMark = 2;
    } else if (const auto declared = contentType ? charsetOf(*contentType) : std::nullopt) {
        // A declared UTF-8 gives no charset here, yet it still rules out the guess from NUL bytes
        // below.
        kind.charset = decoderCharset(*declared);
    } else if (const auto guessed = unicodeByNULs(head)) {
        // Binary data starts with NUL bytes like that too: numbers in little-endian
        // order, records of short fields. Text has no control characters.
        const std::optional<std::string> text = decodedText(head, *guessed);
        // The 32-bit little-endian number 1 is 01 00 00 00, which passes for UTF-32LE but decodes
        // to the control character U+0001, so it is binary. The cast matters where char is signed:
        // bytes from 0x80 up would be negative and count as below 0x20.
        if (!text || std::any_of(text->begin(), text->end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
                       c != '\r' && c != '\f';
            })) {
            kind.binary = true;
            return kind;
        }
        kind.charset = *guessed;
    }
    if (kind.charset) {
        const std::string lower = text::asciiLowercased(*kind.charset);
        if (lower.starts_with("utf-16") || lower.starts_with("utf-32") ||
            lower.starts_with("utf16") || lower.starts_with("utf32") || lower == "ucs-2") {
            return kind;  // NUL bytes are part of such text
        }
    }
    // The two-byte and four-byte marks have all returned above, so this skips three bytes or none.
    const std::string_view text = head.substr(kind.byteOrderMark);
    if (text.find('\0') != std::string_view::npos) {
        kind.binary = true;
        kind.charset.reset();
        return kind;
    }
    // Only text taken for UTF-8 is held to it; any other declared charset is accepted once it has
    // no NUL. A character cut at the end fails `isUTF8` too, but then adds nothing to the count.
    if (!kind.charset && !isUTF8(text)) {
        // A few stray bytes are a text with a flaw; more are not text.
        const std::size_t flaws = illFormedSequences(text, complete);
        // Up to 499 bytes, four flaws are still text and five are binary. A full head of 8192
        // bytes tolerates 81.
        kind.binary = flaws > std::max<std::size_t>(4, text.size() / 100);
    }
    return kind;
}

std::optional<std::string> mediaTypeLabel(std::string_view mediaType) {
    const std::string lower = text::lowercased(mediaType.substr(0, mediaType.find(';')));
    std::string_view type = text::trimWhitespace(lower);
    // These look anywhere in the type, so suffixes count: "application/problem+json" is JSON. The
    // order decides overlaps: "application/xhtml+xml" is HTML, and "image/svg+xml" is XML rather
    // than Image.
    if (type.find("json") != std::string_view::npos) {
        return "JSON";
    }
    if (type.find("html") != std::string_view::npos) {
        return "HTML";
    }
    if (type.find("xml") != std::string_view::npos) {
        return "XML";
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> families{{
        {"image/", "Image"},
        {"audio/", "Audio"},
        {"video/", "Video"},
        {"font/", "Font"},
    }};
    for (const auto& [prefix, label] : families) {
        if (type.starts_with(prefix)) {
            return std::string(label);
        }
    }
    // Without trailing slashes the subtype taken below can't be empty.
    while (!type.empty() && type.back() == '/') {
        type.remove_suffix(1);
    }
    if (type.empty()) {
        return std::nullopt;
    }
    const std::size_t slash = type.rfind('/');
    std::string_view subtype = slash == std::string_view::npos ? type : type.substr(slash + 1);
    // Each prefix is tried once, in this order, so "x-vnd.thing" loses both. One that is the whole
    // subtype stays, which keeps the label from becoming empty.
    for (std::string_view prefix : {"x-", "vnd.", "prs."}) {
        if (subtype.starts_with(prefix) && subtype.size() > prefix.size()) {
            subtype.remove_prefix(prefix.size());
        }
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> named{{
        {"octet-stream", "Binary data"},
        {"css", "CSS"},
        {"javascript", "JavaScript"},
        {"ecmascript", "JavaScript"},
        {"zip", "ZIP archive"},
        {"zip-compressed", "ZIP archive"},
        {"gzip", "Gzip archive"},
        {"tar", "Tar archive"},
        {"www-form-urlencoded", "Form data"},
        {"form-data", "Form data"},
    }};
    for (const auto& [name, label] : named) {
        if (subtype == name) {
            return std::string(label);
        }
    }
    // Comes after the named subtypes so that "text/css" is CSS, while "text/plain" falls through
    // to here.
    if (type.starts_with("text/")) {
        return "Text";
    }
    std::string label(subtype);
    if (label.size() <= 4) {
        for (char& c : label) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    } else {
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    }
    // Only this fallback shows wording from the media type itself; the labels returned above are
    // fixed.
    return text::withVisibleFormatCharacters(label);
}

std::string binaryAnnouncement(std::optional<std::string_view> mediaType, std::uint64_t size) {
    std::string out = "Binary data";
    const std::optional<std::string> label = mediaType ? mediaTypeLabel(*mediaType) : std::nullopt;
    // An octet stream would otherwise announce "Binary data" twice; it gets just that and the
    // size, as does a type without a label.
    if (label && *label != "Binary data") {
        out += " \u00B7 ";
        out += *label;
    }
    out += " \u00B7 ";
    out += sizeText(size);
    return out;
}

}  // namespace sablewick
