// BodyKind.h: what a response body is, for showing it: text in some charset, or
// binary data that no text view should draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// How many first bytes of a body decide its kind.
inline constexpr std::size_t bodySniffBytes = 8192;

struct BodyKind {
    /// Not text: by its media type (images, audio, video, fonts, archives, PDF,
    /// octet streams) or by its first bytes (a NUL byte, or more than a few bytes
    /// that are UTF-8 in no charset it declares).
    bool binary = false;
    /// The charset to decode the text with, when it isn't UTF-8: from a byte order
    /// mark, else the Content-Type's charset parameter, else the pattern of NUL bytes
    /// that UTF-16 and UTF-32 text starts with. ISO-8859-1 and ASCII labels read as
    /// windows-1252, as browsers read them.
    std::optional<std::string> charset;
    /// Bytes of a byte order mark at the start, which are not part of the text.
    std::size_t byteOrderMark = 0;

    friend bool operator==(const BodyKind&, const BodyKind&) = default;
};

/// The kind of a body from its Content-Type (the whole field value, parameters
/// included) and its first bytes: all of them, or at least `bodySniffBytes`.
BodyKind classifyBody(std::optional<std::string_view> contentType, std::string_view head);

/// The media type of a Content-Type value, lower-cased, without parameters; empty
/// when there is none.
std::string mediaTypeOf(std::string_view contentType);

/// The charset parameter of a Content-Type value, unquoted; none when absent.
std::optional<std::string> charsetOf(std::string_view contentType);

/// The kind of content a media type names, as a word or two: "JSON", "HTML", "XML",
/// "Image", "Audio", "Video", "Font", "Text", "CSS", "JavaScript", "PDF", "ZIP archive",
/// "Gzip archive", "Tar archive", "Form data", "Binary data" (octet-stream), else its
/// subtype without "x-", "vnd." or "prs." ("Thing" for "x-thing"; four letters or
/// fewer in capitals). None for a type without a name ("/", "").
std::optional<std::string> mediaTypeLabel(std::string_view mediaType);

/// "Binary data · ZIP archive · 34 KB": the kind the media type names
/// (`mediaTypeLabel`), when it names one other than "Binary data", and the size.
std::string binaryAnnouncement(std::optional<std::string_view> mediaType, std::uint64_t size);

}  // namespace sablewick
