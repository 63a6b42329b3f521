// RunCommand.cpp: `sablewick run`: the command read, its body file made, every request
// sent, and each result shown as a card, JSON, a body or a head.
#include "cli/RunCommand.h"

#include "actions/CurlIntents.h"
#include "actions/SeveralRequests.h"
#include "card/CardHandover.h"
#include "card/TerminalBody.h"
#include "cli/BodyFile.h"
#include "cli/CommandInput.h"
#include "cli/CommandSource.h"
#include "cli/DesktopCard.h"
#include "cli/DesktopRun.h"
#include "cli/ErrorJSON.h"
#include "cli/ErrorWindow.h"
#include "cli/Redacting.h"
#include "cli/RunBody.h"
#include "cli/RunJSON.h"
#include "cli/RunOutput.h"
#include "cli/RunReport.h"
#include "cli/RunText.h"
#include "cli/StandardStreams.h"
#include "cli/TerminalBackground.h"
#include "curl_import/CommandSplit.h"
#include "curl_import/Redaction.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace sablewick::cli {

namespace {

// A body file that couldn't take the body, said as the transfer says it.
ActionError bodyNotWritten(std::string_view problem) {
    return FileError{FileError::Case::notWritten,
                     fmt::format("The response body couldn't be written. ({}).", problem)};
}

}  // namespace

namespace {

// The command a run sends: given by the desktop's loop, or read from its source.
std::expected<std::string, ActionError> runCommandText(
    const RunSettings& settings, const std::optional<std::string>& commandArgument) {
    if (settings.editRequested != nullptr && commandArgument) {
        return *commandArgument;
    }
    return readCommandFrom(settings.clipboard                 ? CommandSource::clipboard
                           : settings.gui && !commandArgument ? CommandSource::dialog
                                                              : CommandSource::argumentOrInput,
                           commandArgument);
}

// The file --output streams the body into, made before anything is sent: a request
// whose body can't be kept doesn't go out. One file holds one body. A usage error
// or a failure is the status to exit with.
std::expected<std::shared_ptr<OutputFile>, int> openBodyFile(const RunSettings& settings,
                                                             std::string_view command,
                                                             Files& files) {
    if (const std::size_t requests = splitPaste(command).size(); requests > 1) {
        std::cerr << fmt::format(
            "sablewick: --output saves the body of one request; the command holds {}.\n", requests);
        return std::unexpected(2);
    }
    if (*settings.output == "-") {
        std::cerr << "sablewick: --output needs a file; --body prints the body.\n";
        return std::unexpected(2);
    }
    auto opened = files.createOutput(*settings.output);
    if (!opened) {
        return std::unexpected(fail(
            settings.format, FileError{FileError::Case::notCreated, std::move(opened.error())}));
    }
    return *std::move(opened);
}

// Every request of `command` sent by the platform's sender, with the progress line on
// the terminal; each body goes on to `sink` and is kept when `keepBody`.
// `standardInputFree`: the command didn't come from standard input, which its options
// may then read.
RunCurlIntent::Outcome sendAll(const RunSettings& settings, const RunPlatform& platform,
                               std::string command, bool standardInputFree,
                               std::shared_ptr<BodySink> sink, bool keepBody) {
    RunCurlIntent intent;
    intent.command = std::move(command);
    intent.importOptions = settings.importOptions;
    // A command that didn't come from standard input leaves it to "-T -" and "-d @-".
    if (standardInputFree) {
        intent.importOptions.standardInput = standardInputForOptions();
    }
    intent.refuseWarnings = settings.strict;
    intent.beforeSending = [](const std::vector<ParsedCurl>& requests) {
        if (requests.size() > 1) {
            flushOut();
            std::cerr << printableText(severalRequestsLine(requests)) << '\n';
        }
    };
    ProgressLine progress(platform.terminal.errorIsTerminal());
    const SendOptions sendOptions{
        .onProgress = [&progress](std::uint64_t bytes) { progress.update(bytes); },
        .onExpectedLength = [&progress](std::uint64_t bytes) { progress.expect(bytes); },
        .maxBodyBytes = settings.maxBody,
        .keepBody = keepBody,
        .bodySink = std::move(sink),
        .recordRequest = settings.format == Format::json,
        // The run only waits for each response: no worker thread to hand it to.
        .onCallingThread = true,
        .clock = platform.clock};
    // On the desktop, a window with Cancel shows while a request is slow.
    const bool sendingWindow = settings.gui && settings.format == Format::text;
    RunCurlIntent::Outcome outcome =
        platform.sender.sendAll(intent, sendOptions, sendingWindow, settings.redact);
    if (settings.cancelled != nullptr) {
        *settings.cancelled = wasCancelled(outcome);
    }
    progress.finish();
    return outcome;
}

// The body file once the run is over: in FILE's place when the whole body is in it,
// else removed, FILE left as it was and said so. The file refusing a piece of the
// body is the file's failure, not the network's.
BodyFileEnd endBodyFile(const RunSettings& settings, OutputFile& file,
                        RunCurlIntent::Outcome& outcome) {
    for (RunCurlIntent::Record& record : outcome.requests) {
        const auto* transport =
            record.error ? std::get_if<TransportError>(&*record.error) : nullptr;
        if (transport && transport->kind == TransportError::Case::bodyNotWritten &&
            !file.failure().empty()) {
            record.error = bodyNotWritten(transport->detail);
        }
    }
    BodyFileEnd end;
    if (!outcome.failure() && !outcome.refused) {
        if (std::string problem = file.commit(); !problem.empty()) {
            end.failure = bodyNotWritten(problem);
        } else {
            end.saved = true;
            end.size = file.size();
        }
    }
    if (!end.saved) {
        file.abandon();
        std::cerr << fmt::format("sablewick: Nothing was saved; \u201C{}\u201D {}.\n",
                                 *settings.output,
                                 file.existed() ? "is as it was" : "was not created");
    }
    return end;
}

}  // namespace

int runRun(const RunSettings& settings, const std::optional<std::string>& commandArgument,
           const RunPlatform& platform) {
    if (settings.gui && settings.format == Format::text && settings.editRequested == nullptr) {
        return runInDesktop(settings, commandArgument, platform);
    }
    // A card that can't be shown is known before anything is sent: a POST or a
    // DELETE must not go out for a result nobody will see.
    if (settings.gui && settings.editRequested == nullptr) {
        if (auto problem = checkDesktopCard()) {
            return fail(settings.format, DesktopError{*std::move(problem)});
        }
    }
    auto command = runCommandText(settings, commandArgument);
    if (!command) {
        return fail(settings.format, command.error());
    }
    std::shared_ptr<OutputFile> bodyFile;
    if (settings.output) {
        auto opened = openBodyFile(settings, *command, platform.files);
        if (!opened) {
            return opened.error();
        }
        bodyFile = *std::move(opened);
    }
    // With --body or -i, standard output that isn't a terminal is read by a script or
    // kept in a file: it gets what curl would write there, the body as it came (after
    // the head with -i), and the card goes to stderr when that is a terminal.
    const bool bodyOnStdout = (settings.body || settings.include) && !settings.gui &&
                              !platform.terminal.outputIsTerminal();
    // The card keeps each body, for its Copy body and Save body….
    std::shared_ptr<CardBodies> cardBodies;
    if (settings.gui && settings.format == Format::text) {
        cardBodies = std::make_shared<CardBodies>(bodyFile);
    }
    RunShown run{.command = *command, .bodyOnStdout = bodyOnStdout, .cardBodies = cardBodies.get()};
    run.outcome = sendAll(settings, platform, *std::move(command),
                          settings.clipboard || (commandArgument && *commandArgument != "-"),
                          cardBodies ? std::shared_ptr<BodySink>(cardBodies) : bodyFile,
                          settings.body || bodyOnStdout);
    if (bodyFile) {
        run.file = endBodyFile(settings, *bodyFile, run.outcome);
    }
    return reportRun(settings, std::move(run), platform.terminal);
}

// `run --gui`: the desktop's loop. The command comes from COMMAND, the clipboard
// (when it holds one curl command) or the paste dialog, which also takes whatever
// else the clipboard holds. A run that fails goes back to the dialog with the
// command and the problem (or, for a command that came from elsewhere, to an error
// window that names the address and offers Edit); a card's "Edit and run again"
// goes back to the dialog too. Nothing typed or pasted is lost on the way.
int runInDesktop(RunSettings settings, const std::optional<std::string>& commandArgument,
                 const RunPlatform& platform) {
    if (auto problem = checkDesktopCard()) {
        return fail(settings.format, DesktopError{*std::move(problem)});
    }
    CommandRequest ask;
    ask.allowFiles = settings.importOptions.allowFiles;
    ask.expandEnvironment = settings.importOptions.expandEnvironment;
    std::optional<std::string> command;
    if (settings.clipboard) {
        auto clipboard = readClipboard();
        if (!clipboard && clipboard.error().error == DesktopInputError::unavailable) {
            return fail(settings.format, actionError(clipboard.error()));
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
            return fail(settings.format, given.error());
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
                return fail(settings.format, actionError(answer.error()));
            }
            command = answer->command;
            settings.importOptions.allowFiles = answer->allowFiles;
            ask.allowFiles = answer->allowFiles;
            fromDialog = true;
        }
        bool edit = false;
        settings.editRequested = &edit;
        bool cancelled = false;
        settings.cancelled = &cancelled;
        int status = 0;
        std::string errors;
        {
            const ErrorCopy copy;
            status = runRun(settings, command, platform);
            errors = copy.text();
        }
        ask.command = *command;
        ask.problem.clear();
        if (edit) {
            command.reset();
            continue;
        }
        if (cancelled) {
            dismissKeptErrors();  // what the user chose needs no error window
            return status;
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

}  // namespace sablewick::cli
