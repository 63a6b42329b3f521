// Redirects.cpp: following a redirect one hop at a time, and what of the request goes on
// to the next hop.
#include "http/Transfer.h"
#include "model/Text.h"

#include <algorithm>
#include <iterator>

namespace sablewick {

bool isFollowedStatus(long status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

namespace {

/// Fields that describe the body: they go when the body goes.
bool describesBody(std::string_view name) {
    return text::startsWithIgnoringASCIICase(name, "Content-") || sameFieldName(name, "Digest") ||
           sameFieldName(name, "Expect") || sameFieldName(name, "Transfer-Encoding");
}

/// The draft's fields that may follow a redirect to another origin. Any other field may
/// hold a credential (Authorization and Cookie, but also X-Api-Key, X-Auth-Token,
/// X-CSRF-Token or a name no list could foresee), or say something about the first server
/// only (Host, Origin, Referer, If-Match): it stays with the origin it was written for.
bool followsToAnotherOrigin(std::string_view name, bool bodyFollows) {
    static constexpr std::string_view allowed[] = {
        "Accept", "Accept-Encoding", "Accept-Language", "User-Agent", "Cache-Control", "Pragma"};
    if (std::any_of(std::begin(allowed), std::end(allowed),
                    [&](std::string_view a) { return sameFieldName(name, a); })) {
        return true;
    }
    return bodyFollows && text::startsWithIgnoringASCIICase(name, "Content-");
}

/// The scheme of an absolute URL text, lower-cased (RFC 3986: a letter, then letters,
/// digits, "+", "-" or ".", then a colon); empty for any other text.
std::string schemeOf(std::string_view url) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isLetter(url[0])) {
        return {};
    }
    for (char c : url.substr(0, colon)) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return text::asciiLowercased(url.substr(0, colon));
}

TransportError redirectError(TransportError::Case kind, CURLcode code, std::string detail) {
    return TransportError{kind, int(code), std::move(detail)};
}

/// `url` without the user name and password it may carry, and without a fragment:
/// a Location's credentials are never sent on, and a Referer carries neither.
std::string withoutUserInfo(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        throw std::bad_alloc();
    }
    std::string out = url;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
        curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(parsed, CURLUPART_OPTIONS, nullptr, 0);
        curl_url_set(parsed, CURLUPART_FRAGMENT, nullptr, 0);
        char* text = nullptr;
        if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(parsed);
    return out;
}

/// Forgets the response of the hop just done; the next hop's starts from nothing.
void clearResponse(Transfer& transfer) {
    std::string().swap(transfer.body);  // a large redirect body gives its memory back
    transfer.received = 0;
    transfer.fieldsInOrder.clear();
    transfer.responseFieldsComplete = false;
    transfer.statusLineURL.clear();
    transfer.lastStatus = 0;
    transfer.bodyTooLarge = false;
    transfer.bodyOverLimit = false;
    transfer.sinkRefused = false;
    transfer.bodyIsFinal = false;
    transfer.requestHead.clear();
    transfer.outOfMemory = false;
    transfer.callbackRefused = false;
    transfer.errorBuffer[0] = '\0';
}

}  // namespace

std::expected<bool, SendError> prepareNextHop(Transfer& transfer, CURLcode code) {
    if (code != CURLE_OK || !transfer.followRedirects) {
        return false;
    }
    CURL* easy = transfer.easy.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // libcurl resolves the Location against the URL it answers, but hands back a target it
    // cannot parse as it was written.
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!isFollowedStatus(status) || location == nullptr) {
        return false;
    }
    const long limit = redirectLimit(transfer.request);
    if (limit >= 0 && transfer.redirects >= limit) {
        return std::unexpected(
            redirectError(TransportError::Case::tooManyRedirects, CURLE_TOO_MANY_REDIRECTS,
                          "Maximum (" + std::to_string(limit) + ") redirects followed"));
    }
    const std::string scheme = schemeOf(location);
    if (scheme == "http" || scheme == "https") {
        if (!protocolAllowed(transfer.request, scheme, true)) {
            return std::unexpected(redirectError(
                TransportError::Case::unsupportedProtocol, CURLE_UNSUPPORTED_PROTOCOL,
                "The server redirected to " + scheme + ", which --proto or --proto-redir denies"));
        }
    } else {
        return std::unexpected(redirectError(TransportError::Case::unsupportedProtocol,
                                             CURLE_UNSUPPORTED_PROTOCOL,
                                             "The server redirected to a URL that isn't http "
                                             "or https"));
    }
    auto target = sendableURL(location);
    if (!target) {
        return std::unexpected(
            redirectError(TransportError::Case::urlMalformed, CURLE_URL_MALFORMAT,
                          target.error() == URLProblem::hostName
                              ? "The server redirected to a host name that has no ASCII form"
                              : "The server redirected to a URL that isn't well-formed"));
    }
    // A fragment is never sent; the final URL should not show one either. Credentials
    // a Location carries are dropped, as curl drops them: a server can't make the
    // client send a password it chose.
    *target = withoutUserInfo(*target);

    PreparedRequest& request = transfer.request;
    std::vector<HeaderField>& fields = request.headers;
    std::string method = request.method.empty() ? std::string("GET") : request.method;
    // 303 asks for the result with GET (HEAD stays HEAD); 301 and 302 turn POST into GET,
    // as every browser does. Nothing else changes a method: DELETE answered 303 must not
    // delete the collection it points to, nor PUT with an empty body replace it.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        if (method != "HEAD") {
            method = "GET";
        }
        request.body.reset();
        request.multipart = false;
        request.lengthUnannounced = false;
        std::erase_if(fields, [](const HeaderField& f) { return describesBody(f.name); });
    }
    request.method = method;
    std::string nextHostKey = hostKeyOf(*target);
    // "--location-trusted" sends the fields and credentials to every host.
    if (nextHostKey != transfer.hostKey &&
        transferOption(request, "--location-trusted") == nullptr) {
        const bool bodyFollows = request.body.has_value();
        std::erase_if(fields, [&](const HeaderField& f) {
            return !followsToAnotherOrigin(f.name, bodyFollows);
        });
        request.credentials.reset();
    }
    char* answered = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &answered);
    // "-e ';auto'": each hop names the one it came from.
    if (answered != nullptr) {
        if (const std::string* referer = transferOption(request, "--referer");
            referer != nullptr && *referer == ";auto") {
            setHeaderField(request, "Referer", withoutUserInfo(answered));
        }
    }
    transfer.hops.push_back(RedirectHop{
        .statusCode = status, .url = answered != nullptr ? answered : "", .location = *target});
    request.url = std::move(*target);
    transfer.hostKey = std::move(nextHostKey);
    ++transfer.redirects;

    clearResponse(transfer);
    curl_easy_reset(easy);
    configure(transfer);
    return true;
}

}  // namespace sablewick
