// CommandLine.cpp: the sablewick command line. Parses arguments, calls the actions,
// prints, and maps the outcome to an exit code (0 done, 1 action failed, 2 usage).
#include "cli/CommandLine.h"

#include "actions/CurlIntents.h"
#include "actions/Shortcuts.h"
#include "curl_import/CurlImport.h"

#include "card/CardHandover.h"
#include "card/TerminalCard.h"
#include "cli/CommandInput.h"
#include "cli/DesktopCard.h"
#include "cli/ErrorReport.h"
#include "cli/ImportText.h"
#include "cli/RunOutput.h"
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace sablewick::cli {
namespace {

enum class Format { text, json };

/// Reports a failed action: its message on stderr, or {"error": {...}} on stdout.
int fail(Format format, const ActionError& failure) {
    const ErrorReport report = reportOf(failure);
    if (format == Format::json) {
        std::cout << errorJSON(report).dump() << '\n';
    } else {
        std::cerr << report.message << '\n';
    }
    return 1;
}

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int runImport(Format format, const std::optional<std::string>& commandArgument) {
    const std::string command = readCommand(commandArgument);
    auto parsed = parseCurlCommand(command);
    if (!parsed) {
        return fail(format, parsed.error());
    }
    if (format == Format::json) {
        nlohmann::json out{{"draft", toJSON(parsed->draft)},
                           {"warnings", parsed->warnings},
                           {"shell", caseName(parsed->shell)}};
        writeOut(out.dump());
        writeOut("\n");
    } else {
        writeOut(importText(*parsed));
    }
    return 0;
}

void writeJSON(const nlohmann::json& value) {
    writeOut(value.dump());
    writeOut("\n");
}

struct RunSettings {
    Format format = Format::text;
    ColorChoice color = ColorChoice::automatic;
    bool gui = false;
};

int runRun(const RunSettings& settings, const std::optional<std::string>& commandArgument) {
    RunCurlIntent intent;
    intent.command = readCommand(commandArgument);
    ProgressLine progress;
    auto snippet = intent.perform(
        SendOptions{.onProgress = [&progress](std::uint64_t bytes) { progress.update(bytes); }});
    progress.finish();
    if (!snippet) {
        return fail(settings.format, snippet.error());
    }
    if (settings.format == Format::json) {
        writeJSON(summaryJSON(*snippet));
        return 0;
    }
    if (settings.gui) {
        if (auto problem = showDesktopCard(*snippet)) {
            std::cerr << *problem << '\n';
            return 1;
        }
        return 0;
    }
    writeOut(
        renderTerminalCard(*snippet, terminalCardOptions(settings.color, terminalCapabilities())));
    return 0;
}

struct OpenSettings {
    Format format = Format::text;
    bool sendNow = false;
    bool printURL = false;
};

int runOpen(const OpenSettings& settings, const std::optional<std::string>& commandArgument) {
    OpenCurlIntent intent(readCommand(commandArgument), settings.sendNow);
    const std::string url = makeImportURL(*intent.command, intent.sendNow);
    bool opened = false;
    if (!settings.printURL) {
        if (auto done = intent.perform(); !done) {
            return fail(settings.format, done.error());
        }
        opened = true;
    }
    if (settings.format == Format::json) {
        writeJSON(nlohmann::json{{"url", url}, {"opened", opened}});
    } else if (settings.printURL) {
        writeOut(url);
        writeOut("\n");
    }
    return 0;
}

int runShortcuts(Format format) {
    const std::vector<AppShortcut> shortcuts = SablewickIntentsExtension::shortcuts();
    if (format == Format::json) {
        nlohmann::json out = nlohmann::json::array();
        for (const AppShortcut& shortcut : shortcuts) {
            out.push_back({{"action", typeName(shortcut.action)},
                           {"phrases", shortcut.phrases},
                           {"shortTitle", shortcut.shortTitle},
                           {"systemImageName", shortcut.systemImageName}});
        }
        writeJSON(out);
        return 0;
    }
    std::string out;
    for (const AppShortcut& shortcut : shortcuts) {
        out += fmt::format("{} ({}, image {})\n", shortcut.shortTitle, typeName(shortcut.action),
                           shortcut.systemImageName);
        for (std::string_view phrase : shortcut.phrases) {
            out += fmt::format("  “{}”\n", renderPhrase(phrase));
        }
    }
    writeOut(out);
    return 0;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{
        "Sablewick: run a pasted cURL command and see what came back, or hand it to "
        "Mirelet.",
        "sablewick"};
    app.set_version_flag("--version", std::string("sablewick ") + SABLEWICK_VERSION);
    app.require_subcommand(1);
    app.footer(
        "COMMAND is the whole cURL command as one argument; when it is absent or \"-\" it is "
        "read from standard input.");

    const std::map<std::string, Format> formats{{"text", Format::text}, {"json", Format::json}};
    Format format = Format::text;
    std::optional<std::string> command;

    const std::map<std::string, ColorChoice> colors{{"auto", ColorChoice::automatic},
                                                    {"always", ColorChoice::always},
                                                    {"never", ColorChoice::never}};
    const char* const formatHelp = "Output for people (text, the default) or scripts (json)";
    const char* const commandHelp =
        "The whole cURL command; read from standard input when absent or -";

    RunSettings run;
    CLI::App* runCommand = app.add_subcommand(
        "run", "Run cURL: import the command, send the request and show the result card.");
    runCommand->add_option("--format", run.format, formatHelp)
        ->transform(CLI::CheckedTransformer(formats));
    runCommand
        ->add_option("--color", run.color, "Colour in the terminal card: auto, always or never")
        ->transform(CLI::CheckedTransformer(colors));
    runCommand->add_flag("--gui", run.gui, "Show the result card in a desktop window");
    runCommand->add_option("COMMAND", command, commandHelp);

    OpenSettings open;
    CLI::App* openCommand = app.add_subcommand(
        "open", "Open cURL in Mirelet: hand the command to Mirelet through its import URL.");
    openCommand->add_flag("--send-now", open.sendNow, "Send immediately");
    openCommand->add_flag("--print-url", open.printURL,
                          "Print the import URL on stdout instead of opening it");
    openCommand->add_option("--format", open.format, formatHelp)
        ->transform(CLI::CheckedTransformer(formats));
    openCommand->add_option("COMMAND", command, commandHelp);

    CLI::App* importCommand = app.add_subcommand(
        "import", "Import the command and show the request it means, without sending it.");
    importCommand->add_option("--format", format, formatHelp)
        ->transform(CLI::CheckedTransformer(formats));
    importCommand->add_option("COMMAND", command, commandHelp);

    Format shortcutsFormat = Format::text;
    CLI::App* shortcutsCommand =
        app.add_subcommand("shortcuts", "List the ready-made shortcuts with their phrases.");
    shortcutsCommand->add_option("--format", shortcutsFormat, formatHelp)
        ->transform(CLI::CheckedTransformer(formats));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "sablewick: " << e.what() << "\n"
                  << "Run 'sablewick --help' for usage.\n";
        return 2;
    }

    if (runCommand->parsed()) {
        return runRun(run, command);
    }
    if (openCommand->parsed()) {
        return runOpen(open, command);
    }
    if (importCommand->parsed()) {
        return runImport(format, command);
    }
    if (shortcutsCommand->parsed()) {
        return runShortcuts(shortcutsFormat);
    }
    return 2;
}

}  // namespace sablewick::cli
