// ShellForm.h: the shell a pasted command was written for, as its quoting tells.
#pragma once

#include <string_view>

namespace sablewick {

/// The shell whose quoting a pasted command uses; its words are split as that shell
/// (and, on Windows, the program's own argument parser) would split them.
enum class ShellForm {
    bash,        ///< a POSIX shell (sh, bash, zsh): the default
    cmd,         ///< Windows cmd with caret-escaped ^"…^" arguments
    cmdLegacy,   ///< Windows cmd with plain "…" arguments, "" for a quote, "%" for a percent
    powerShell,  ///< PowerShell running curl.exe: '…' with '', "…" with backtick escapes
};

/// The case name, as scripts see it: "bash", "cmd", "cmdLegacy", "powershell".
std::string_view caseName(ShellForm form);
/// The name a person reads: "bash", "Windows cmd", "Windows cmd (plain quotes)",
/// "PowerShell".
std::string_view displayName(ShellForm form);

/// The shell `text` was copied for. Anything but a command whose first word is a
/// plain `curl` or `curl.exe` is bash. Otherwise the text is read from the left, in
/// one pass that ends as soon as the form is certain:
/// - $'…', or a backslash outside quotes before a line break, a space, a tab, a
///   single quote, "$" or "`", makes it bash at once;
/// - a single or typographic quote outside double quotes rules cmd out, \" outside
///   quotes and a caret before a line break rule PowerShell out;
/// - cmd: a word that starts with ^" while cmd is not ruled out;
/// - powerShell: the first word is `curl.exe` and, while PowerShell is not ruled
///   out, a backtick before a line break outside quotes, '' inside single quotes,
///   or `" `` or `$ inside double quotes (but not where a backtick closes a POSIX
///   `command` substitution);
/// - cmdLegacy: cmd not ruled out by the end, and a caret before a line break
///   outside quotes, or "" or "%" between two double-quoted sections of one word
///   (only when no "$NAME", "${" or "$(" shows POSIX expansion).
/// Everything else is bash.
ShellForm detectShellForm(std::string_view text);

}  // namespace sablewick
