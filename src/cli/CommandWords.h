// CommandWords.h: a command typed as words after a subcommand, made one COMMAND.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sablewick::cli {

/// The words of a command typed without quotes after a subcommand
/// ("sablewick run curl -H 'Accept: a/b' https://h.test/x", or the same after "--")
/// become one COMMAND argument, each word quoted back for bash so that the importer
/// reads exactly those words. The subcommand's own options before the first word are
/// left to the parser; a single word is the command text as it is. Throws
/// CLI::ValidationError for an option the subcommand doesn't have.
std::vector<std::string> withCommandWordsJoined(CLI::App& app, std::vector<std::string> args);

}  // namespace sablewick::cli
