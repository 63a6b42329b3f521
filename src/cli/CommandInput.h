// CommandInput.h: where the cURL command text comes from (argument or stdin).
#pragma once

#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sablewick::cli {

/// Standard input could not be read (a directory, a descriptor open for writing
/// only, an I/O error), or the terminal gave no command.
struct InputError {
    int code = 0;  ///< errno, or 0 when nothing was pasted
    /// Ctrl-C (when the process goes on after it: SIGINT ignored or handled).
    bool cancelled = false;
};

/// "Couldn't read the cURL command from standard input: " and the reason, or what the
/// terminal gave instead of a command.
std::string message(const InputError& error);

/// The error's case name: "unreadableInput", "nothingPasted" or "cancelled".
std::string_view caseName(const InputError& error);

/// The command text: `argument` itself, or standard input when it is absent or "-".
/// On a terminal, "Paste your cURL command" and how to finish and cancel go to stderr
/// first, the paste is read as `readFromTerminal` reads it, and a note on stderr says
/// how many lines after the end of the input were dropped; an empty paste is an
/// error. Elsewhere all of standard input is read; a read error fails with
/// `InputError`.
std::expected<std::string, InputError> readCommand(const std::optional<std::string>& argument);

/// Standard input for the options of a command that read it ("-T -", "-d @-"),
/// read whole at the first call and the same bytes at every later one; none when
/// it is a terminal (the command would wait on the keyboard) or can't be read.
/// Only for a command that did not come from standard input itself.
std::function<std::optional<std::string>()> standardInputForOptions();

/// What the terminal gave.
struct TerminalPaste {
    std::string text;
    std::size_t droppedLines = 0;  ///< lines that came after the end of the input
    bool cancelled = false;        ///< Ctrl-C, with the process still running
};

/// How long the terminal must stay quiet after a complete command's last line before
/// the input ends: a paste from a terminal without bracketed paste comes in pieces,
/// and a line that arrives within it is still part of the paste.
inline constexpr int pasteQuietMs = 150;

/// Reads a paste from the terminal on `fd`, in blocks, with the terminal in
/// `TerminalReadingMode` and `prompt` (when not empty) on stderr once it is.
/// Everything pasted is the input: a paste between the bracketed paste marks is text
/// whatever it holds, and the input ends once the text ends a line, forms complete
/// commands (no trailing line continuation, no open quote; checked from the last
/// point where it was complete, and only when the terminal is quiet) and nothing more
/// arrives within `quietMs`; or at Ctrl-D on an empty line or after complete
/// commands. Outside a paste the reader edits the line as canonical mode did (Enter,
/// Ctrl-D, the erase character, the echo, with control characters echoed as ^X and
/// other invisible characters as U+FFFD), and Ctrl-C and Ctrl-Z signal the terminal's
/// foreground process group as the terminal would. Before it returns, whatever is
/// still pending is read until the terminal is quiet and dropped, and counted; none
/// of it is left for the shell.
TerminalPaste readFromTerminal(int fd, std::string_view prompt, int quietMs = pasteQuietMs);

/// Whether `text` is a complete command: not blank, no line continuation at its
/// end (blanks after the continuation character aside), and no quoted section left
/// open, as the shell it was copied for quotes.
bool isCompleteCommand(std::string_view text);

}  // namespace sablewick::cli
