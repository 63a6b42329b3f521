// TransferOptionTable.cpp: the honoured connection and transport options, by word.
#include "curl_import/TransferOptionTable.h"

#include <string>
#include <unordered_map>

namespace sablewick {
namespace {

constexpr std::string_view systemTrust =
    "the server's certificate is checked against the system's trusted certificates.";
constexpr std::string_view noClientCertificate = "no client certificate is sent.";
constexpr std::string_view overNetwork = "the request goes over the network.";

constexpr HonouredOption honoured[] = {
    // The HTTP version and the framing.
    {"--http1.0", "http-version"},
    {"--http1.1", "http-version"},
    {"--http2", "http-version"},
    {"--http2-prior-knowledge", "http-version"},
    {"--tr-encoding"},
    // Redirects and the request target.
    {"--max-redirs"},
    {"--location-trusted"},
    {"--path-as-is"},
    {"--request-target"},
    {"--range"},
    {"--proto"},
    {"--proto-redir"},
    // Where the connection goes.
    {"--ipv4", "ip-version"},
    {"--ipv6", "ip-version"},
    {"--resolve", "", false, true},
    {"--connect-to", "", false, true},
    {"--unix-socket", "socket", true, false, overNetwork},
    {"--abstract-unix-socket", "socket"},
    {"--interface"},
    {"--local-port"},
    // Proxies.
    {"--proxy", "proxy"},
    {"--socks4", "proxy"},
    {"--socks4a", "proxy"},
    {"--socks5", "proxy"},
    {"--socks5-hostname", "proxy"},
    {"--proxy1.0", "proxy"},
    {"--preproxy"},
    {"--proxy-user"},
    {"--proxy-header", "", false, true},
    {"--noproxy"},
    {"--proxytunnel"},
    {"--proxy-insecure"},
    {"--proxy-basic", "proxy-auth"},
    {"--proxy-digest", "proxy-auth"},
    {"--proxy-ntlm", "proxy-auth"},
    {"--proxy-negotiate", "proxy-auth"},
    {"--proxy-anyauth", "proxy-auth"},
    {"--proxy-cacert", "", true, false, systemTrust},
    {"--proxy-capath", "", true, false, systemTrust},
    {"--proxy-crlfile", "", true, false, systemTrust},
    {"--proxy-pinnedpubkey", "", true, false, systemTrust},
    {"--proxy-cert", "", true, false, noClientCertificate},
    {"--proxy-key", "", true, false, noClientCertificate},
    {"--proxy-cert-type"},
    {"--proxy-key-type"},
    {"--proxy-pass"},
    // TLS.
    {"--cacert", "", true, false, systemTrust},
    {"--capath", "", true, false, systemTrust},
    {"--crlfile", "", true, false, systemTrust},
    {"--pinnedpubkey", "", true, false, systemTrust},
    {"--cert", "", true, false, noClientCertificate},
    {"--key", "", true, false, noClientCertificate},
    {"--cert-type"},
    {"--key-type"},
    {"--pass"},
    // Signing and limits.
    {"--aws-sigv4"},
    {"--connect-timeout"},
    {"--max-filesize"},
    {"--limit-rate"},
    {"--speed-limit"},
    {"--speed-time"},
    {"--expect100-timeout"},
    {"--junk-session-cookies"},
};

// Short forms of the honoured options.
constexpr std::pair<std::string_view, std::string_view> letters[] = {
    {"-0", "--http1.0"},    {"-4", "--ipv4"},
    {"-6", "--ipv6"},       {"-x", "--proxy"},
    {"-U", "--proxy-user"}, {"-p", "--proxytunnel"},
    {"-E", "--cert"},       {"-Y", "--speed-limit"},
    {"-y", "--speed-time"}, {"-j", "--junk-session-cookies"},
    {"-r", "--range"},
};

}  // namespace

const HonouredOption* honouredOption(std::string_view word) {
    static const std::unordered_map<std::string_view, const HonouredOption*> byWord = [] {
        std::unordered_map<std::string_view, const HonouredOption*> built;
        for (const HonouredOption& option : honoured) {
            built[option.name] = &option;
        }
        for (const auto& [letter, name] : letters) {
            built[letter] = built.at(name);
        }
        return built;
    }();
    if (word.starts_with("--no-")) {
        const std::string positive = "--" + std::string(word.substr(5));
        if (const auto found = byWord.find(positive); found != byWord.end()) {
            return found->second;
        }
    }
    const auto found = byWord.find(word);
    return found == byWord.end() ? nullptr : found->second;
}

}  // namespace sablewick
