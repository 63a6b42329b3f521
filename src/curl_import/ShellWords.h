// ShellWords.h: splitting pasted command text into words as Windows cmd and
// PowerShell would, and as the shell a command was copied for would.
#pragma once

#include "curl_import/CommandTokenizer.h"
#include "curl_import/CurlParseError.h"
#include "curl_import/ShellForm.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Splits `text` as cmd and then the program's own argument parser split it, for both
/// cmd forms. cmd's reading: outside double quotes a caret takes the next character as
/// it stands, a caret before a line break continues the line, and a caret before two
/// line breaks stands for one line break; carriage returns are dropped; inside double
/// quotes a caret is plain. The program's parser: words end at spaces, tabs, line
/// breaks and no-break spaces outside double quotes; "" inside double quotes is a
/// quote; backslashes before a double quote are halved and an odd one makes the quote
/// plain; other backslashes stand as written, but inside double quotes each \\ is one
/// backslash, as the copies double every backslash. Older copies write a line break
/// inside a value as `"^` + the line breaks + `"`, and those line breaks stay in the
/// word. No %NAME% is expanded. Fails with `unterminatedQuote` when a double-quoted
/// section is not closed. Typographic quotes, dashes and no-break spaces inside words
/// are then cleaned up as `normalizeCommandText` does.
std::expected<std::vector<std::string>, CurlParseError> tokenizeCmdCommand(std::string_view text);

/// Splits `text` as PowerShell splits the arguments of a native command: words end at
/// Unicode white space and at a backtick before a line break; '…' is verbatim with ''
/// for a quote; in "…" a backtick escapes (`0 `a `b `e `f `n `r `t `v and `u{hex} as
/// PowerShell reads them, any other character as it stands) and "" is a quote; outside
/// quotes a backtick takes the next character as it stands. The typographic quotes
/// count as quotes of their kind, as PowerShell has them. A word that starts with a
/// quoted section ends with it; quoted sections after other characters join the word.
/// No $variable is expanded. Fails with `unterminatedQuote` when a quoted section is
/// not closed. Typographic quotes, dashes and no-break spaces inside words are then
/// cleaned up as `normalizeCommandText` does.
std::expected<std::vector<std::string>, CurlParseError> tokenizePowerShellCommand(
    std::string_view text);

/// The words of a pasted command and the shell they were split for.
struct ShellWords {
    ShellForm shell = ShellForm::bash;
    std::vector<std::string> words;
    /// The variable references left in the words of a POSIX-shell copy
    /// (`tokenizeCommandWithReferences`). cmd's %NAME% and PowerShell's $env:NAME
    /// are not looked for: a Windows copy has none here.
    std::vector<VariableReference> references;
};

/// Splits `text` as the shell it was copied for (`detectShellForm`) splits it. When
/// that reading fails, the text is no clean copy for that shell, and it is split as
/// bash (`tokenizeCommand`).
std::expected<ShellWords, CurlParseError> splitPastedCommand(std::string_view text);

/// The words of `text` as the shell of `form` splits them (`tokenizeCommand` for bash).
std::expected<std::vector<std::string>, CurlParseError> tokenizeCommandAs(ShellForm form,
                                                                          std::string_view text);

}  // namespace sablewick
