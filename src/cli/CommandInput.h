// CommandInput.h: where the cURL command text comes from (argument or stdin).
#pragma once

#include <cstdio>
#include <expected>
#include <optional>
#include <string>

namespace sablewick::cli {

/// Standard input could not be read (a directory, a descriptor open for writing
/// only, an I/O error).
struct InputError {
    int code = 0;  ///< errno
};

/// "Couldn't read the cURL command from standard input: " and the reason.
std::string message(const InputError& error);

/// The command text: `argument` itself, or standard input when it is absent or "-".
/// On a terminal, the dialog "Paste your cURL command" goes to stderr first and
/// reading stops at end of input (Ctrl-D on an empty line) or as soon as the pasted
/// lines form a complete command (no trailing line continuation, no open quote),
/// leaving any later line unread. Lines of any length arrive whole: the terminal is
/// read without its canonical line editing, which this reader does itself (Enter,
/// Ctrl-D, the erase character, the echo), and gets its settings back however reading
/// ends, Ctrl-C and other fatal signals included. Elsewhere all of standard input is
/// read; a read error fails with `InputError`.
std::expected<std::string, InputError> readCommand(const std::optional<std::string>& argument);

/// Whether `text` is a complete command: not blank, no line continuation at its
/// end (blanks after the continuation character aside), and no quoted section left
/// open, as the shell it was copied for quotes.
bool isCompleteCommand(const std::string& text);

}  // namespace sablewick::cli
