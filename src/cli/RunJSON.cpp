// RunJSON.cpp: a run's result in JSON.
#include "cli/RunJSON.h"

#include "card/CardHandover.h"
#include "cli/Redacting.h"
#include "curl_import/Redaction.h"
#include "model/Base64.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sablewick::cli {

namespace {

// The run's facts for scripts, beside the summary's display texts: numbers,
// the URL that answered, the protocol, the fields as they came, and the phases.
void addDetails(nlohmann::json& summary, const RunResultSnippet& result,
                const RunCurlIntent::Details& details, const std::optional<std::string>& body) {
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
    if (body) {
        if (auto text = bodyTextOf(result, *body)) {
            summary["body"] = *std::move(text);
        } else {
            summary["bodyBase64"] = base64Encoded(*body);
        }
    }
}

// The details as they may be shown under --redact: the command's secrets masked
// wherever they echo it (the URLs it went to and the header fields the request
// carried). The response's own fields are the server's, not the command's, and stay;
// the body is left out (it is written from the record).
RunCurlIntent::Details redactedDetails(const RunCurlIntent::Details& details) {
    RunCurlIntent::Details masked{.finalURL = details.finalURL,
                                  .httpVersion = details.httpVersion,
                                  .proxy = details.proxy,
                                  .durationMs = details.durationMs,
                                  .sizeBytes = details.sizeBytes,
                                  .headers = details.headers,
                                  .timings = details.timings,
                                  .redirects = details.redirects,
                                  .request = details.request,
                                  .body = std::nullopt};
    for (std::optional<std::string>* url : {&masked.finalURL, &masked.proxy}) {
        if (*url) {
            **url = redactedURL(**url);
        }
    }
    for (RedirectHop& hop : masked.redirects) {
        hop.url = redactedURL(hop.url);
        hop.location = redactedURL(hop.location);
    }
    if (masked.request) {
        masked.request->url = redactedURL(masked.request->url);
        RequestDraft fields;
        for (const auto& [name, value] : masked.request->fields) {
            fields.headers.push_back(KeyValue{UUID{}, name, value, true});
        }
        const RequestDraft maskedFields = redactedDraft(std::move(fields));
        for (std::size_t i = 0; i < maskedFields.headers.size(); ++i) {
            masked.request->fields[i].second = maskedFields.headers[i].value;
        }
    }
    return masked;
}

// The summary's display texts, what the importer said, and the details.
nlohmann::json resultJSON(const RunResultSnippet& result, const std::vector<std::string>& warnings,
                          const RunCurlIntent::Details& details,
                          const std::optional<std::string>& body) {
    nlohmann::json summary = summaryJSON(result);
    summary["isBinary"] = result.isBinary;
    summary["warnings"] = warnings;
    addDetails(summary, result, details, body);
    return summary;
}

}  // namespace

nlohmann::json resultJSON(const RunCurlIntent::Record& record, bool redact) {
    if (!redact) {
        return resultJSON(*record.result, record.request.warnings, record.details,
                          record.details.body);
    }
    return resultJSON(redactedSnippet(*record.result), record.request.warnings,
                      redactedDetails(record.details), record.details.body);
}

}  // namespace sablewick::cli
