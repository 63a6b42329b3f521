// RunReport.cpp: a run's outcome shown as a strict refusal, JSON, or cards.
#include "cli/RunReport.h"

#include "actions/RouteLine.h"
#include "card/CardHandover.h"
#include "card/TerminalBody.h"
#include "cli/DesktopCard.h"
#include "cli/ErrorJSON.h"
#include "cli/Redacting.h"
#include "cli/RunBody.h"
#include "cli/RunJSON.h"
#include "cli/RunText.h"
#include "cli/StandardStreams.h"
#include "curl_import/Redaction.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <vector>

namespace sablewick::cli {
namespace {

/// The status curl's --fail gives a run whose response is a 4xx or 5xx.
constexpr int httpErrorStatus = 22;

// A strict run that sent nothing: the requests and the warnings that stopped it.
StrictRefusal strictRefusal(const RunCurlIntent::Outcome& outcome) {
    std::size_t count = 0;
    for (const RunCurlIntent::Record& record : outcome.requests) {
        count += record.request.warnings.size();
    }
    return StrictRefusal{.requests = outcome.requests.size(), .warnings = count};
}

// Every warning of a strict run's requests, and why nothing was sent.
int reportRefusal(Format format, const RunCurlIntent::Outcome& outcome) {
    const ErrorReport report = reportOf(strictRefusal(outcome));
    if (format == Format::json) {
        nlohmann::json out = errorJSON(report);
        nlohmann::json warnings = nlohmann::json::array();
        for (const RunCurlIntent::Record& record : outcome.requests) {
            warnings.push_back(record.request.warnings);
        }
        out["error"]["warnings"] = warnings.size() == 1 ? warnings.front() : warnings;
        writeJSON(out);
    } else {
        for (const RunCurlIntent::Record& record : outcome.requests) {
            printWarnings(record.request.warnings);
        }
        std::cerr << "sablewick: " << printableText(report.message) << '\n';
    }
    return report.exitStatus;
}

// What the shown outcome comes to: the failure that ends it, how many requests the
// command held (a file that failed after the last counts as one more), and the
// status of a run that went through.
struct Tally {
    const ActionError* failure = nullptr;
    std::size_t requests = 0;
    std::size_t answered = 0;
    std::size_t notSent = 0;
    int success = 0;
};

Tally tally(const RunSettings& settings, const RunShown& run) {
    const RunCurlIntent::Outcome& outcome = run.outcome;
    const bool httpError =
        settings.failOnHTTP &&
        std::ranges::any_of(outcome.requests, [](const RunCurlIntent::Record& record) {
            return record.result && record.result->statusCode >= 400;
        });
    return Tally{.failure = outcome.failure()  ? outcome.failure()
                            : run.file.failure ? &*run.file.failure
                                               : nullptr,
                 .requests = outcome.requests.size() + (run.file.failure ? 1 : 0),
                 .answered = outcome.answered(),
                 .notSent = outcome.notSent(),
                 .success = httpError ? httpErrorStatus : 0};
}

void notSentNote(std::size_t notSent) {
    if (notSent > 0) {
        std::cerr << fmt::format("{} more request{} after it {} not sent.\n", notSent,
                                 notSent == 1 ? "" : "s", notSent == 1 ? "was" : "were");
    }
}

// What closes a run that went through: where its body was saved, and the status
// that --fail turned into an error, as curl says it.
void closingNotes(const RunSettings& settings, const RunShown& run) {
    flushOut();
    if (run.file.saved) {
        std::cerr << savedText(run.file.size, *settings.output) << '\n';
    }
    if (settings.failOnHTTP) {
        for (const RunCurlIntent::Record& record : run.outcome.requests) {
            if (record.result && record.result->statusCode >= 400) {
                std::cerr << "sablewick: (22) " << httpErrorText(record.result->statusCode) << '\n';
                break;
            }
        }
    }
}

ErrorReport shownReport(const RunSettings& settings, const RunShown& run,
                        const ActionError& failure) {
    return settings.redact ? redactedReport(reportOf(failure), run.command) : reportOf(failure);
}

// One object for a run of one request, else an array with the failure, if any, last.
int writeRunJSON(const RunSettings& settings, const RunShown& run, const Tally& shown) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 0; i < shown.answered; ++i) {
        out.push_back(resultJSON(run.outcome.requests[i], settings.redact));
    }
    if (shown.requests <= 1) {
        writeJSON(out[0]);
        closingNotes(settings, run);
        return shown.success;
    }
    if (shown.failure) {
        out.push_back(errorJSON(shownReport(settings, run, *shown.failure)));
    }
    writeJSON(out);
    notSentNote(shown.notSent);
    return shown.failure ? reportOf(*shown.failure).exitStatus : shown.success;
}

// What the desktop card of the `index`th of `count` results offers besides its summary.
CardExtras cardExtras(const RunSettings& settings, const RunCurlIntent::Record& record,
                      std::size_t index, std::size_t count, const CardBodies* bodies) {
    CardExtras extras;
    extras.headers = record.details.headers;
    if (bodies) {
        extras.bodyFd = bodies->descriptor(index, &extras.bodyNote);
    }
    if (settings.output) {
        extras.bodyNote = fmt::format("The body went to {}.", *settings.output);
    }
    extras.curlCommand =
        cleanCurlCommand(record.result->command, settings.importOptions, settings.redact);
    if (count > 1) {
        extras.index = index;
        extras.count = count;
    }
    extras.route = routeLine(record.details);
    return extras;
}

// The terminal card of one result, with the head before it (-i) and the body after
// it (--body); or, when stdout takes the body as it came, the card on stderr.
void printResult(const RunSettings& settings, const RunShown& run, const Terminal& terminal,
                 const Tally& shown, std::size_t i, const RunResultSnippet& snippet) {
    const RunCurlIntent::Details& details = run.outcome.requests[i].details;
    // The card's address shows the query: its secrets are masked with --redact.
    RunResultSnippet card =
        settings.include ? snippet : withFieldsForEmptyBody(snippet, details.headers);
    if (settings.redact) {
        card.url = redactedURL(card.url);
    }
    const std::string position =
        shown.requests > 1 ? fmt::format("{} of {}", i + 1, shown.requests) : std::string();
    if (run.bodyOnStdout) {
        if (terminal.errorIsTerminal()) {
            TerminalCardOptions options =
                terminalCardOptions(settings.color, terminal.errorCapabilities());
            options.position = position;
            options.route = routeLine(details);
            flushOut();
            std::cerr << (i > 0 ? renderCardSeparator(options) : "")
                      << renderTerminalCard(card, options) << std::flush;
        }
        if (settings.include) {
            writeOutBytes(
                curlResponseHead(details.httpVersion, snippet.statusCode, details.headers));
        }
        if (details.body) {
            writeOutBytes(*details.body);
        }
        return;
    }
    TerminalCardOptions options =
        terminalCardOptions(settings.color, terminal.outputCapabilities(settings.color));
    options.position = position;
    options.route = routeLine(details);
    if (i > 0) {
        writeOut(renderCardSeparator(options));
    }
    // The head comes before the body, whose preview is the card's; a body printed
    // in full after the card isn't previewed in it as well.
    if (settings.include) {
        writeOut(
            renderResponseHead(details.httpVersion, snippet.statusCode, details.headers, options));
    }
    const bool bodyFollows =
        settings.body && details.body && !details.body->empty() && !snippet.isBinary;
    TerminalCardOptions cardOptions = options;
    cardOptions.preview = !bodyFollows;
    writeOut(renderTerminalCard(card, cardOptions));
    if (settings.body && details.body) {
        printBody(snippet, details, options);
    }
}

// A card a result, in order, on the terminal or the desktop; then the failure.
int showCards(const RunSettings& settings, const RunShown& run, const Terminal& terminal,
              const Tally& shown) {
    for (std::size_t i = 0; i < shown.answered; ++i) {
        const RunCurlIntent::Record& record = run.outcome.requests[i];
        // Under --redact the card's link hands over the masked command too.
        const RunResultSnippet snippet =
            settings.redact ? redactedSnippet(*record.result) : *record.result;
        printWarnings(record.request.warnings);
        if (!settings.gui) {
            printResult(settings, run, terminal, shown, i, snippet);
            continue;
        }
        bool edit = false;
        if (auto problem = showDesktopCard(
                snippet, cardExtras(settings, record, i, shown.requests, run.cardBodies), &edit)) {
            return fail(settings.format, DesktopError{*std::move(problem)});
        }
        if (edit && settings.editRequested != nullptr) {
            *settings.editRequested = true;
            return shown.success;
        }
    }
    if (shown.failure) {
        if (shown.answered < run.outcome.requests.size()) {
            printWarnings(run.outcome.requests[shown.answered].request.warnings);
        }
        flushOut();
        const ErrorReport report = shownReport(settings, run, *shown.failure);
        std::cerr << "sablewick: " << printableText(report.message) << '\n';
        notSentNote(shown.notSent);
        return report.exitStatus;
    }
    closingNotes(settings, run);
    return shown.success;
}

}  // namespace

int reportRun(const RunSettings& settings, RunShown run, const Terminal& terminal) {
    // Only what is shown is masked: what was sent keeps the command as it is.
    if (settings.redact) {
        for (RunCurlIntent::Record& record : run.outcome.requests) {
            record.request.warnings =
                redactedWarnings(std::move(record.request.warnings), run.command);
        }
    }
    if (run.outcome.refused) {
        return reportRefusal(settings.format, run.outcome);
    }
    const Tally shown = tally(settings, run);
    // A paste of one request that failed shows the failure alone.
    if (shown.requests <= 1 && shown.failure) {
        if (settings.format == Format::text && !run.outcome.requests.empty()) {
            printWarnings(run.outcome.requests.front().request.warnings);
        }
        return fail(settings.format, *shown.failure, settings.redact ? &run.command : nullptr);
    }
    if (settings.format == Format::json) {
        return writeRunJSON(settings, run, shown);
    }
    return showCards(settings, run, terminal, shown);
}

}  // namespace sablewick::cli
