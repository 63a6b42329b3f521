// OptionTable.cpp: the option words in three lists (handled, skipped with a value,
// skipped alone), looked up by word or, for short options, by letter.
#include "curl_import/OptionTable.h"

#include "model/Unreachable.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace sablewick {
namespace {

constexpr std::array<std::pair<std::string_view, OptionKind>, 36> handledOptions{{
    {"-X", OptionKind::request},
    {"--request", OptionKind::request},
    {"-H", OptionKind::header},
    {"--header", OptionKind::header},
    {"-d", OptionKind::data},
    {"--data", OptionKind::data},
    {"--data-ascii", OptionKind::data},
    {"--data-binary", OptionKind::data},
    {"--data-raw", OptionKind::data},
    {"--data-urlencode", OptionKind::data},
    {"--json", OptionKind::data},
    {"-F", OptionKind::form},
    {"--form", OptionKind::form},
    {"--form-string", OptionKind::form},
    {"-u", OptionKind::user},
    {"--user", OptionKind::user},
    {"--oauth2-bearer", OptionKind::oauth2Bearer},
    {"-A", OptionKind::userAgent},
    {"--user-agent", OptionKind::userAgent},
    {"-e", OptionKind::referer},
    {"--referer", OptionKind::referer},
    {"-b", OptionKind::cookie},
    {"--cookie", OptionKind::cookie},
    {"-I", OptionKind::head},
    {"--head", OptionKind::head},
    {"-G", OptionKind::get},
    {"--get", OptionKind::get},
    {"-L", OptionKind::location},
    {"--location", OptionKind::location},
    {"-k", OptionKind::insecure},
    {"--insecure", OptionKind::insecure},
    {"-m", OptionKind::maxTime},
    {"--max-time", OptionKind::maxTime},
    {"--url", OptionKind::url},
    {"-T", OptionKind::uploadFile},
    {"--upload-file", OptionKind::uploadFile},
}};

// Options about output, transfer and connection details that are skipped with
// their value.
constexpr std::array<std::string_view, 48> ignoredValueOptions{
    "-o",
    "--output",
    "-w",
    "--write-out",
    "--connect-timeout",
    "-x",
    "--proxy",
    "-c",
    "--cookie-jar",
    "--retry",
    "--retry-delay",
    "--retry-max-time",
    "--cacert",
    "--capath",
    "--cert",
    "-E",
    "--key",
    "--resolve",
    "-r",
    "--range",
    "-K",
    "--config",
    "--max-redirs",
    "--limit-rate",
    "-U",
    "--proxy-user",
    "--interface",
    "--dns-servers",
    "-D",
    "--dump-header",
    "--trace",
    "--trace-ascii",
    "-Y",
    "-y",
    "-z",
    "-C",
    "-P",
    "-Q",
    "-t",
    "--cert-type",
    "--key-type",
    "--ciphers",
    "--proxy-header",
    "--unix-socket",
    "--abstract-unix-socket",
    "--aws-sigv4",
    "--keepalive-time",
    "--expect100-timeout",
};

// Options without a value that are skipped.
constexpr std::array<std::string_view, 54> ignoredFlagOptions{
    "-s",
    "--silent",
    "-S",
    "--show-error",
    "-v",
    "--verbose",
    "-i",
    "--include",
    "--compressed",
    "-#",
    "--progress-bar",
    "-f",
    "--fail",
    "--fail-with-body",
    "-N",
    "--no-buffer",
    "--http1.1",
    "--http2",
    "--http2-prior-knowledge",
    "--http3",
    "--http1.0",
    "-0",
    "-n",
    "--netrc",
    "--no-keepalive",
    "-g",
    "--globoff",
    "--tr-encoding",
    "--path-as-is",
    "-j",
    "--junk-session-cookies",
    "-4",
    "-6",
    "--ipv4",
    "--ipv6",
    "--location-trusted",
    "-O",
    "--remote-name",
    "-J",
    "--remote-header-name",
    "--raw",
    "--no-progress-meter",
    "-q",
    "--anyauth",
    "--basic",
    "--digest",
    "--ntlm",
    "--negotiate",
    "--ssl",
    "--ssl-reqd",
    "--tlsv1.2",
    "--tlsv1.3",
    "--fail-early",
    "--create-dirs",
};

// Every option word the importer knows. Short options are also found by their
// letter, which keeps a long group of short flags cheap.
struct OptionTable {
    std::unordered_map<std::string_view, OptionKind> byWord;
    std::array<std::optional<OptionKind>, 128> byLetter;
};

const OptionTable& knownOptions() {
    static const OptionTable table = [] {
        OptionTable built;
        const auto add = [&](std::string_view word, OptionKind kind) {
            built.byWord.emplace(word, kind);
            if (word.size() == 2 && static_cast<unsigned char>(word[1]) < 128) {
                built.byLetter[static_cast<unsigned char>(word[1])] = kind;
            }
        };
        for (const auto& [word, kind] : handledOptions) {
            add(word, kind);
        }
        for (std::string_view word : ignoredValueOptions) {
            add(word, OptionKind::skippedWithValue);
        }
        for (std::string_view word : ignoredFlagOptions) {
            add(word, OptionKind::skipped);
        }
        return built;
    }();
    return table;
}

}  // namespace

std::optional<OptionKind> findOption(std::string_view word) {
    const OptionTable& table = knownOptions();
    if (word.size() == 2 && word[0] == '-' && static_cast<unsigned char>(word[1]) < 128) {
        return table.byLetter[static_cast<unsigned char>(word[1])];
    }
    if (const auto found = table.byWord.find(word); found != table.byWord.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool takesValue(OptionKind kind) {
    switch (kind) {
        case OptionKind::request:
        case OptionKind::header:
        case OptionKind::data:
        case OptionKind::form:
        case OptionKind::user:
        case OptionKind::oauth2Bearer:
        case OptionKind::userAgent:
        case OptionKind::referer:
        case OptionKind::cookie:
        case OptionKind::maxTime:
        case OptionKind::url:
        case OptionKind::uploadFile:
        case OptionKind::skippedWithValue:
            return true;
        case OptionKind::head:
        case OptionKind::get:
        case OptionKind::location:
        case OptionKind::insecure:
        case OptionKind::skipped:
            return false;
    }
    unreachable();
}

bool isValueShortLetter(char letter) {
    const char word[] = {'-', letter};
    const std::optional<OptionKind> kind = findOption(std::string_view(word, 2));
    return kind && takesValue(*kind);
}

}  // namespace sablewick
