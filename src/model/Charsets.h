// Charsets.h: text in a declared charset (ISO-8859-1, windows-1252, UTF-16, Shift_JIS...)
// turned into UTF-8 through ICU's converters, a piece at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// Decodes bytes of one charset into UTF-8 as they arrive. Bytes that don't decode
/// become U+FFFD; a sequence cut at the end of a piece waits for the next.
class CharsetDecoder {
  public:
    /// A decoder for `charset`, a name or alias as ICU knows it (IANA's and the
    /// usual ones: "latin1", "utf-16le", "cp1252", "Shift_JIS"...); none when it
    /// names no charset ICU has.
    static std::unique_ptr<CharsetDecoder> open(std::string_view charset);
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;

    /// Appends the UTF-8 of `bytes` to `out`. `last` says no bytes follow: a cut
    /// sequence left at the end then becomes U+FFFD too.
    void decode(std::string_view bytes, bool last, std::string& out);

    /// ICU's name of the charset ("ISO-8859-1", "UTF-16LE").
    std::string name() const;

  private:
    struct Converter;
    explicit CharsetDecoder(Converter* converter) : m_converter(converter) {}
    Converter* m_converter;
};

/// All of `bytes` decoded at once; none when `charset` is unknown.
std::optional<std::string> decodedText(std::string_view bytes, std::string_view charset);

}  // namespace sablewick
