// CommandWords.cpp: a command's words, typed after a subcommand, joined into COMMAND.
#include "cli/CommandWords.h"

#include "cli/CommandLineHelp.h"
#include "curl_import/CurlExport.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

namespace sablewick::cli {

namespace {

// A word as bash needs it written to read back as that one word, quoted as the
// exporter quotes a clean command's words. A word bash can't carry as it is (bytes
// that aren't UTF-8) is a usage error: the command is better given whole.
std::string shellQuoted(std::string_view word) {
    auto quoted = quotedWord(word, ShellForm::bash, "a word of the command");
    if (!quoted) {
        throw CLI::ValidationError(message(quoted.error()) +
                                   " Give the whole command as one argument instead.");
    }
    return *std::move(quoted);
}

// Long options of ours that curl has too: after the command they are curl's.
bool sharedWithCurl(std::string_view name) {
    return name == "--output" || name == "--include" || name == "--fail" || name == "--help";
}

// "run has no option --fromat; did you mean --format?"
std::string unknownOptionText(const CLI::App& subcommand, const std::string& name) {
    std::vector<std::string> names;
    for (const CLI::Option* option : subcommand.get_options()) {
        for (const std::string& longName : option->get_lnames()) {
            names.push_back("--" + longName);
        }
        for (const std::string& shortName : option->get_snames()) {
            names.push_back("-" + shortName);
        }
    }
    std::string text = fmt::format("{} has no option {}", subcommand.get_name(), name);
    if (const std::optional<std::string> nearest = nearestName(name, names)) {
        text += fmt::format("; did you mean {}?", *nearest);
    } else {
        text += ".";
    }
    return text;
}

}  // namespace

std::vector<std::string> withCommandWordsJoined(CLI::App& app, std::vector<std::string> args) {
    std::size_t at = 1;
    CLI::App* subcommand = nullptr;
    for (; at < args.size(); ++at) {
        if (!args[at].starts_with('-')) {
            for (CLI::App* candidate : app.get_subcommands([](CLI::App*) { return true; })) {
                if (candidate->check_name(args[at])) {
                    subcommand = candidate;
                }
            }
            break;
        }
    }
    if (subcommand == nullptr) {
        return args;
    }
    std::size_t first = at + 1;
    bool afterDashes = false;
    // How many words the option word `arg` takes (itself and maybe its value); an
    // option the subcommand doesn't have is a usage error that names the nearest one.
    const auto optionWords = [&](const std::string& arg) -> std::size_t {
        const std::string name = arg.substr(0, arg.find('='));
        const CLI::Option* option = subcommand->get_option_no_throw(name);
        if (option == nullptr && !arg.starts_with("--") && arg.size() > 2) {
            option = subcommand->get_option_no_throw(arg.substr(0, 2));  // -oFILE
            if (option != nullptr && option->get_items_expected_min() > 0) {
                return 1;
            }
            option = nullptr;
        }
        if (option == nullptr) {
            throw CLI::ValidationError(unknownOptionText(*subcommand, name));
        }
        return option->get_items_expected_min() > 0 && arg.find('=') == std::string::npos ? 2 : 1;
    };
    while (first < args.size()) {
        const std::string& arg = args[first];
        if (arg == "--") {
            afterDashes = true;
            break;
        }
        if (!arg.starts_with('-') || arg == "-") {
            break;
        }
        first += optionWords(arg);
    }
    const std::size_t wordsStart = afterDashes ? first + 1 : first;
    // A whole command given as one argument (or "-", standard input) may be followed by
    // the subcommand's own options: they are read as if they came before it.
    if (!afterDashes && wordsStart + 1 < args.size() &&
        (args[wordsStart] == "-" || args[wordsStart].find_first_of(" \t\n") != std::string::npos)) {
        for (std::size_t k = wordsStart + 1; k < args.size();) {
            const std::string& arg = args[k];
            if (!arg.starts_with('-') || arg == "-" || arg == "--") {
                throw CLI::ValidationError(fmt::format(
                    "\u201C{}\u201D follows the quoted command. Give the whole command as one "
                    "argument, or type its words without quotes.",
                    arg));
            }
            k += optionWords(arg);
        }
        std::vector<std::string> reordered(args.begin(), args.begin() + wordsStart);
        reordered.insert(reordered.end(), args.begin() + wordsStart + 1, args.end());
        reordered.push_back("--");
        reordered.push_back(args[wordsStart]);
        return reordered;
    }
    // Typed without quotes, every word after the first is the command's; one of ours
    // among them is said to have gone there.
    if (!afterDashes) {
        for (std::size_t k = wordsStart + 1; k < args.size(); ++k) {
            const std::string name = args[k].substr(0, args[k].find('='));
            const CLI::Option* option =
                name.starts_with("--") ? subcommand->get_option_no_throw(name) : nullptr;
            if (option != nullptr && !sharedWithCurl(name)) {
                std::cerr << fmt::format(
                    "sablewick: {} after the command was read as part of it; put Sablewick's "
                    "options before the command, or quote the command.\n",
                    name);
            }
        }
    }
    if (wordsStart >= args.size() || (!afterDashes && args.size() - wordsStart == 1)) {
        return args;
    }
    std::string command;
    for (std::size_t i = wordsStart; i < args.size(); ++i) {
        if (i > wordsStart) {
            command += ' ';
        }
        command += args.size() - wordsStart == 1 ? args[i] : shellQuoted(args[i]);
    }
    args.resize(first);
    args.push_back("--");
    args.push_back(std::move(command));
    return args;
}

}  // namespace sablewick::cli
