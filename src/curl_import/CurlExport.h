// CurlExport.h: a request draft written back as a cURL command for bash, Windows cmd
// or PowerShell.
#pragma once

#include "curl_import/ShellForm.h"
#include "model/RequestDraft.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// A value of the draft that a command for `shell` cannot carry as it is.
struct CurlExportError {
    ShellForm shell = ShellForm::bash;
    std::string part;    ///< which value: "the body", "header X-Note", "the URL"...
    std::string reason;  ///< what in it can't be written, a clause ("it holds a NUL byte")

    friend bool operator==(const CurlExportError&, const CurlExportError&) = default;
};

/// "The body can't be written for Windows cmd: it holds a carriage return, which
/// cmd drops from a command line."
std::string message(const CurlExportError& error);

/// `draft` as a clean cURL command for `shell`, one option per line after the URL,
/// each line but the last ending in that shell's continuation (" \" for bash,
/// " ^" for cmd, " `" for PowerShell). Importing the command, as its own shell
/// reads it, gives back the draft's method, URL, enabled header rows, body (raw, or
/// form rows with their types and file names), credentials with their scheme,
/// certificate checking and timeout. Disabled rows are left out: a command has no
/// place for them; so is `followRedirects` off, which no curl option keeps from
/// Sablewick.
///
/// Words are written as they are when they hold only characters the shell treats
/// as plain, and quoted otherwise:
/// - bash: in single quotes ('\'' for a quote), or as $'…' with \n, \t, \xHH and
///   \uHHHH escapes when the value holds control characters (a tab too), or text that a paste
///   would read differently (typographic quotes and dashes, no-break spaces, a "\",
///   "^" or "`" before a line break);
/// - cmd (`cmdLegacy` is written the same way): as ^"…^" where every character cmd
///   treats specially is escaped with a caret, "%" included, a double quote is \^"
///   and backslashes are doubled; a line break is a caret and two line breaks. A run
///   of backslashes that is not followed by a quote is written outside the quotes,
///   where cmd's programs and Sablewick read it alike;
/// - PowerShell (7.3 or later, which passes arguments to curl.exe as written): in
///   single quotes ('' for a quote), or in double quotes with backtick escapes
///   (`n, `r, `$, `", `u{…}) when the value holds control characters other than a
///   line break or a tab.
///
/// Fails, naming the value, when the shell can't carry it: a value over 128 KiB,
/// which no program gets as one argument; a NUL byte or bytes that
/// are not UTF-8, a header value with white space at an end, which -H trims, or a header
/// name that starts with "@" (any shell); in cmd a carriage return, another control character
/// but a tab or a line break, or a backslash run before a space, tab or line break;
/// in cmd and PowerShell a typographic quote or dash or a no-break space, which an
/// imported Windows command reads as plain punctuation.
std::expected<std::string, CurlExportError> curlCommandFor(const RequestDraft& draft,
                                                           ShellForm shell = ShellForm::bash);

/// What a person running the command `curlCommandFor(draft, shell)` writes should
/// know, as sentences: that a bash command uses $'…' quoting, which sh (dash) can't
/// read; that a cmd command holds "!", which cmd expands when delayed expansion is on.
std::vector<std::string> curlCommandNotes(const RequestDraft& draft, ShellForm shell);

/// `word` as `shell` needs it written to read back as that one word (the quoting
/// `curlCommandFor` uses). Fails as `curlCommandFor` does; `part` names the word.
std::expected<std::string, CurlExportError> quotedWord(std::string_view word, ShellForm shell,
                                                       std::string_view part);

}  // namespace sablewick
