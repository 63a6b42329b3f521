// CommandLine.cpp: the sablewick command line. Parses arguments, calls the actions,
// prints, and maps the outcome to an exit code (0 done, 1 action failed, 2 usage).
#include "cli/CommandLine.h"

#include "actions/BodyKind.h"
#include "actions/CurlIntents.h"
#include "actions/SeveralRequests.h"
#include "actions/Shortcuts.h"
#include "card/CardHandover.h"
#include "card/TerminalBody.h"
#include "card/TerminalCard.h"
#include "cli/BodyFile.h"
#include "cli/CommandInput.h"
#include "cli/CommandLineHelp.h"
#include "cli/DesktopCard.h"
#include "cli/DesktopRun.h"
#include "cli/ErrorReport.h"
#include "cli/ErrorWindow.h"
#include "cli/ImportText.h"
#include "cli/Redacting.h"
#include "cli/RunOutput.h"
#include "cli/RunText.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalBackground.h"
#include "curl_import/CommandSplit.h"
#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"
#include "curl_import/Redaction.h"
#include "json/JSONFormatter.h"
#include "json/JSONVisible.h"
#include "json/JSONWriter.h"
#include "model/Base64.h"
#include "model/Charsets.h"
#include "model/Text.h"
#include "presentation/TerminalText.h"

#include <CLI/CLI.hpp>
#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sablewick::cli {
namespace {

enum class Format { text, json, curl };

// JSON text of `value`. Strings from outside (a body read from a file, a header)
// may hold bytes that aren't UTF-8: each bad sequence is written as U+FFFD, and
// the importer has already said that the bytes themselves are sent as they are.
std::string jsonText(const nlohmann::json& value) {
    return withVisibleJSONEscapes(
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

/// Reports a failed action: its message on stderr, or {"error": {...}} on stdout;
/// with `redactFor`, the secrets of that command masked in it.
int fail(Format format, const ActionError& failure, const std::string* redactFor = nullptr) {
    const ErrorReport report =
        redactFor ? redactedReport(reportOf(failure), *redactFor) : reportOf(failure);
    if (format == Format::json) {
        writeOut(jsonText(errorJSON(report)));
        writeOut("\n");
    } else {
        std::cerr << "sablewick: " << printableText(report.message) << '\n';
    }
    return 1;
}

/// Reports a command that could not be had (standard input unreadable, the
/// clipboard empty, the paste dialog cancelled), as `fail` reports an action's failure.
int failInput(Format format, const ErrorReport& report) {
    if (format == Format::json) {
        writeOut(jsonText(errorJSON(report)));
        writeOut("\n");
    } else {
        std::cerr << "sablewick: " << printableText(report.message) << '\n';
    }
    return 1;
}

// The importer's warnings about one request, on stderr before what it led to, so a
// person reads them first (stdout is flushed first so the two stay in order).
void printWarnings(const std::vector<std::string>& warnings) {
    if (warnings.empty()) {
        return;
    }
    flushOut();
    for (const std::string& warning : warnings) {
        std::cerr << "warning: " << printableText(warning) << '\n';
    }
}

/// What `import` shows beyond its format: the shell of `--format curl`, and
/// whether secrets are masked.
struct ImportShow {
    ShellForm shell = ShellForm::bash;
    bool redact = false;
};

/// Where run's and open's command comes from: COMMAND or standard input, the
/// clipboard (--clipboard), or the desktop's paste dialog (run --gui without COMMAND).
enum class CommandSource { argumentOrInput, clipboard, dialog };

std::expected<std::string, ErrorReport> readCommandFrom(
    CommandSource source, const std::optional<std::string>& commandArgument) {
    if (source == CommandSource::argumentOrInput) {
        auto command = readCommand(commandArgument);
        if (!command) {
            return std::unexpected(ErrorReport{.type = "InputError",
                                               .caseName = std::string(caseName(command.error())),
                                               .message = message(command.error())});
        }
        return *std::move(command);
    }
    auto command = source == CommandSource::clipboard ? readClipboard() : askForCommand();
    if (!command) {
        if (command.error().error == DesktopInputError::cancelled) {
            dismissKeptErrors();  // what the user chose needs no error window
        }
        return std::unexpected(ErrorReport{.type = "InputError",
                                           .caseName = std::string(caseName(command.error().error)),
                                           .message = command.error().message});
    }
    return *std::move(command);
}

int runImport(Format format, const ImportOptions& options, const ImportShow& show,
              const std::optional<std::string>& commandArgument, CommandSource source) {
    const auto command = readCommandFrom(source, commandArgument);
    if (!command) {
        return failInput(format, command.error());
    }
    auto parsed = parseCurlCommands(*command, options);
    if (!parsed) {
        return fail(format, parsed.error(), show.redact ? &*command : nullptr);
    }
    if (show.redact) {
        for (ParsedCurl& request : *parsed) {
            request = redacted(std::move(request), *command);
        }
    }
    // One request prints as it always has; several print one after another (an
    // array in JSON), each text headed by its number and its own command.
    if (format == Format::json) {
        // Written as it is made: a 10 MB body is escaped once, straight to stdout.
        JSONVisibleWriter visible(writeOut);
        JSONWriter writer([&visible](std::string_view piece) { visible.write(piece); });
        if (parsed->size() > 1) {
            writer.beginArray();
        }
        for (const ParsedCurl& request : *parsed) {
            writer.beginObject();
            writer.key("draft");
            writeDraftJSON(writer, request.draft);
            writer.key("shell");
            writer.string(caseName(request.shell));
            writer.key("warnings");
            writer.beginArray();
            for (const std::string& warning : request.warnings) {
                writer.string(warning);
            }
            writer.endArray();
            writer.endObject();
        }
        if (parsed->size() > 1) {
            writer.endArray();
        }
        writer.flush();
        visible.finish();
        writeOut("\n");
        return 0;
    }
    if (format == Format::curl) {
        // Clean commands, a blank line between them; what they can't carry is named.
        // A value the shell can't carry fails the whole output: no command is half
        // printed, and none means something else.
        std::vector<std::string> commands;
        for (ParsedCurl& request : *parsed) {
            auto written = curlCommandFor(request.draft, show.shell);
            if (!written) {
                std::cerr << "sablewick: " << printableText(message(written.error())) << '\n';
                return 1;
            }
            commands.push_back(*std::move(written));
            for (std::string& note : curlCommandNotes(request.draft, show.shell)) {
                request.warnings.push_back(std::move(note));
            }
        }
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            printWarnings((*parsed)[i].warnings);
            writeOut(fmt::format("{}{}\n", i > 0 ? "\n" : "", commands[i]));
        }
        return 0;
    }
    for (std::size_t i = 0; i < parsed->size(); ++i) {
        if (parsed->size() > 1) {
            writeOut(fmt::format("{}Request {} of {}: {}\n", i > 0 ? "\n" : "", i + 1,
                                 parsed->size(), printableText((*parsed)[i].command)));
        }
        writeOut(importText((*parsed)[i]));
    }
    return 0;
}

void writeJSON(const nlohmann::json& value) {
    writeOut(jsonText(value));
    writeOut("\n");
}

struct RunSettings {
    Format format = Format::text;
    ColorChoice color = ColorChoice::automatic;
    bool gui = false;
    bool clipboard = false;  ///< the command comes from the clipboard
    ImportOptions importOptions;
    std::uint64_t maxBody = defaultMaxBodyBytes;
    bool strict = false;                ///< send nothing when the import gives warnings
    bool failOnHTTP = false;            ///< exit 22 when a status is 400 or more, as curl --fail
    bool body = false;                  ///< print the whole body after the card (or in the JSON)
    bool include = false;               ///< print the response's status line and fields
    std::optional<std::string> output;  ///< stream the body into this file
    bool redact = false;                ///< mask secrets in the echoed command and the warnings
    /// In the desktop's loop (`runInDesktop`): the command is given, and a card that
    /// asks to edit it and run again says so here.
    bool* editRequested = nullptr;
};

// The Content-Type of a response, from its fields as they came.
std::optional<std::string_view> contentTypeIn(
    const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [name, value] : fields) {
        if (sameFieldName(name, "Content-Type")) {
            return value;
        }
    }
    return std::nullopt;
}

// A kept body as text: decoded from its charset, without its byte order mark; none
// when it is binary.
std::optional<std::string> bodyAsText(const RunCurlIntent::Details& details) {
    const std::string& body = *details.body;
    const BodyKind kind = classifyBody(contentTypeIn(details.headers),
                                       std::string_view(body).substr(0, bodySniffBytes));
    if (kind.binary) {
        return std::nullopt;
    }
    const std::string_view bytes = std::string_view(body).substr(kind.byteOrderMark);
    if (kind.charset) {
        if (auto decoded = decodedText(bytes, *kind.charset)) {
            return decoded;
        }
    }
    return text::isValidUTF8(bytes) ? std::string(bytes) : text::repairUTF8(bytes);
}

// How a request went when that isn't plain, for the card: the proxy (its address,
// never its credentials) and an HTTP version other than 1.1.
std::string routeLine(const RunCurlIntent::Details& details) {
    std::string line;
    if (details.proxy) {
        std::string proxy = *details.proxy;
        const std::size_t scheme = proxy.find("://");
        const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
        const std::size_t at = proxy.rfind('@');
        if (at != std::string::npos && at >= start) {
            proxy.erase(start, at + 1 - start);
        }
        line = "via proxy " + proxy;
    }
    if (!details.httpVersion.empty() && details.httpVersion != "1.1") {
        line.append(line.empty() ? "" : " \u00B7 ").append("HTTP/" + details.httpVersion);
    }
    return line;
}

// The run's facts for scripts, beside the summary's display texts: numbers,
// the URL that answered, the protocol, the fields as they came, and the phases.
void addDetails(nlohmann::json& summary, const RunCurlIntent::Details& details) {
    summary["finalURL"] = details.finalURL ? nlohmann::json(*details.finalURL) : nlohmann::json();
    summary["httpVersion"] = details.httpVersion;
    summary["proxy"] = details.proxy ? nlohmann::json(*details.proxy) : nlohmann::json();
    summary["durationMs"] = std::round(details.durationMs * 1000.0) / 1000.0;
    summary["sizeBytes"] = details.sizeBytes;
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : details.headers) {
        headers.push_back({name, value});
    }
    summary["headers"] = std::move(headers);
    const auto ms = [](double value) { return std::round(value * 1000.0) / 1000.0; };
    summary["timings"] = {{"dnsMs", ms(details.timings.dnsMs)},
                          {"connectMs", ms(details.timings.connectMs)},
                          {"tlsMs", ms(details.timings.tlsMs)},
                          {"firstByteMs", ms(details.timings.firstByteMs)},
                          {"totalMs", ms(details.timings.totalMs)}};
    nlohmann::json redirects = nlohmann::json::array();
    for (const RedirectHop& hop : details.redirects) {
        redirects.push_back(
            {{"statusCode", hop.statusCode}, {"url", hop.url}, {"location", hop.location}});
    }
    summary["redirects"] = std::move(redirects);
    if (details.request) {
        nlohmann::json fields = nlohmann::json::array();
        for (const auto& [name, value] : details.request->fields) {
            fields.push_back({name, value});
        }
        summary["request"] = {{"method", details.request->method},
                              {"url", details.request->url},
                              {"headers", std::move(fields)},
                              {"bodySize", details.request->bodyBytes}};
    }
    if (details.body) {
        if (auto text = bodyAsText(details)) {
            summary["body"] = *std::move(text);
        } else {
            summary["bodyBase64"] = base64Encoded(*details.body);
        }
    }
}

// `run --body` in text mode. To a terminal: the text re-indented and coloured when it is
// JSON, and never a binary body (a note says how to save it). Elsewhere (a pipe, a
// file): the bytes as they came, so what a script reads is the body itself.
void printBody(const RunResultSnippet& snippet, const RunCurlIntent::Details& details,
               const TerminalCardOptions& options) {
    if (!terminalCapabilities().isTerminal) {
        writeOut(*details.body);
        return;
    }
    const std::optional<std::string> text = bodyAsText(details);
    if (!text) {
        flushOut();
        std::cerr << fmt::format("The body is binary data ({}); save it with --output FILE.\n",
                                 snippet.size);
        return;
    }
    // Re-indenting grows with depth: a deep or a bloating body is shown as it came.
    if (snippet.isJSON) {
        if (const std::optional<std::string> why = whyShownAsItCame(*text)) {
            writeOut(renderTerminalBody(*text, true, options));
            flushOut();
            std::cerr << "The body is shown as it came: " << *why << ".\n";
            return;
        }
    }
    std::string pretty;
    if (snippet.isJSON && prettyJSON(*text, 2, pretty)) {
        writeOut(renderTerminalBody(pretty, true, options));
        return;
    }
    writeOut(renderTerminalBody(*text, false, options));
}

// A run's JSON with the command's secrets masked wherever it echoes the command: its
// text, the URLs it went to, and the header fields the request carried. The response's
// own fields are the server's, not the command's, and stay.
void redactSummary(nlohmann::json& summary, std::string_view command) {
    summary["command"] = redactedCommandText(command);
    const auto redactURL = [](nlohmann::json& url) {
        if (url.is_string()) {
            url = redactedURL(url.get<std::string>());
        }
    };
    redactURL(summary["url"]);
    redactURL(summary["finalURL"]);
    redactURL(summary["proxy"]);
    for (nlohmann::json& hop : summary["redirects"]) {
        redactURL(hop["url"]);
        redactURL(hop["location"]);
    }
    if (summary.contains("request")) {
        nlohmann::json& request = summary["request"];
        redactURL(request["url"]);
        RequestDraft fields;
        for (const nlohmann::json& field : request["headers"]) {
            fields.headers.push_back(
                KeyValue{UUID{}, field[0].get<std::string>(), field[1].get<std::string>(), true});
        }
        const RequestDraft masked = redactedDraft(std::move(fields));
        for (std::size_t i = 0; i < masked.headers.size(); ++i) {
            request["headers"][i][1] = masked.headers[i].value;
        }
    }
}

/// The status curl's --fail gives a run whose response is a 4xx or 5xx.
constexpr int httpErrorStatus = 22;

// "--env" and "--allow-files", which "run" and "import" share.
void addImportFlags(CLI::App& command, ImportOptions& options) {
    command.add_flag("--env", options.expandEnvironment,
                     "Put the values of $NAME and ${NAME} in the command from the environment, "
                     "as the shell would have");
    command.add_flag("--allow-files", options.allowFiles,
                     "Read the files the command names (-d @file, -T file, -H @file, -b file...) "
                     "as curl would");
    command
        .add_option("--max-requests", options.maximumRequests,
                    "Send up to N requests from the globs of one command ({a,b}, [1-100]; "
                    "default 100)")
        ->check(CLI::Range(std::size_t{1}, maximumAllowedRequests));
}

int runInDesktop(RunSettings settings, const std::optional<std::string>& commandArgument);

// What the desktop card of the `index`th of `count` results offers besides its summary.
CardExtras cardExtras(const RunSettings& settings, const RunCurlIntent::Outcome& outcome,
                      std::size_t index, std::size_t count, const CardBodies* bodies) {
    CardExtras extras;
    extras.headers = outcome.details[index].headers;
    if (bodies) {
        extras.bodyFd = bodies->descriptor(index, &extras.bodyNote);
    }
    if (settings.output) {
        extras.bodyNote = fmt::format("The body went to {}.", *settings.output);
    }
    extras.curlCommand =
        cleanCurlCommand(outcome.results[index].command, settings.importOptions, settings.redact);
    if (count > 1) {
        extras.index = index;
        extras.count = count;
    }
    return extras;
}

int runRun(const RunSettings& settings, const std::optional<std::string>& commandArgument) {
    if (settings.gui && settings.format == Format::text && settings.editRequested == nullptr) {
        return runInDesktop(settings, commandArgument);
    }
    // A card that can't be shown is known before anything is sent: a POST or a
    // DELETE must not go out for a result nobody will see.
    if (settings.gui && settings.editRequested == nullptr) {
        if (auto problem = checkDesktopCard()) {
            std::cerr << "sablewick: " << *problem << '\n';
            return 1;
        }
    }
    auto command =
        settings.editRequested != nullptr && commandArgument
            ? std::expected<std::string, ErrorReport>(*commandArgument)
            : readCommandFrom(settings.clipboard                 ? CommandSource::clipboard
                              : settings.gui && !commandArgument ? CommandSource::dialog
                                                                 : CommandSource::argumentOrInput,
                              commandArgument);
    if (!command) {
        return failInput(settings.format, command.error());
    }
    // The file is made before anything is sent: a request whose body can't be kept
    // doesn't go out. One file holds one body.
    std::shared_ptr<BodyFile> bodyFile;
    if (settings.output) {
        if (const std::size_t requests = splitPaste(*command).size(); requests > 1) {
            std::cerr << fmt::format(
                "sablewick: --output saves the body of one request; the "
                "command holds {}.\n",
                requests);
            return 2;
        }
        if (*settings.output == "-") {
            std::cerr << "sablewick: --output needs a file; --body prints the body.\n";
            return 2;
        }
        auto opened = BodyFile::open(*settings.output);
        if (!opened) {
            std::cerr << "sablewick: " << printableText(opened.error()) << '\n';
            return 1;
        }
        bodyFile = *std::move(opened);
    }
    // With --body or -i, standard output that isn't a terminal is read by a script or
    // kept in a file: it gets what curl would write there, the body as it came (after
    // the head with -i), and the card goes to stderr when that is a terminal.
    const bool bodyOnStdout =
        (settings.body || settings.include) && !settings.gui && ::isatty(STDOUT_FILENO) == 0;
    // The card keeps each body, for its Copy body and Save body….
    std::shared_ptr<CardBodies> cardBodies;
    if (settings.gui && settings.format == Format::text) {
        cardBodies = std::make_shared<CardBodies>(bodyFile);
    }
    RunCurlIntent intent;
    intent.command = *std::move(command);
    intent.importOptions = settings.importOptions;
    // A command that didn't come from standard input leaves it to "-T -" and "-d @-".
    if (settings.clipboard || (commandArgument && *commandArgument != "-")) {
        intent.importOptions.standardInput = standardInputForOptions();
    }
    intent.refuseWarnings = settings.strict;
    intent.beforeSending = [](const std::vector<ParsedCurl>& requests) {
        if (requests.size() > 1) {
            flushOut();
            std::cerr << printableText(severalRequestsLine(requests)) << '\n';
        }
    };
    ProgressLine progress;
    RunCurlIntent::Outcome outcome = intent.performAll(SendOptions{
        .onProgress = [&progress](std::uint64_t bytes) { progress.update(bytes); },
        .onExpectedLength = [&progress](std::uint64_t bytes) { progress.expect(bytes); },
        .maxBodyBytes = settings.maxBody,
        .keepBody = settings.body || bodyOnStdout,
        .bodySink = cardBodies ? std::shared_ptr<BodySink>(cardBodies) : bodyFile,
        .recordRequest = settings.format == Format::json,
        // The run only waits for each response: no worker thread to hand it to.
        .onCallingThread = true});
    progress.finish();
    // The file takes FILE's place only when the whole body is in it.
    bool saved = false;
    if (bodyFile) {
        if (!outcome.failure && !outcome.refused) {
            if (std::string problem = bodyFile->commit(); !problem.empty()) {
                outcome.failure = TransportError{TransportError::Case::bodyNotWritten, 23, problem};
            } else {
                saved = true;
            }
        }
        if (!saved) {
            bodyFile->abandon();
            std::cerr << fmt::format("sablewick: Nothing was saved; \u201C{}\u201D {}.\n",
                                     *settings.output,
                                     bodyFile->existed() ? "is as it was" : "was not created");
        }
    }
    // What closes a run that went through: where its body was saved, and the status
    // that --fail turned into an error, as curl says it.
    const auto closingNotes = [&] {
        flushOut();
        if (saved) {
            std::cerr << savedText(bodyFile->size(), *settings.output) << '\n';
        }
        if (settings.failOnHTTP) {
            for (const RunResultSnippet& snippet : outcome.results) {
                if (snippet.statusCode >= 400) {
                    std::cerr << "sablewick: (22) " << httpErrorText(snippet.statusCode) << '\n';
                    break;
                }
            }
        }
    };
    // Only what is shown is masked: what was sent keeps the command as it is.
    if (settings.redact) {
        for (auto& warnings : outcome.warnings) {
            warnings = redactedWarnings(std::move(warnings), *intent.command);
        }
    }
    if (outcome.refused) {
        const ErrorReport report{.type = "StrictImport",
                                 .caseName = "importWarnings",
                                 .message = strictRefusalMessage(outcome)};
        if (settings.format == Format::json) {
            nlohmann::json out = errorJSON(report);
            out["error"]["warnings"] = outcome.warnings.size() == 1
                                           ? nlohmann::json(outcome.warnings.front())
                                           : nlohmann::json(outcome.warnings);
            writeJSON(out);
        } else {
            for (const auto& warnings : outcome.warnings) {
                printWarnings(warnings);
            }
            std::cerr << "sablewick: " << printableText(report.message) << '\n';
        }
        return 1;
    }
    // Whether a response is an HTTP error that --fail turns into status 22.
    const bool httpError =
        settings.failOnHTTP &&
        std::any_of(outcome.results.begin(), outcome.results.end(),
                    [](const RunResultSnippet& snippet) { return snippet.statusCode >= 400; });
    const int success = httpError ? httpErrorStatus : 0;
    // A paste of one request prints as it always has; several give a card each, in
    // order (an array in JSON, with the failure, if any, as its last element).
    const std::size_t requests = outcome.results.size() +
                                 (outcome.failure && !outcome.warnings.empty() ? 1 : 0) +
                                 outcome.notSent;
    const auto notSentNote = [&] {
        if (outcome.notSent > 0) {
            std::cerr << fmt::format("{} more request{} after it {} not sent.\n", outcome.notSent,
                                     outcome.notSent == 1 ? "" : "s",
                                     outcome.notSent == 1 ? "was" : "were");
        }
    };
    const auto warningsOf = [&](std::size_t request) {
        return request < outcome.warnings.size() ? outcome.warnings[request]
                                                 : std::vector<std::string>();
    };
    if (requests <= 1) {
        if (outcome.failure) {
            if (settings.format == Format::text) {
                printWarnings(warningsOf(0));
            }
            return fail(settings.format, *outcome.failure,
                        settings.redact ? &*intent.command : nullptr);
        }
    }
    if (settings.format == Format::json) {
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t i = 0; i < outcome.results.size(); ++i) {
            nlohmann::json summary = summaryJSON(outcome.results[i]);
            summary["isBinary"] = outcome.results[i].isBinary;
            summary["warnings"] = warningsOf(i);
            addDetails(summary, outcome.details[i]);
            if (settings.redact) {
                redactSummary(summary, outcome.results[i].command);
            }
            out.push_back(std::move(summary));
        }
        if (requests <= 1) {
            writeJSON(out[0]);
            closingNotes();
            return success;
        }
        if (outcome.failure) {
            out.push_back(errorJSON(
                settings.redact ? redactedReport(reportOf(*outcome.failure), *intent.command)
                                : reportOf(*outcome.failure)));
        }
        writeJSON(out);
        notSentNote();
        return outcome.failure ? 1 : success;
    }
    for (std::size_t i = 0; i < outcome.results.size(); ++i) {
        // Under --redact the card's link hands over the masked command too.
        const RunResultSnippet snippet =
            settings.redact ? redactedSnippet(outcome.results[i]) : outcome.results[i];
        printWarnings(warningsOf(i));
        if (settings.gui) {
            bool edit = false;
            if (auto problem = showDesktopCard(
                    snippet, cardExtras(settings, outcome, i, requests, cardBodies.get()), &edit)) {
                std::cerr << "sablewick: " << *problem << '\n';
                return 1;
            }
            if (edit && settings.editRequested != nullptr) {
                *settings.editRequested = true;
                return success;
            }
            continue;
        }
        const RunCurlIntent::Details& details = outcome.details[i];
        // The card's address shows the query: its secrets are masked with --redact.
        RunResultSnippet shown =
            settings.include ? snippet : withFieldsForEmptyBody(snippet, details.headers);
        if (settings.redact) {
            shown.url = redactedURL(shown.url);
        }
        if (bodyOnStdout) {
            if (::isatty(STDERR_FILENO) != 0) {
                TerminalCardOptions options = standardErrorCardOptions(settings.color);
                if (requests > 1) {
                    options.position = fmt::format("{} of {}", i + 1, requests);
                }
                options.route = routeLine(details);
                flushOut();
                std::cerr << renderTerminalCard(shown, options) << std::flush;
            }
            if (settings.include) {
                writeOut(
                    curlResponseHead(details.httpVersion, snippet.statusCode, details.headers));
            }
            if (details.body) {
                writeOut(*details.body);
            }
            continue;
        }
        TerminalCardOptions options = terminalCardOptions(
            settings.color, terminalCapabilitiesAskingBackground(settings.color));
        if (requests > 1) {
            options.position = fmt::format("{} of {}", i + 1, requests);
        }
        options.route = routeLine(details);
        // The head comes before the body, whose preview is the card's; a body printed
        // in full after the card isn't previewed in it as well.
        if (settings.include) {
            writeOut(renderResponseHead(details.httpVersion, snippet.statusCode, details.headers,
                                        options));
        }
        const bool bodyFollows =
            settings.body && details.body && !details.body->empty() && !snippet.isBinary;
        TerminalCardOptions cardOptions = options;
        cardOptions.preview = !bodyFollows;
        writeOut(renderTerminalCard(shown, cardOptions));
        if (settings.body && details.body) {
            printBody(snippet, details, options);
        }
    }
    if (outcome.failure) {
        printWarnings(warningsOf(outcome.results.size()));
        flushOut();
        std::cerr << "sablewick: "
                  << printableText((settings.redact ? redactedReport(reportOf(*outcome.failure),
                                                                     *intent.command)
                                                    : reportOf(*outcome.failure))
                                       .message)
                  << '\n';
        notSentNote();
        return 1;
    }
    closingNotes();
    return success;
}

// `run --gui`: the desktop's loop. The command comes from COMMAND, the clipboard
// (when it holds one curl command) or the paste dialog, which also takes whatever
// else the clipboard holds. A run that fails goes back to the dialog with the
// command and the problem (or, for a command that came from elsewhere, to an error
// window that names the address and offers Edit); a card's "Edit and run again"
// goes back to the dialog too. Nothing typed or pasted is lost on the way.
int runInDesktop(RunSettings settings, const std::optional<std::string>& commandArgument) {
    if (auto problem = checkDesktopCard()) {
        std::cerr << "sablewick: " << *problem << '\n';
        return 1;
    }
    CommandRequest ask;
    ask.allowFiles = settings.importOptions.allowFiles;
    ask.expandEnvironment = settings.importOptions.expandEnvironment;
    std::optional<std::string> command;
    if (settings.clipboard) {
        auto clipboard = readClipboard();
        if (!clipboard && clipboard.error().error == DesktopInputError::unavailable) {
            return failInput(settings.format,
                             ErrorReport{.type = "InputError",
                                         .caseName = std::string(caseName(clipboard.error().error)),
                                         .message = clipboard.error().message});
        }
        // One curl command goes at once; anything else (several, none, other text)
        // is shown in the dialog first.
        if (clipboard && isOneCurlCommand(*clipboard, settings.importOptions)) {
            command = *std::move(clipboard);
        } else if (clipboard) {
            ask.command = *std::move(clipboard);
        }
    } else if (commandArgument) {
        auto given = readCommandFrom(CommandSource::argumentOrInput, commandArgument);
        if (!given) {
            return failInput(settings.format, given.error());
        }
        command = *std::move(given);
    }
    settings.clipboard = false;
    bool fromDialog = !command.has_value();
    for (;;) {
        if (!command) {
            auto answer = editCommand(ask);
            if (!answer) {
                if (answer.error().error == DesktopInputError::cancelled) {
                    dismissKeptErrors();  // what the user chose needs no error window
                }
                return failInput(
                    settings.format,
                    ErrorReport{.type = "InputError",
                                .caseName = std::string(caseName(answer.error().error)),
                                .message = answer.error().message});
            }
            command = answer->command;
            settings.importOptions.allowFiles = answer->allowFiles;
            ask.allowFiles = answer->allowFiles;
            fromDialog = true;
        }
        bool edit = false;
        settings.editRequested = &edit;
        int status = 0;
        std::string errors;
        {
            const ErrorCopy copy;
            status = runRun(settings, command);
            errors = copy.text();
        }
        ask.command = *command;
        ask.problem.clear();
        if (edit) {
            command.reset();
            continue;
        }
        if (status != 1 || errors.empty()) {
            return status;
        }
        ask.problem = errors;
        if (!fromDialog &&
            !showDesktopFailure(
                errors, requestAddress(*command, settings.importOptions, settings.redact))) {
            dismissKeptErrors();  // shown already
            return status;
        }
        command.reset();
    }
}

struct OpenSettings {
    Format format = Format::text;
    bool sendNow = false;
    bool printURL = false;
    bool clipboard = false;  ///< the command comes from the clipboard
    bool inWindow = false;   ///< started from the desktop: failures show in a window
};

int runOpen(const OpenSettings& settings, const std::optional<std::string>& commandArgument) {
    // Mirelet takes one command: the first of a paste of several.
    auto command = readCommandFrom(
        settings.clipboard ? CommandSource::clipboard : CommandSource::argumentOrInput,
        commandArgument);
    if (!command) {
        return failInput(settings.format, command.error());
    }
    std::string text = *std::move(command);
    // From the desktop's menu, a clipboard that holds no curl command, or several,
    // is shown in the paste dialog first, with all its text.
    if (settings.clipboard && settings.inWindow && !isOneCurlCommand(text, ImportOptions{})) {
        auto answer = editCommand(CommandRequest{.command = text, .actionLabel = "Open"});
        if (!answer) {
            if (answer.error().error == DesktopInputError::cancelled) {
                dismissKeptErrors();
            }
            return failInput(settings.format,
                             ErrorReport{.type = "InputError",
                                         .caseName = std::string(caseName(answer.error().error)),
                                         .message = answer.error().message});
        }
        text = answer->command;
    }
    // Nothing to hand over is an error, as it is for run: Mirelet would open empty.
    if (text::trimWhitespaceAndNewlines(text).empty()) {
        return fail(settings.format, CurlParseError::notCurl);
    }
    const std::vector<std::string_view> commands = splitPaste(text);
    const std::size_t left = commands.size() > 1 ? commands.size() - 1 : 0;
    if (left > 0) {
        text = std::string(text::trimWhitespaceAndNewlines(commands.front()));
        std::cerr << fmt::format("Handed over the first command only; {} more {} not.\n", left,
                                 left == 1 ? "was" : "were");
    }
    OpenCurlIntent intent(std::move(text), settings.sendNow);
    const std::string url = makeImportURL(*intent.command, intent.sendNow);
    bool opened = false;
    if (!settings.printURL) {
        if (auto done = intent.perform(); !done) {
            return fail(settings.format, done.error());
        }
        opened = true;
    }
    if (settings.format == Format::json) {
        nlohmann::json out{{"url", url}, {"opened", opened}};
        if (left > 0) {
            out["commandsNotHandedOver"] = left;
        }
        writeJSON(out);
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
    // In a Linux desktop's terms: the action in Sablewick's menu entry, and the command
    // it starts; the phrases are what the host application offers.
    std::string out;
    for (const AppShortcut& shortcut : shortcuts) {
        const bool run = shortcut.action == ActionKind::runCurl;
        out += fmt::format("{}\n", shortcut.shortTitle);
        out += fmt::format("  Desktop action: {}\n",
                           run ? "Run cURL from Clipboard" : "Open cURL from Clipboard in Mirelet");
        out += fmt::format("  Starts:         {}\n",
                           run ? "sablewick run --gui --clipboard" : "sablewick open --clipboard");
        std::string phrases;
        for (std::string_view phrase : shortcut.phrases) {
            phrases +=
                fmt::format("{}\u201C{}\u201D", phrases.empty() ? "" : ", ", renderPhrase(phrase));
        }
        out += fmt::format("  Phrases:        {}\n", phrases);
    }
    writeOut(out);
    return 0;
}

// A word as the shell would need it written to read back as that one word: as it
// is when it holds only characters no shell treats specially, else in single quotes.
std::string shellQuoted(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
    });
    if (plain) {
        return std::string(word);
    }
    std::string out = "'";
    for (const char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    out += "'";
    return out;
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

// The words of a command typed without quotes after a subcommand
// ("sablewick run curl -H 'Accept: a/b' https://h.test/x", or the same after "--")
// become one COMMAND argument, each word quoted back so that the importer reads
// exactly those words. The subcommand's own options before the first word are left
// to the parser; a single word is the command text as it is.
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

// An option that takes one of a few words; anything else is named in the error
// ("--format must be text or json.").
template <typename Value>
void addChoice(CLI::App& command, const std::string& name, Value& target,
               const std::vector<std::pair<std::string, Value>>& words, const std::string& help) {
    std::string alternatives;
    std::string typeName;
    for (std::size_t i = 0; i < words.size(); ++i) {
        typeName += (i == 0 ? "" : "|") + words[i].first;
        alternatives += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
    }
    command
        .add_option_function<std::string>(
            name,
            [&target, words, name, alternatives](const std::string& given) {
                for (const auto& [word, value] : words) {
                    if (given == word) {
                        target = value;
                        return;
                    }
                }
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
    text += fmt::format("fmt {}.{}.{}", FMT_VERSION / 10000, FMT_VERSION / 100 % 100,
                        FMT_VERSION % 100);
    return text;
}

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

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{
        "Sablewick: run a pasted cURL command and see what came back, or hand it to "
        "Mirelet.",
        "sablewick"};
    app.formatter(std::make_shared<WrappingFormatter>(helpWidth()));
    app.set_version_flag("-V,--version", versionText);
    app.require_subcommand(1);
    app.footer(mainFooter);
    const std::string commandFooter =
        "COMMAND is the whole cURL command as one argument, or its words typed after the "
        "subcommand; when it is absent or \"-\" it is read from standard input.";

    const std::vector<std::pair<std::string, Format>> formats{{"text", Format::text},
                                                              {"json", Format::json}};
    Format format = Format::text;
    std::optional<std::string> command;

    const std::vector<std::pair<std::string, ColorChoice>> colors{{"auto", ColorChoice::automatic},
                                                                  {"always", ColorChoice::always},
                                                                  {"never", ColorChoice::never}};
    const char* const formatHelp = "Output for people (text, the default) or scripts (json)";
    const char* const commandHelp =
        "The whole cURL command; read from standard input when absent or -";
    const char* const redactHelp =
        "Show secrets (Authorization, cookies, -u passwords, token and key headers and "
        "query values) as REDACTED wherever the command is echoed; what is sent is unchanged";

    RunSettings run;
    CLI::App* runCommand = app.add_subcommand(
        "run", "Run cURL: import the command, send the request and show the result card.");
    runCommand->footer(std::string(commandFooter) + "\n\n" + runFooter);
    addChoice(*runCommand, "--format", run.format, formats, formatHelp);
    addChoice(*runCommand, "--color", run.color, colors,
              "Colour in the terminal card: auto (the default), always or never");
    runCommand->add_flag("--gui", run.gui,
                         "Show the result card in a desktop window (without COMMAND, ask for it "
                         "in a \"Paste your cURL command\" dialog; failures show in a window too)");
    runCommand->add_flag("--clipboard", run.clipboard,
                         "Take the command from the desktop's clipboard instead of COMMAND");
    runCommand->add_flag("--strict", run.strict,
                         "Send nothing when the import gives any warning (they are listed)");
    runCommand->add_flag("--redact", run.redact, redactHelp);
    runCommand->add_flag("--fail", run.failOnHTTP,
                         "Exit with status 22 when a response status is 400 or more, as curl "
                         "--fail (the card is still shown)");
    runCommand->add_flag("--body", run.body,
                         "Print the whole body after the card (re-indented and coloured JSON on "
                         "a terminal); when stdout isn't a terminal, stdout gets only the bytes "
                         "as they came and the card goes to stderr; with --format json, as "
                         "\"body\" or, when binary, \"bodyBase64\"");
    runCommand->add_flag("-i,--include", run.include,
                         "Print the response's status line and header fields before the card "
                         "(before the body, as curl -i, when stdout isn't a terminal)");
    runCommand
        ->add_option("-o,--output", run.output,
                     "Write the whole body into FILE as it arrives (any size), in place of "
                     "FILE once it is complete (a failed run leaves FILE as it was); the card "
                     "is still shown")
        ->type_name("FILE");
    runCommand
        ->add_option_function<std::string>(
            "--max-body",
            [&run](const std::string& text) {
                const std::optional<std::uint64_t> limit = parseByteLimit(text);
                if (!limit) {
                    throw CLI::ValidationError(
                        "--max-body", "\"" + text + "\" is not a size (500M, 2G, 1048576 or none)");
                }
                run.maxBody = *limit;
            },
            "The largest response body --body keeps in memory, after decompression: bytes, "
            "or with K, M, G (1024-based), or none. Default 1G")
        ->type_name("SIZE");
    addImportFlags(*runCommand, run.importOptions);
    runCommand->add_option("COMMAND", command, commandHelp);

    OpenSettings open;
    CLI::App* openCommand = app.add_subcommand(
        "open", "Open cURL in Mirelet: hand the command to Mirelet through its import URL.");
    openCommand->add_flag("--send-now", open.sendNow, "Send immediately");
    openCommand->add_flag("--print-url", open.printURL,
                          "Print the import URL on stdout instead of opening it");
    openCommand->add_flag("--clipboard", open.clipboard,
                          "Take the command from the desktop's clipboard instead of COMMAND "
                          "(failures show in a window too when stderr is not a terminal)");
    openCommand->footer(commandFooter);
    addChoice(*openCommand, "--format", open.format, formats, formatHelp);
    openCommand->add_option("COMMAND", command, commandHelp);

    CLI::App* importCommand = app.add_subcommand(
        "import", "Import the command and show the request it means, without sending it.");
    importCommand->footer(commandFooter);
    addChoice(*importCommand, "--format", format,
              std::vector<std::pair<std::string, Format>>{
                  {"text", Format::text}, {"json", Format::json}, {"curl", Format::curl}},
              "Output for people (text, the default), scripts (json), or as a clean cURL "
              "command (curl)");
    ImportShow importShow;
    addChoice(*importCommand, "--shell", importShow.shell,
              std::vector<std::pair<std::string, ShellForm>>{{"bash", ShellForm::bash},
                                                             {"cmd", ShellForm::cmd},
                                                             {"powershell", ShellForm::powerShell}},
              "The shell --format curl writes for: bash (the default), cmd or powershell");
    importCommand->add_flag("--redact", importShow.redact, redactHelp);
    ImportOptions importOptions;
    addImportFlags(*importCommand, importOptions);
    bool importClipboard = false;
    importCommand->add_flag("--clipboard", importClipboard,
                            "Take the command from the desktop's clipboard instead of COMMAND");
    importCommand->add_option("COMMAND", command, commandHelp);

    Format shortcutsFormat = Format::text;
    CLI::App* shortcutsCommand =
        app.add_subcommand("shortcuts", "List the ready-made shortcuts with their phrases.");
    shortcutsCommand->footer("");
    addChoice(*shortcutsCommand, "--format", shortcutsFormat, formats, formatHelp);

    // "help [SUBCOMMAND]", and a first word that names no subcommand, before the
    // parser, which would only say that a subcommand is required.
    const std::vector<std::string> given(argv, argv + argc);
    const auto firstWord =
        std::find_if(given.begin() + std::min<std::ptrdiff_t>(1, argc), given.end(),
                     [](const std::string& arg) { return !arg.starts_with('-'); });
    const auto subcommandNamed = [&](const std::string& name) -> CLI::App* {
        for (CLI::App* candidate : app.get_subcommands([](CLI::App*) { return true; })) {
            if (candidate->check_name(name)) {
                return candidate;
            }
        }
        return nullptr;
    };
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
            const std::string name = word->substr(0, word->find('='));
            const std::optional<std::string> nearest = nearestName(name, {"--help", "--version"});
            std::cerr << fmt::format("sablewick: There is no option {}{}\n", printableText(name),
                                     nearest ? "; did you mean " + *nearest + "?" : ".");
        }
        std::cerr << "Run 'sablewick --help' for usage.\n";
        return 2;
    }
    const auto unknownSubcommand = [&](const std::string& name) {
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
    if (firstWord != given.end() && *firstWord == "help") {
        if (firstWord + 1 == given.end()) {
            writeOut(app.help());
            return 0;
        }
        if (CLI::App* named = subcommandNamed(*(firstWord + 1))) {
            writeOut(named->help("sablewick"));
            return 0;
        }
        return unknownSubcommand(*(firstWord + 1));
    }
    if (firstWord != given.end() && subcommandNamed(*firstWord) == nullptr) {
        return unknownSubcommand(*firstWord);
    }
    try {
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
        std::cerr << "sablewick: " << printableText(e.what()) << "\n"
                  << "Run 'sablewick --help' for usage.\n";
        return 2;
    }

    if ((run.clipboard || open.clipboard || importClipboard) && command) {
        std::cerr << "sablewick: --clipboard takes the command from the clipboard: give no "
                     "COMMAND.\n"
                  << "Run 'sablewick --help' for usage.\n";
        return 2;
    }
    try {
        // Started from the desktop's menu, nobody reads stderr: failures show in a
        // window as well.
        if (runCommand->parsed()) {
            return runShowingFailures(run.gui, [&] { return runRun(run, command); });
        }
        if (openCommand->parsed()) {
            open.inWindow = open.clipboard && ::isatty(STDERR_FILENO) == 0;
            return runShowingFailures(open.inWindow, [&] { return runOpen(open, command); });
        }
        if (importCommand->parsed()) {
            if (importCommand->count("--shell") > 0 && format != Format::curl) {
                std::cerr << "sablewick: --shell needs --format curl.\n"
                          << "Run 'sablewick --help' for usage.\n";
                return 2;
            }
            return runImport(
                format, importOptions, importShow, command,
                importClipboard ? CommandSource::clipboard : CommandSource::argumentOrInput);
        }
        if (shortcutsCommand->parsed()) {
            return runShortcuts(shortcutsFormat);
        }
    } catch (const std::bad_alloc&) {
        // Whatever needed the memory (a huge command, its import, the output) is
        // given up on; nothing half-done is reported as done.
        std::cerr << "sablewick: There wasn't enough memory for this.\n";
        return 1;
    }
    return 2;
}

}  // namespace sablewick::cli
