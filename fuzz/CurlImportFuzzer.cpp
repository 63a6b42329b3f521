// CurlImportFuzzer.cpp: parseCurlCommand on arbitrary bytes, ill-formed UTF-8
// included. An import must give well-formed text everywhere (but for the bytes a
// $'…' section writes), a URL with a scheme,
// params in step with that URL, and a draft whose keyed form reads back equal. The
// tokenizer must split raw and normalised text into the same words, and a text it
// splits must split as the shell it was copied for too. The request built from the
// draft must carry no line break or NUL in a header and a method that is one HTTP
// token, or be refused.
#include "curl_import/CommandTokenizer.h"
#include "curl_import/CurlImport.h"
#include "curl_import/ShellWords.h"
#include "http/RequestBuilder.h"
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "CurlImportFuzzer: %s\n", what);
        std::abort();
    }
}

bool wellFormed(const sablewick::RequestDraft& draft) {
    using sablewick::text::isValidUTF8;
    bool ok = isValidUTF8(draft.method) && isValidUTF8(draft.url) && isValidUTF8(draft.rawBody);
    for (const auto* rows : {&draft.params, &draft.headers}) {
        for (const sablewick::KeyValue& row : *rows) {
            ok = ok && isValidUTF8(row.key) && isValidUTF8(row.value);
        }
    }
    for (const sablewick::FormField& field : draft.formFields) {
        ok = ok && isValidUTF8(field.name) && isValidUTF8(field.value);
    }
    for (const sablewick::TransferOption& option : draft.transferOptions) {
        ok = ok && isValidUTF8(option.option) && isValidUTF8(option.value);
    }
    return ok;
}

// Draft equality with NaN timeouts taken as equal (NaN is unequal to itself).
bool sameDraft(sablewick::RequestDraft a, sablewick::RequestDraft b) {
    if (std::isnan(a.timeout) && std::isnan(b.timeout)) {
        a.timeout = b.timeout = 0;
    }
    return a == b;
}

bool holdsLineBreakOrNUL(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isHTTPToken(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// The request as the transport would get it. Drafts with file fields are left out:
// building them reads files.
void checkPreparedRequest(const sablewick::RequestDraft& draft) {
    using namespace sablewick;
    if (std::any_of(draft.formFields.begin(), draft.formFields.end(),
                    [](const FormField& field) { return field.isFile; })) {
        return;
    }
    const auto request = buildRequest(draft);
    if (!request) {
        check(request.error().kind != HTTPClientError::Case::unreadableFile,
              "file error without a file field");
        return;
    }
    // libcurl would read a URL only up to a NUL byte and send less than was written.
    check(draft.url.find('\0') == std::string::npos, "URL with a NUL byte accepted");
    check(isHTTPToken(request->method), "method is not one HTTP token");
    for (const HeaderField& field : request->headers) {
        check(!field.name.empty() && !holdsLineBreakOrNUL(field.name) &&
                  !holdsLineBreakOrNUL(field.value),
              "header field that would break the request");
    }
    check(request->timeout >= 1.0 && std::isfinite(request->timeout), "timeout out of range");
    check(request->body.has_value() == (draft.bodyMode != BodyMode::noBody),
          "body present for the wrong mode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sablewick;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Normalising joins continued lines; a "#" comment that ends in a continuation
    // character then runs on into the next line, where the raw text ends it (a known
    // difference, left for the normaliser to learn comments). Texts with "#" are left out.
    if (text::isValidUTF8(text) && text.find('#') == std::string_view::npos) {
        check(tokenizeCommand(text) == tokenizeCommand(normalizeCommandText(text)),
              "raw and normalised text split differently");
        // Telling the shell never makes a text that splits as bash fail; and the
        // Windows readings take any text, whatever shell it was taken for.
        check(!tokenizeCommand(text) || splitPastedCommand(text).has_value(),
              "a text that splits as bash fails as the shell it was taken for");
        static_cast<void>(tokenizeCmdCommand(text));
        static_cast<void>(tokenizePowerShellCommand(text));
    }
    const auto parsed = parseCurlCommand(text);
    if (!parsed) {
        // Every error has its fixed message.
        check(!message(parsed.error()).empty(), "error without a message");
        return 0;
    }
    const RequestDraft& draft = parsed->draft;
    // Only a $'…' section ("\xff", "\351") writes bytes that are no UTF-8, as bash
    // passes them; everything else gives well-formed text.
    const bool wellFormedDraft = wellFormed(draft);
    check(wellFormedDraft || text.find('$') != std::string_view::npos,
          "ill-formed UTF-8 in the draft");
    for (const std::string& warning : parsed->warnings) {
        check(!warning.empty() && text::isValidUTF8(warning), "empty or ill-formed warning");
    }
    check(draft.url.find("://") != std::string::npos, "URL without a scheme separator");

    // The params were filled from the URL, so filling them again changes nothing.
    RequestDraft synced = draft;
    syncParamsFromURL(synced);
    check(synced == draft, "params out of step with the URL");

    // The keyed form, as text, reads back to the same draft (whose text is UTF-8).
    if (!wellFormedDraft) {
        checkPreparedRequest(draft);
        return 0;
    }
    const std::string serialised = toJSON(draft).dump();
    const nlohmann::json reparsed = nlohmann::json::parse(serialised, nullptr, false);
    check(!reparsed.is_discarded(), "keyed form is not JSON");
    const auto reread = draftFromJSON(reparsed);
    check(reread.has_value(), "keyed form does not read back");
    check(sameDraft(draft, *reread), "keyed form reads back to another draft");

    checkPreparedRequest(draft);
    return 0;
}
