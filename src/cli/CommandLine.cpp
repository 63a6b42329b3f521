// CommandLine.cpp: the sablewick command line's arguments: the subcommands and their
// options, help and usage errors, and which subcommand runs (0 done, 1 action failed,
// 2 usage; the subcommands' own files do the rest).
#include "cli/CommandLine.h"

#include "cli/CommandLineHelp.h"
#include "cli/CommandWords.h"
#include "cli/ErrorWindow.h"
#include "cli/ImportCommand.h"
#include "cli/OpenCommand.h"
#include "cli/RunCommand.h"
#include "cli/ShortcutsCommand.h"
#include "cli/StandardStreams.h"
#include "curl_import/CurlImport.h"
#include "presentation/TerminalText.h"

#include <CLI/CLI.hpp>
#include <curl/curl.h>
#include <fmt/format.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sablewick::cli {
namespace {

// "--env" and "--allow-files", which "run" and "import" share.
void addImportFlags(CLI::App& command, ImportOptions& options) {
    // Each flag writes straight into `options` while the words are parsed, so `options` has to
    // outlive the parser's run. "run" passes the `ImportOptions` inside its `RunSettings` and
    // "import" passes a separate one, so a flag given to one subcommand doesn't touch the other's.
    command.add_flag("--env", options.expandEnvironment,
                     "Put the values of $NAME and ${NAME} in the command from the environment, "
                     "as the shell would have");
    command.add_flag("--allow-files", options.allowFiles,
                     "Read the files the command names (-d @file, -T file, -H @file, -b file...) "
                     "as curl would");
    // Range includes both ends, so 0 is a usage error. The lower bound is written as
    // std::size_t{1} because Range's constructor deduces one type from both bounds. The 100 in the
    // help is plain text, to be kept in step with the initial value of `maximumRequests`.
    command
        .add_option("--max-requests", options.maximumRequests,
                    "Send up to N requests from the globs of one command ({a,b}, [1-100]; "
                    "default 100)")
        ->check(CLI::Range(std::size_t{1}, maximumAllowedRequests));
}

// An option that takes one of a few words; anything else is named in the error
// ("--format must be text or json.").
template <typename Value>
void addChoice(CLI::App& command, const std::string& name, Value& target,
               const std::vector<std::pair<std::string, Value>>& words, const std::string& help) {
    // The same words are joined twice: `typeName` for the help and `alternatives` for the error.
    // The words auto, always and never give "auto|always|never" and "auto, always or never"; with
    // two words the second is already the last, so text and json give "text or json".
    std::string alternatives;
    std::string typeName;
    for (std::size_t i = 0; i < words.size(); ++i) {
        typeName += (i == 0 ? "" : "|") + words[i].first;
        alternatives += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
    }
    // The callback runs during parsing, after this function has returned, so it holds copies of
    // `words`, `name` and `alternatives`; some callers pass a temporary vector. `target` is held
    // by reference and must still exist then.
    command
        .add_option_function<std::string>(
            name,
            [&target, words, name, alternatives](const std::string& given) {
                // The match is exact, case included, so "JSON" is refused where "json" is a
                // choice. `target` is written on a match alone, and so keeps its default when the
                // option isn't given.
                for (const auto& [word, value] : words) {
                    if (given == word) {
                        target = value;
                        return;
                    }
                }
                // The exception leaves through app.parse and is caught in `parseArguments`, which
                // prints it and returns 2. The message names the option itself because the
                // one-argument ValidationError adds no name in front.
                throw CLI::ValidationError(
                    fmt::format("{}: \u201C{}\u201D isn't {}.", name, given, alternatives));
            },
            help)
        ->type_name(typeName);
}

// "sablewick 0.1.0" and the libraries that decide what a run does, as found at run
// time where they are loaded (libcurl and its TLS and HTTP/2 libraries) and as
// built against otherwise.
std::string versionText() {
    std::string text = std::string("sablewick ") + SABLEWICK_VERSION + "\n";
    // The struct belongs to libcurl and isn't freed here. A library that libcurl was built without
    // has a null version string, which can't be formatted as text, so the optional ones are tested
    // first and left out when null.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    text += fmt::format("libcurl {}", curl->version);
    if (curl->ssl_version != nullptr) {
        text += fmt::format(", {}", curl->ssl_version);
    }
    if (curl->nghttp2_version != nullptr) {
        text += fmt::format(", nghttp2/{}", curl->nghttp2_version);
    }
    if (curl->libidn != nullptr) {
        text += fmt::format(", libidn2/{}", curl->libidn);
    }
    if (curl->libz_version != nullptr) {
        text += fmt::format(", zlib/{}", curl->libz_version);
    }
    text += fmt::format("\nICU {} (loaded when a text needs it)\n", U_ICU_VERSION);
    // FMT_VERSION packs its three parts as major * 10000 + minor * 100 + patch: 90100 gives 90100
    // / 10000 = 9, 901 % 100 = 1 and 90100 % 100 = 0, shown as 9.1.0.
    text += fmt::format("fmt {}.{}.{}", FMT_VERSION / 10000, FMT_VERSION / 100 % 100,
                        FMT_VERSION % 100);
    return text;
}

// Scripts rely on the statuses listed here. Usage errors return 2 in `answerBeforeParsing`,
// `parseArguments` and `dispatch`, and running out of memory returns 1 in `dispatch`; a change to
// those values has to be made in this text and in `runFooter` too.
constexpr const char* mainFooter = R"(Examples:
  sablewick run 'curl -s https://api.example.org/users'
  sablewick run curl -X POST https://api.example.org/items -d '{"a":1}'
  wl-paste | sablewick run --format json     (or: sablewick run, then paste)
  sablewick import --allow-files 'curl -d @body.json https://h.test'
  sablewick open 'curl https://api.example.org/users'
  sablewick run --gui --clipboard             (the copied command, shown in a window)

Environment: http_proxy, https_proxy, ALL_PROXY, NO_PROXY; CURL_CA_BUNDLE,
SSL_CERT_FILE, SSL_CERT_DIR; SSLKEYLOGFILE; NO_COLOR, FORCE_COLOR,
CLICOLOR_FORCE, COLORTERM, COLORFGBG, COLUMNS; DISPLAY, WAYLAND_DISPLAY.

Exit status: 0 done; 1 the action failed; 2 a command line that can't be
understood; 22 an HTTP error with --fail; 23 output that couldn't be written.
Run 'sablewick help SUBCOMMAND' for a subcommand's options.
)";

// What `sablewick` alone prints, on stderr.
constexpr const char* usageSummary =
    R"(Usage: sablewick run    [OPTIONS] [COMMAND]   send a cURL command and show the result
       sablewick import [OPTIONS] [COMMAND]   show the request a cURL command means
       sablewick open   [OPTIONS] [COMMAND]   hand a cURL command to Mirelet
       sablewick shortcuts                    list the desktop shortcuts
       sablewick help [SUBCOMMAND] | --help | --version
)";

// `addSubcommands` puts the shared COMMAND paragraph and a blank line in front of this. No return
// in this file gives 22 or 23: `dispatch` passes on whatever status its call for "run" gives back.
constexpr const char* runFooter = R"(Examples:
  sablewick run 'curl -s https://api.example.org/users?page=2'
  sablewick run --body 'curl -s https://api.example.org/users' | jq .
  sablewick run --body 'curl -s https://h.test/logo.png' > logo.png
  sablewick run -o logo.png 'curl https://h.test/logo.png'
  sablewick run 'curl -I https://h.test/' --format json

With --body or -i and standard output not a terminal, standard output gets what
curl would write there (the head with -i, then the body as it came) and the card
goes to standard error when that is a terminal.

Exit status: 0 done; 1 the request couldn't be imported or sent, or -o couldn't
save the body; 2 a command line that can't be understood; 22 a status of 400 or
more with --fail; 23 output that couldn't be written.)";

// What the command line's words set, subcommand by subcommand.
struct Arguments {
    // One field can serve "run", "open" and "import" because a command line selects exactly one
    // subcommand. It stays empty when no COMMAND was given, which `dispatch` relies on to tell a
    // missing command from a given one.
    std::optional<std::string> command;  ///< COMMAND, the same for every subcommand
    RunSettings run;
    OpenSettings open;
    Format importFormat = Format::text;
    ImportShow importShow;
    ImportOptions importOptions;
    bool importClipboard = false;
    Format shortcutsFormat = Format::text;
    // These four pointers don't own anything: the CLI::App they were added to does, and they are
    // valid as long as it lives. They are null until `addSubcommands` sets them, and `dispatch`
    // follows them without a check.
    CLI::App* runCommand = nullptr;
    CLI::App* openCommand = nullptr;
    CLI::App* importCommand = nullptr;
    CLI::App* shortcutsCommand = nullptr;
};

// The subcommands, their options and their help, each option writing into `arguments`.
void addSubcommands(CLI::App& app, Arguments& arguments) {
    const std::string commandFooter =
        "COMMAND is the whole cURL command as one argument, or its words typed after the "
        "subcommand; when it is absent or \"-\" it is read from standard input.";

    // Shared by "run", "open" and "shortcuts". "import" builds its own list because it alone
    // accepts "curl"; adding that word here would let the other three accept a format their help
    // doesn't offer.
    const std::vector<std::pair<std::string, Format>> formats{{"text", Format::text},
                                                              {"json", Format::json}};

    const std::vector<std::pair<std::string, ColorChoice>> colors{{"auto", ColorChoice::automatic},
                                                                  {"always", ColorChoice::always},
                                                                  {"never", ColorChoice::never}};
    const char* const formatHelp = "Output for people (text, the default) or scripts (json)";
    const char* const commandHelp =
        "The whole cURL command; read from standard input when absent or -";
    const char* const redactHelp =
        "Show secrets (Authorization, cookies, -u passwords, token and key headers and "
        "query values) as REDACTED wherever the command is echoed; what is sent is unchanged";

    arguments.runCommand = app.add_subcommand(
        "run", "Run cURL: import the command, send the request and show the result card.");
    // A subcommand starts with a copy of its parent's footer, so setting one here replaces the
    // main help's examples for "run".
    arguments.runCommand->footer(std::string(commandFooter) + "\n\n" + runFooter);
    addChoice(*arguments.runCommand, "--format", arguments.run.format, formats, formatHelp);
    addChoice(*arguments.runCommand, "--color", arguments.run.color, colors,
              "Colour in the terminal card: auto (the default), always or never");
    arguments.runCommand->add_flag(
        "--gui", arguments.run.gui,
        "Show the result card in a desktop window (without COMMAND, ask for it "
        "in a \"Paste your cURL command\" dialog; failures show in a window too)");
    // This flag and COMMAND exclude each other, but the parser isn't told so: `dispatch` checks it
    // after parsing, for "run", "open" and "import" in one place.
    arguments.runCommand->add_flag(
        "--clipboard", arguments.run.clipboard,
        "Take the command from the desktop's clipboard instead of COMMAND");
    arguments.runCommand->add_flag(
        "--strict", arguments.run.strict,
        "Send nothing when the import gives any warning (they are listed)");
    arguments.runCommand->add_flag("--redact", arguments.run.redact, redactHelp);
    arguments.runCommand->add_flag(
        "--fail", arguments.run.failOnHTTP,
        "Exit with status 22 when a response status is 400 or more, as curl "
        "--fail (the card is still shown)");
    arguments.runCommand->add_flag(
        "--body", arguments.run.body,
        "Print the whole body after the card (re-indented and coloured JSON on "
        "a terminal); when stdout isn't a terminal, stdout gets only the bytes "
        "as they came and the card goes to stderr; with --format json, as "
        "\"body\" or, when binary, \"bodyBase64\"");
    arguments.runCommand->add_flag(
        "-i,--include", arguments.run.include,
        "Print the response's status line and header fields before the card "
        "(before the body, as curl -i, when stdout isn't a terminal)");
    arguments.runCommand
        ->add_option("-o,--output", arguments.run.output,
                     "Write the whole body into FILE as it arrives (any size), in place of "
                     "FILE once it is complete (a failed run leaves FILE as it was); the card "
                     "is still shown")
        ->type_name("FILE");
    // The size is read by a callback because it can carry a unit or be "none", which a plain
    // number option would refuse.
    arguments.runCommand
        ->add_option_function<std::string>(
            "--max-body",
            [&maxBody = arguments.run.maxBody](const std::string& text) {
                // An empty result means the text isn't a size. The throw comes before the
                // assignment, so `maxBody` keeps its default on bad input. This two-argument
                // ValidationError puts "--max-body: " in front of the message, so the text doesn't
                // repeat the name.
                const std::optional<std::uint64_t> limit = parseByteLimit(text);
                if (!limit) {
                    throw CLI::ValidationError(
                        "--max-body", "\"" + text + "\" is not a size (500M, 2G, 1000000 or none)");
                }
                maxBody = *limit;
            },
            "The largest response body --body keeps in memory, after decompression: bytes, "
            "or with K, M, G (1000-based, like every size shown) or KiB, MiB, GiB, or none. "
            "Default 1G")
        ->type_name("SIZE");
    addImportFlags(*arguments.runCommand, arguments.run.importOptions);
    // COMMAND has no leading dashes, which makes it a positional argument. It takes a single word,
    // so a command typed as several words has to be joined before parsing, as `parseArguments`
    // does.
    arguments.runCommand->add_option("COMMAND", arguments.command, commandHelp);

    arguments.openCommand = app.add_subcommand(
        "open", "Open cURL in Mirelet: hand the command to Mirelet through its import URL.");
    arguments.openCommand->add_flag("--send-now", arguments.open.sendNow, "Send immediately");
    arguments.openCommand->add_flag("--print-url", arguments.open.printURL,
                                    "Print the import URL on stdout instead of opening it");
    arguments.openCommand->add_flag(
        "--clipboard", arguments.open.clipboard,
        "Take the command from the desktop's clipboard instead of COMMAND "
        "(failures show in a window too when stderr is not a terminal)");
    arguments.openCommand->footer(commandFooter);
    addChoice(*arguments.openCommand, "--format", arguments.open.format, formats, formatHelp);
    arguments.openCommand->add_option("COMMAND", arguments.command, commandHelp);

    arguments.importCommand = app.add_subcommand(
        "import", "Import the command and show the request it means, without sending it.");
    arguments.importCommand->footer(commandFooter);
    addChoice(*arguments.importCommand, "--format", arguments.importFormat,
              std::vector<std::pair<std::string, Format>>{
                  {"text", Format::text}, {"json", Format::json}, {"curl", Format::curl}},
              "Output for people (text, the default), scripts (json), or as a clean cURL "
              "command (curl)");
    // Whether this option goes with the chosen format can't be judged here, as --format may come
    // later on the command line; `dispatch` checks the pair once all the words are read.
    addChoice(*arguments.importCommand, "--shell", arguments.importShow.shell,
              std::vector<std::pair<std::string, ShellForm>>{{"bash", ShellForm::bash},
                                                             {"cmd", ShellForm::cmd},
                                                             {"powershell", ShellForm::powerShell}},
              "The shell --format curl writes for: bash (the default), cmd or powershell");
    arguments.importCommand->add_flag("--redact", arguments.importShow.redact, redactHelp);
    addImportFlags(*arguments.importCommand, arguments.importOptions);
    arguments.importCommand->add_flag(
        "--clipboard", arguments.importClipboard,
        "Take the command from the desktop's clipboard instead of COMMAND");
    arguments.importCommand->add_option("COMMAND", arguments.command, commandHelp);

    arguments.shortcutsCommand =
        app.add_subcommand("shortcuts", "List the ready-made shortcuts with their phrases.");
    // The empty footer is needed: without it "shortcuts" would show the main help's footer,
    // inherited from `app` when the subcommand was added.
    arguments.shortcutsCommand->footer("");
    addChoice(*arguments.shortcutsCommand, "--format", arguments.shortcutsFormat, formats,
              formatHelp);
}

// What is answered before the parser, which would only say that a subcommand is
// required: no words, options before the subcommand, "help [SUBCOMMAND]", and a first
// word that names no subcommand. None when the parser is to read the words.
std::optional<int> answerBeforeParsing(CLI::App& app, int argc, char** argv) {
    const std::vector<std::string> given(argv, argv + argc);
    // The search skips the program's name; std::min keeps the start inside the vector when argc is
    // 0. Since --help and --version take no value, the first word without a leading dash stands
    // where the subcommand belongs.
    const auto firstWord =
        std::find_if(given.begin() + std::min<std::ptrdiff_t>(1, argc), given.end(),
                     [](const std::string& arg) { return !arg.starts_with('-'); });
    const auto subcommandNamed = [&](const std::string& name) -> CLI::App* {
        // Called without a filter, get_subcommands gives the subcommands already parsed, which
        // before parsing is none. A filter that accepts everything gives all the declared ones
        // instead.
        for (CLI::App* candidate : app.get_subcommands([](CLI::App*) { return true; })) {
            if (candidate->check_name(name)) {
                return candidate;
            }
        }
        return nullptr;
    };
    // This test has to come before the loop below: with argc 0 there is no element after
    // `given.begin()` to start from.
    if (argc <= 1) {
        std::cerr << usageSummary;
        return 2;
    }
    // Options before the subcommand: only --help and --version are ours there.
    for (auto word = given.begin() + 1; word != firstWord; ++word) {
        if (*word == "-h" || *word == "--help" || *word == "-V" || *word == "--version") {
            continue;
        }
        if (*word == "-v") {
            std::cerr << "sablewick: -v isn't an option of Sablewick's: -V or --version prints "
                         "the version (curl's -v goes inside COMMAND).\n";
        } else {
            // The value is cut off so that the name alone is reported and compared:
            // "--colour=always" becomes "--colour". Without "=", find returns npos and substr
            // keeps the whole word.
            const std::string name = word->substr(0, word->find('='));
            const std::optional<std::string> nearest = nearestName(name, {"--help", "--version"});
            std::cerr << fmt::format("sablewick: There is no option {}{}\n", printableText(name),
                                     nearest ? "; did you mean " + *nearest + "?" : ".");
        }
        std::cerr << "Run 'sablewick --help' for usage.\n";
        return 2;
    }
    const auto unknownSubcommand = [&](const std::string& name) {
        // "help" is put in by hand because it is answered in this function and isn't declared as a
        // subcommand, so the loop below wouldn't supply it as a suggestion.
        std::vector<std::string> names{"help"};
        for (CLI::App* candidate : app.get_subcommands([](CLI::App*) { return true; })) {
            names.push_back(candidate->get_name());
        }
        std::cerr << "sablewick: Unknown subcommand \u201C" << printableText(name) << "\u201D.";
        if (const std::optional<std::string> nearest = nearestName(name, names)) {
            std::cerr << " Did you mean \u201C" << *nearest << "\u201D?";
        }
        std::cerr << "\nRun 'sablewick --help' for usage.\n";
        return 2;
    };
    // Handled before the check for unknown subcommands, which would refuse "help" since `app`
    // doesn't declare it. Words after the second one aren't looked at.
    if (firstWord != given.end() && *firstWord == "help") {
        if (firstWord + 1 == given.end()) {
            writeOut(app.help());
            return 0;
        }
        if (CLI::App* named = subcommandNamed(*(firstWord + 1))) {
            // The argument goes in front of the subcommand's name in the usage line, giving
            // "sablewick run" rather than "run" alone.
            writeOut(named->help("sablewick"));
            return 0;
        }
        return unknownSubcommand(*(firstWord + 1));
    }
    // `firstWord` is at the end when there were options but no subcommand, as in "sablewick
    // --version"; that passes on to the parser, which answers it.
    if (firstWord != given.end() && subcommandNamed(*firstWord) == nullptr) {
        return unknownSubcommand(*firstWord);
    }
    return std::nullopt;
}

// The words parsed into the options (a command typed as words joined first); a usage
// error, help or the version is answered here, with the status to exit with.
std::optional<int> parseArguments(CLI::App& app, int argc, char** argv) {
    try {
        // `args` owns the text that `pointers` refers to, so it must stay alive and unchanged
        // until app.parse returns. Joining can leave fewer words than argc, hence the count is
        // taken from `pointers`.
        std::vector<std::string> args =
            withCommandWordsJoined(app, std::vector<std::string>(argv, argv + argc));
        std::vector<char*> pointers;
        for (std::string& arg : args) {
            pointers.push_back(arg.data());
        }
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The parser's message can quote words the user typed, so it goes through `printableText`
        // before it reaches the terminal, like the other words echoed in this file.
        std::cerr << "sablewick: " << printableText(e.what()) << "\n"
                  << "Run 'sablewick --help' for usage.\n";
        return 2;
    }

    return std::nullopt;
}

// The parsed subcommand run, with its exit status.
int dispatch(Arguments& arguments) {
    RunSettings& run = arguments.run;
    OpenSettings& open = arguments.open;
    const std::optional<std::string>& command = arguments.command;
    // The three flags belong to different subcommands, so at most one of them is set. Checking
    // before anything runs means a conflicting command line has no effect beyond the message.
    if ((run.clipboard || open.clipboard || arguments.importClipboard) && command) {
        std::cerr << "sablewick: --clipboard takes the command from the clipboard: give no "
                     "COMMAND.\n"
                  << "Run 'sablewick --help' for usage.\n";
        return 2;
    }
    try {
        // Started from the desktop's menu, nobody reads stderr: failures show in a
        // window as well.
        if (arguments.runCommand->parsed()) {
            return runShowingFailures(run.gui, [&] { return runRun(run, command); });
        }
        if (arguments.openCommand->parsed()) {
            // No option sets `inWindow`; it is worked out here and must be stored before `runOpen`
            // is given `open`. With --clipboard and stderr sent to a file it is true; without
            // --clipboard, or with stderr on a terminal, it is false.
            open.inWindow = open.clipboard && ::isatty(STDERR_FILENO) == 0;
            return runShowingFailures(open.inWindow, [&] { return runOpen(open, command); });
        }
        if (arguments.importCommand->parsed()) {
            // The count shows whether --shell was typed, which its value can't, as bash is also
            // the default: "--shell bash --format json" is refused, while --format json alone is
            // accepted.
            if (arguments.importCommand->count("--shell") > 0 &&
                arguments.importFormat != Format::curl) {
                std::cerr << "sablewick: --shell needs --format curl.\n"
                          << "Run 'sablewick --help' for usage.\n";
                return 2;
            }
            // When the source is the clipboard, `command` is empty, since the check at the top has
            // already refused the two together.
            return runImport(arguments.importFormat, arguments.importOptions, arguments.importShow,
                             command,
                             arguments.importClipboard ? CommandSource::clipboard
                                                       : CommandSource::argumentOrInput);
        }
        if (arguments.shortcutsCommand->parsed()) {
            return runShortcuts(arguments.shortcutsFormat);
        }
    } catch (const std::bad_alloc&) {
        // Whatever needed the memory (a huge command, its import, the output) is
        // given up on; nothing half-done is reported as done.
        std::cerr << "sablewick: There wasn't enough memory for this.\n";
        return 1;
    }
    // The parser demands a subcommand and the branches above cover all four declared, so this
    // isn't reached now. A new subcommand without a branch here would end up on this line, with
    // status 2 and no message.
    return 2;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{
        "Sablewick: run a pasted cURL command and see what came back, or hand it to "
        "Mirelet.",
        "sablewick"};
    // The formatter and the footer must be set before `addSubcommands`, because a subcommand
    // copies both from its parent when it is added. Set later, they would apply to the main help
    // alone.
    app.formatter(std::make_shared<WrappingFormatter>(helpWidth()));
    // The function itself is passed, not its result, so the version text is put together when the
    // option is given.
    app.set_version_flag("-V,--version", versionText);
    // Exactly one subcommand: none or two is a parse error. `dispatch` counts on this when it
    // tests them one after another.
    app.require_subcommand(1);
    app.footer(mainFooter);
    // The options hold references to this object's fields, so it must stay in place from
    // `addSubcommands` until parsing is over. `dispatch` then reads the results from it.
    Arguments arguments;
    addSubcommands(app, arguments);
    // This has to follow `addSubcommands`, since it looks names up among the declared subcommands.
    // A returned value, 0 included, means the command line has been dealt with; an empty optional
    // lets the next step go ahead.
    if (const std::optional<int> answered = answerBeforeParsing(app, argc, argv)) {
        return *answered;
    }
    if (const std::optional<int> status = parseArguments(app, argc, argv)) {
        return *status;
    }
    return dispatch(arguments);
}

}  // namespace sablewick::cli
