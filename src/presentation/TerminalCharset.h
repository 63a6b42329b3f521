// TerminalCharset.h: what a terminal whose locale isn't UTF-8 is sent in place of
// the characters Sablewick draws (box lines, quotes, dots, arrows, ellipses), and
// the byte encoding of everything else written to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sablewick {

/// The characters a terminal's locale can show.
enum class TerminalCharset {
    utf8,    ///< all of Unicode, written as UTF-8
    latin1,  ///< ISO 8859-1: ASCII and U+00A0 to U+00FF, one byte each
    ascii,   ///< anything else (the C locale, KOI8-R...): printable ASCII only
};

/// The charset of a locale's codeset name as nl_langinfo(CODESET) gives it
/// ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"...), case and dashes ignored.
TerminalCharset terminalCharsetNamed(std::string_view codeset);

/// The charset text output of this process is drawn for; UTF-8 unless set.
TerminalCharset outputCharset();
/// Sets it, once at startup, before any thread is started.
void setOutputCharset(TerminalCharset charset);

/// What shortened texts end in: "…" in UTF-8, else "...".
std::string_view shorteningMark();

/// `text` (UTF-8) with only the characters `charset` can show, still UTF-8: each
/// character Sablewick draws gets its ASCII stand-in ("“" and "”" a straight quote,
/// "…" three dots, "·" a hyphen, "●" an asterisk, arrows ">", "×" an "x", box lines
/// "+", "-" and "|"); in Latin-1, U+00A0 to U+00FF stay. Every other character
/// becomes one "?" per cell it takes (none for a combining mark), like an
/// ill-formed byte. Escape sequences and the rest of ASCII stay as they are.
/// Unchanged in UTF-8. Without `standIns`, for text from outside (a response, an
/// address) where a straight quote would read as part of it, only the "?" are used.
std::string withinCharset(std::string_view text, TerminalCharset charset, bool standIns = true);

/// Turns UTF-8 text into the bytes a terminal of a charset shows: `withinCharset`,
/// then Latin-1 characters as their one byte. Text may come in any pieces: a
/// character split between two pieces is held back until its end comes. No byte
/// from 0x80 to 0x9F, which such terminals read as control characters, is ever
/// written.
class CharsetEncoder {
  public:
    explicit CharsetEncoder(TerminalCharset charset) : m_charset(charset) {}
    /// The bytes for `piece`, less an unfinished character at its end.
    std::string encode(std::string_view piece);
    /// The bytes for what is held back: "?" for an unfinished character.
    std::string finish();

  private:
    TerminalCharset m_charset;
    std::string m_held;
};

/// `text` encoded whole for `charset`.
std::string encodedForCharset(std::string_view text, TerminalCharset charset);

}  // namespace sablewick
