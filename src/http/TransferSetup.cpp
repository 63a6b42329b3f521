// TransferSetup.cpp: configuring a libcurl handle for one prepared request.
#include "http/CertificateEnvironment.h"
#include "http/Transfer.h"
#include "model/Text.h"
#include "model/Unreachable.h"

#include <algorithm>
#include <cstdio>

namespace sablewick {
namespace {

/// Fields that the client itself controls: libcurl computes the body length, so a stale
/// pasted value (a browser copy's Content-Length for another body, say) cannot break the
/// request. "Transfer-Encoding: chunked" with a body is
/// libcurl's to honour: it sends the body in chunks, as curl does.
bool isClientControlledField(const HeaderField& field, bool hasBody) {
    if (hasBody && sameFieldName(field.name, "Transfer-Encoding") &&
        text::equalsIgnoringASCIICase(text::trimWhitespace(field.value), "chunked")) {
        return false;
    }
    static constexpr std::string_view controlled[] = {"Content-Length", "Transfer-Encoding"};
    return std::any_of(std::begin(controlled), std::end(controlled),
                       [&](std::string_view c) { return sameFieldName(field.name, c); });
}

bool hasField(const PreparedRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const HeaderField& f) { return sameFieldName(f.name, name); });
}

bool removes(const PreparedRequest& request, std::string_view name) {
    return std::any_of(request.removedFields.begin(), request.removedFields.end(),
                       [&](const std::string& removed) { return sameFieldName(removed, name); });
}

unsigned long authBits(AuthScheme scheme) {
    switch (scheme) {
        case AuthScheme::digest:
            return CURLAUTH_DIGEST;
        case AuthScheme::ntlm:
            return CURLAUTH_NTLM;
        case AuthScheme::negotiate:
            return CURLAUTH_NEGOTIATE;
        case AuthScheme::any:
            return CURLAUTH_ANY;
    }
    unreachable();
}

/// curl's own User-Agent, "curl/" and the version of the libcurl it runs on: servers
/// that answer curl one way and browsers another give the answer curl gets.
const std::string& curlUserAgent() {
    static const std::string agent =
        std::string("curl/") + curl_version_info(CURLVERSION_NOW)->version;
    return agent;
}

/// libcurl's read callback for an upload: the next bytes of the request's body.
std::size_t onUploadBytes(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string& body = *transfer.request.body;
    const std::size_t n = std::min(size * count, body.size() - transfer.uploaded);
    std::copy_n(body.data() + transfer.uploaded, n, buffer);
    transfer.uploaded += n;
    return n;
}

/// libcurl's seek callback for an upload: it starts the body over to send it again
/// after an authentication challenge.
int onUploadSeek(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t size = transfer.request.body->size();
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > size) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.uploaded = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

std::string hostKeyOf(const std::string& url) {
    std::string key;
    if (CURLU* parsed = curl_url()) {
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
            CURLUE_OK) {
            for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
                char* text = nullptr;
                if (curl_url_get(parsed, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                    key.append(text).append("|");
                    curl_free(text);
                }
            }
        }
        curl_url_cleanup(parsed);
    }
    return text::asciiLowercased(key);
}

/// `list` with `line` added; on failure the list is freed and std::bad_alloc thrown.
static curl_slist* appended(curl_slist* list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
        // Dropping the line would send another request than the one asked for.
        curl_slist_free_all(list);
        throw std::bad_alloc();
    }
    return grown;
}

void configure(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    const PreparedRequest& request = transfer.request;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the session, one hop at a time (prepareNextHop): libcurl
    // would keep a custom method and a pasted credential field on every hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (transfer.allowInsecure) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    applyCertificateEnvironment(easy, transfer.allowInsecure);
    if (request.credentials) {
        // libcurl answers the server's challenge in this scheme; the credentials go to
        // the first origin only (a redirect elsewhere drops them), never unasked and
        // never as Basic (but for "any", which lets the server choose, as curl's
        // --anyauth does).
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, authBits(request.credentials->scheme));
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.credentials->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.credentials->password.c_str());
    }
    if (!transfer.options.connectTo.empty()) {
        transfer.connectToList.reset();
        for (const std::string& route : transfer.options.connectTo) {
            transfer.connectToList.reset(appended(transfer.connectToList.release(), route));
        }
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, transfer.connectToList.get());
    }
    // Empty: decode every content coding libcurl supports. The list libcurl would send
    // with it goes only when the request has the field (curl's --compressed, or one
    // written out); otherwise "Accept-Encoding:" below keeps it off the wire.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, curlUserAgent().c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBodyBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    if (transfer.options.cancel) {
        // libcurl asks often while bytes move and about once a second while they
        // don't: a cancelled send ends at the next question.
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onTransferInfo);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.options.cancel.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    if (transfer.options.recordRequest) {
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &onDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }

    // An empty method is sent as GET.
    const std::string& method = request.method.empty() ? std::string("GET") : request.method;
    // A request without a body goes without one whatever its method, as curl's -X sends
    // it: no "Content-Length: 0" that the command didn't ask for.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.body && transferOption(request, "--upload-file") != nullptr) {
        // A file "-T" names goes as curl's tool sends it: an upload of a known size,
        // which libcurl frames itself (Content-Length, or chunks when the request has
        // "Transfer-Encoding: chunked"; "Expect: 100-continue" before it).
        transfer.uploaded = 0;
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onUploadBytes);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &onUploadSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
        // Standard input ("-T -") goes as curl sends it, of a size not known before.
        const std::string& path = *transferOption(request, "--upload-file");
        curl_easy_setopt(
            easy, CURLOPT_INFILESIZE_LARGE,
            path == "-" || path == "." ? curl_off_t(-1) : curl_off_t(request.body->size()));
        if (method != "PUT") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (request.body && request.lengthUnannounced) {
        // A body of a length not announced: libcurl sends it in chunks, "Expect:
        // 100-continue" first, as it sends curl's form of an unknown size.
        transfer.uploaded = 0;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(-1));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onUploadBytes);
        curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &onUploadSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    transfer.headerList.reset();
    // curl_slist_append walks to the list's end: given the last node rather than the
    // first, each line costs the same however many came before.
    curl_slist* last = nullptr;
    auto append = [&](const std::string& line) {
        if (last == nullptr) {
            transfer.headerList.reset(appended(nullptr, line));
            last = transfer.headerList.get();
            return;
        }
        if (curl_slist_append(last, line.c_str()) == nullptr) {
            // Dropping the line would send another request than the one asked for.
            transfer.headerList.reset();
            throw std::bad_alloc();
        }
        last = last->next;
    };
    // The list curl's own -H options give libcurl: each field on its own line, in order
    // ("Host" and the other fields libcurl writes itself take the first of their name),
    // "Name;" for an empty field and "Name:" to leave one of libcurl's own out.
    for (const HeaderField& field : request.headers) {
        if (isClientControlledField(field, request.body.has_value() && method != "HEAD") ||
            isEngineCookieField(request, field)) {
            continue;
        }
        append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    for (const std::string& name : request.removedFields) {
        append(name + ":");
    }
    if (!hasField(request, "Accept-Encoding")) {
        append("Accept-Encoding:");
    }
    if (request.body && method != "HEAD" && !hasField(request, "Content-Type") &&
        !removes(request, "Content-Type")) {
        append("Content-Type:");  // libcurl would add a form content type of its own
    }
    // "Expect: 100-continue" is libcurl's to add, as in curl: before a body over 1 MB
    // or one sent in chunks.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList.get());
    applyTransferOptions(transfer);
}

}  // namespace sablewick
