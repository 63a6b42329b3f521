// CertificateEnvironment.cpp: CURL_CA_BUNDLE, SSL_CERT_FILE and SSL_CERT_DIR, read once.
#include "http/CertificateEnvironment.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace sablewick {
namespace {

std::optional<std::string> setValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

struct Authorities {
    std::optional<std::string> file;
    std::optional<std::string> directory;
};

const Authorities& environmentAuthorities() {
    static const Authorities authorities = [] {
        Authorities found;
        if (auto bundle = setValue("CURL_CA_BUNDLE")) {
            found.file = std::move(bundle);
        } else {
            found.directory = setValue("SSL_CERT_DIR");
            found.file = setValue("SSL_CERT_FILE");
        }
        return found;
    }();
    return authorities;
}

}  // namespace

void applyCertificateEnvironment(CURL* easy, bool insecure) {
    if (insecure) {
        return;
    }
    const Authorities& authorities = environmentAuthorities();
    if (authorities.file) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.file->c_str());
    }
    if (authorities.directory) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, authorities.directory->c_str());
    }
}

}  // namespace sablewick
