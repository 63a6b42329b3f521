// OutputCharset.h: text for the locale's charset. A terminal that isn't UTF-8 (LANG=C,
// a Latin-1 xterm) gets ASCII stand-ins for the characters Sablewick draws, and never
// a byte it would read as a control character.
#pragma once

namespace sablewick::cli {

/// Call once, before anything is written or any thread started. Reads the codeset of
/// the user's LC_CTYPE locale (LC_ALL, LC_CTYPE, LANG) and puts the process back in
/// the C locale, so that nothing else reads bytes by the user's locale. When the
/// codeset isn't UTF-8, everything then written to std::cerr and every text written
/// with `writeOut` is encoded for it; JSON, curl commands and response bodies
/// (`writeOutBytes`) are written as they are.
void useLocaleCharset();

}  // namespace sablewick::cli
