// main.cpp: the sablewick command line. Parses arguments, calls the actions,
// prints, and maps the outcome to an exit code (0 done, 1 action failed, 2 usage).
#include "curl_import/CurlImport.h"

#include "CommandInput.h"
#include "ImportText.h"
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace sablewick::app {
namespace {

enum class Format { text, json };

/// A failed action as scripts see it: {"error": {"type", "case", "message"}}.
struct Failure {
    std::string type;
    std::string caseName;
    std::string message;
};

int fail(Format format, const Failure& failure) {
    if (format == Format::json) {
        nlohmann::json error{
            {"type", failure.type}, {"case", failure.caseName}, {"message", failure.message}};
        std::cout << nlohmann::json{{"error", error}}.dump() << '\n';
    } else {
        std::cerr << failure.message << '\n';
    }
    return 1;
}

Failure failureOf(CurlParseError error) {
    return {"CurlParseError", std::string(caseName(error)), std::string(message(error))};
}

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int runImport(Format format, const std::optional<std::string>& commandArgument) {
    const std::string command = readCommand(commandArgument);
    auto parsed = parseCurlCommand(command);
    if (!parsed) {
        return fail(format, failureOf(parsed.error()));
    }
    if (format == Format::json) {
        nlohmann::json out{{"draft", toJSON(parsed->draft)}, {"warnings", parsed->warnings}};
        writeOut(out.dump());
        writeOut("\n");
    } else {
        writeOut(importText(*parsed));
    }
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

    CLI::App* importCommand = app.add_subcommand(
        "import", "Import the command and show the request it means, without sending it.");
    importCommand->add_option("--format", format, "Output for people (text) or scripts (json)")
        ->transform(CLI::CheckedTransformer(formats));
    importCommand->add_option("COMMAND", command, "The cURL command text");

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

    if (importCommand->parsed()) {
        return runImport(format, command);
    }
    return 2;
}

}  // namespace sablewick::app

int main(int argc, char** argv) {
    return sablewick::app::runCommandLine(argc, argv);
}
