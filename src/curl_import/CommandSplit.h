// CommandSplit.h: where one command of a paste ends and the next begins.
#pragma once

#include <string_view>
#include <vector>

namespace sablewick {

/// The commands of a paste written for a POSIX shell, in order: it splits at ";" and
/// "&&" outside quotes and escapes, and at a line break (not a continuation) that is
/// followed, after blanks, by the word curl or curl.exe (any letter case). The
/// pieces keep their text as written, separators left out; a piece that is blank is
/// dropped. A pipeline ("echo x | curl ...") is one command.
std::vector<std::string_view> splitCommands(std::string_view text);

/// The commands of a paste: `splitCommands` for a copy made for a POSIX shell; a
/// Windows cmd or PowerShell copy (`detectShellForm`) is one command, its own
/// quoting being another.
std::vector<std::string_view> splitPaste(std::string_view text);

}  // namespace sablewick
