// ResultCard.cpp: the values the result card derives from a run summary.
#include "card/ResultCard.h"

#include "actions/BodyKind.h"
#include "model/Text.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace sablewick {
namespace {

constexpr std::string_view summarySeparator = "  \u00B7  ";

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlURL = std::unique_ptr<CURLU, CurlURLDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

bool isASCIIAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view url) {
    if (url.empty() || !isASCIIAlpha(url.front())) {
        return false;
    }
    for (char c : url.substr(1)) {
        if (c == ':') {
            return true;
        }
        if (!isASCIIAlpha(c) && !isASCIIDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return false;
}

bool isForbiddenInURL(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F ||
           std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
}

std::string pathOrRoot(std::string path) {
    return path.empty() ? std::string("/") : path;
}

// The desktop's URL parser reads text without a scheme as a relative reference:
// no host, and a path that ends at the query or the fragment.
std::string relativeDisplayURL(std::string_view url) {
    if (url.empty()) {
        return std::string(url);
    }
    for (char c : url) {
        if (isForbiddenInURL(c)) {
            return std::string(url);
        }
    }
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    std::optional<std::string> decoded = text::percentDecode(path);
    if (!decoded) {
        return std::string(url);
    }
    // The query tells one page of a listing from another: it is shown as written.
    const std::string_view rest = url.substr(path.size());
    const std::string_view query =
        rest.starts_with('?') ? rest.substr(0, rest.find('#')) : std::string_view();
    return pathOrRoot(std::move(*decoded)) + std::string(query.size() > 1 ? query : "");
}

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(handle, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    CurlString owned(raw);
    return std::string(owned.get());
}

}  // namespace

bool isSafeMethod(std::string_view method) {
    std::string upper = text::uppercased(method);
    for (std::string_view safe : safeMethods) {
        if (upper == safe) {
            return true;
        }
    }
    return false;
}

std::string displayURL(std::string_view url) {
    if (!hasScheme(url)) {
        return relativeDisplayURL(url);
    }
    CurlURL handle(curl_url());
    if (!handle) {
        return std::string(url);
    }
    std::string copy(url);  // libcurl wants a terminated string
    if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::string(url);
    }
    // A file URL has no host; libcurl reports that as an error, the card as "".
    std::string host = urlPart(handle.get(), CURLUPART_HOST).value_or("");
    // A port the scheme doesn't imply is where the request went: it is shown.
    if (auto port = urlPart(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) {
        host.append(":").append(*port);
    }
    std::string path = urlPart(handle.get(), CURLUPART_PATH).value_or("");
    // A path whose escapes do not decode to UTF-8 is shown as written.
    std::string shownPath = text::percentDecode(path).value_or(path);
    // The query tells one page of a listing from another: it is shown as written.
    const std::optional<std::string> query = urlPart(handle.get(), CURLUPART_QUERY);
    return host + pathOrRoot(std::move(shownPath)) +
           (query && !query->empty() ? "?" + *query : std::string());
}

std::optional<std::string> contentTypeLabel(const std::optional<std::string>& contentType) {
    if (!contentType) {
        return std::nullopt;
    }
    return mediaTypeLabel(*contentType);
}

std::string summaryLine(const RunResultSnippet& snippet) {
    std::string line = snippet.time;
    line.append(summarySeparator);
    line.append(snippet.size);
    if (auto label = contentTypeLabel(snippet.contentType)) {
        line.append(summarySeparator);
        line.append(*label);
    }
    if (snippet.itemCount) {
        line.append(summarySeparator);
        line.append(text::groupedDigits(static_cast<std::uint64_t>(*snippet.itemCount)));
        line.append(*snippet.itemCount == 1 ? " item" : " items");
    }
    return line;
}

std::string_view openButtonLabel(std::string_view method) {
    return isSafeMethod(method) ? "Open full response in Mirelet" : "Open in Mirelet";
}

std::string_view handedOverMethod(const RunResultSnippet& snippet) {
    // A POST that a 303 turned into GET is still a POST: Mirelet must not send it
    // again unasked.
    return snippet.method;
}

std::string redirectLine(const RunResultSnippet& snippet) {
    if (snippet.redirectCount <= 0 || !snippet.finalURL) {
        return {};
    }
    std::string line = "\u21AA " + std::to_string(snippet.redirectCount) +
                       (snippet.redirectCount == 1 ? " redirect" : " redirects") +
                       " \u00B7 ended at ";
    if (snippet.finalMethod) {
        line.append(*snippet.finalMethod).push_back(' ');
    }
    line.append(displayURL(*snippet.finalURL));
    return line;
}

OpenButtonAction openButtonAction(const RunResultSnippet& snippet) {
    return {snippet.command, isSafeMethod(handedOverMethod(snippet))};
}

}  // namespace sablewick
