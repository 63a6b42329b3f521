// CurlExportFuzzer.cpp: the round trip import, export, import. A request imported
// from arbitrary bytes and written back for bash, cmd or PowerShell imports to the same
// request (method, URL, enabled header rows, body and form
// rows, credentials, certificate checking, timeout), or is refused with a message.
// The same holds for the request with its secrets masked, whose command text
// imports whenever the original does.
#include "curl_import/CurlExport.h"
#include "curl_import/CurlImport.h"
#include "curl_import/Redaction.h"
#include "model/RequestDraft.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) {
        std::fprintf(stderr, "CurlExportFuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                     detail.data());
        std::abort();
    }
}

// Everything a written command promises to carry, without row ids.
std::string carried(const sablewick::RequestDraft& draft) {
    using namespace sablewick;
    std::string out = draft.method + "\n" + draft.url + "\n";
    for (const KeyValue& row : draft.headers) {
        if (row.enabled) {
            out += "H[" + row.key + "][" + row.value + "]\n";
        }
    }
    out += std::string(rawValue(draft.bodyMode)) + "[" +
           (draft.bodyMode == BodyMode::raw ? draft.rawBody : std::string()) + "]\n";
    if (draft.bodyMode == BodyMode::multipart) {
        for (const FormField& field : draft.formFields) {
            if (field.enabled) {
                out += "F[" + field.name + "][" + field.value + "]" + (field.isFile ? "@" : "") +
                       "[" + field.contentType.value_or("-") + "][" + field.fileName.value_or("-") +
                       "]\n";
            }
        }
    }
    if (draft.credentials) {
        out += "U" + std::string(rawValue(draft.credentials->scheme)) + "[" +
               draft.credentials->user + "][" + draft.credentials->password + "]\n";
    }
    out += draft.allowInsecure ? "insecure\n" : "checked\n";
    if (std::isfinite(draft.timeout)) {
        out += std::to_string(draft.timeout);
    }
    return out;
}

void checkRoundTrip(const sablewick::RequestDraft& draft) {
    using namespace sablewick;
    for (const ShellForm shell : {ShellForm::bash, ShellForm::cmd, ShellForm::powerShell}) {
        const auto written = curlCommandFor(draft, shell);
        if (!written) {
            check(!message(written.error()).empty(), "refusal without a message");
            continue;
        }
        const auto again = parseCurlCommand(*written);
        check(again.has_value(), "a written command does not import", *written);
        check(carried(again->draft) == carried(draft),
              "a written command imports to another request",
              *written + "\n" + carried(again->draft) + "\n" + carried(draft));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parseCurlCommand(text);
    if (!parsed) {
        return 0;
    }
    checkRoundTrip(parsed->draft);
    checkRoundTrip(redactedDraft(parsed->draft));
    const std::string shown = redactedCommandText(text);
    check(parseCurlCommand(shown).has_value(), "a redacted command does not import", shown);
    return 0;
}
