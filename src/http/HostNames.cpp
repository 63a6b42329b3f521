// HostNames.cpp: host names between their Unicode and ASCII forms, through libidn2 (the
// library libcurl itself converts names with).
#include "http/HostNames.h"

#include "model/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <idn2.h>
#include <memory>

namespace sablewick {
namespace {

// Converts host names to ASCII for sending and rewrites URLs with Unicode hosts for display.
// asciiHostName passes plain ASCII through and tries libidn2 on the rest, while readableURL takes
// a URL apart with libcurl's parser, changes the handle and reads the whole URL back. The deleters
// pair each C allocation with its own release function: free for libidn2's strings, curl_free for
// libcurl's.
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};
struct URLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

bool isASCII(std::string_view text) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

}  // namespace

std::optional<std::string> asciiHostName(std::string_view host) {
    if (isASCII(host)) {
        return std::string(host);
    }
    const std::string input(host);  // libidn2 wants a terminated string
    if (input.find('\0') != std::string::npos || !text::isValidUTF8(input)) {
        return std::nullopt;
    }
    // The order decides the result where the mappings differ: "faß.de" becomes "xn--fa-hia.de" in
    // the first pass, and the transitional "fass.de" is tried only if that pass fails.
    for (int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
        char* converted = nullptr;
        int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()),
                                reinterpret_cast<uint8_t**>(&converted), flags);
        std::unique_ptr<char, FreeDeleter> holder(converted);
        // Running out of memory says nothing about the name, so it throws instead of reporting the
        // name as unconvertible.
        if (rc == IDN2_MALLOC) {
            throw std::bad_alloc();
        }
        if (rc == IDN2_OK && converted != nullptr) {
            return std::string(converted);
        }
    }
    return std::nullopt;
}

std::string readableURL(std::string_view url) {
    std::string copy(url);
    std::unique_ptr<CURLU, URLDeleter> handle(curl_url());
    if (!handle || copy.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return copy;
    }
    // Setting a part to null removes it from the handle, so the URL read back below lacks it.
    curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::unique_ptr<char, CurlStringDeleter> hostHolder(host);
        const std::string lowered = text::asciiLowercased(host);
        if (lowered.starts_with("xn--") || lowered.find(".xn--") != std::string::npos) {
            char* unicode = nullptr;
            int rc = idn2_to_unicode_8z8z(host, &unicode, 0);
            std::unique_ptr<char, FreeDeleter> unicodeHolder(unicode);
            if (rc == IDN2_OK && unicode != nullptr && text::isValidUTF8(unicode)) {
                curl_url_set(handle.get(), CURLUPART_HOST, unicode, 0);
            }
        }
    }
    char* whole = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) {
        return copy;
    }
    std::unique_ptr<char, CurlStringDeleter> wholeHolder(whole);
    return std::string(whole);
}

}  // namespace sablewick
