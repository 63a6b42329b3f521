// OptionTable.cpp: the option words: curl's own list with each option's arity,
// overlaid with what the importer does with each, and looked up by word or, for
// short options, by letter.
#include "curl_import/OptionTable.h"

#include "curl_import/TransferOptionTable.h"

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace sablewick {
namespace {

/// One row of curl's option list.
struct CurlOption {
    std::string_view name;  ///< without its dashes
    char letter;            ///< 0 for none
    bool takesValue;
    bool negatable;  ///< curl also takes "--no-" and the name
};

constexpr CurlOption curlOptions[] = {
#include "curl_import/CurlOptionList.inc"
};

constexpr std::array<std::pair<std::string_view, OptionKind>, 44> handledOptions{{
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
    {"--url-query", OptionKind::urlQuery},
    {"--next", OptionKind::next},
    {"--compressed", OptionKind::compressed},
    {"--basic", OptionKind::authScheme},
    {"--digest", OptionKind::authScheme},
    {"--ntlm", OptionKind::authScheme},
    {"--negotiate", OptionKind::authScheme},
    {"--anyauth", OptionKind::authScheme},
}};

// Options about output, transfer and connection details that are passed over,
// with their value, without a word: they do not change the request.
constexpr std::array<std::string_view, 46> ignoredValueOptions{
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

// Options without a value that are passed over without a word.
constexpr std::array<std::string_view, 53> ignoredFlagOptions{
    "-s",
    "--silent",
    "-S",
    "--show-error",
    "-v",
    "--verbose",
    "-i",
    "--include",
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

// What happens instead when an option that would change where or how the request
// goes is passed over.
struct Instead {
    std::string_view words[8];
    std::string_view sentence;
};

// The options about how or where the request goes that the transport honours are
// in TransferOptionTable.cpp; these are the ones it can't.
const Instead lostOptions[] = {
    {{"--http3", "--http3-only"}, "HTTP/3 isn't available: the request goes over HTTP/1.1 or 2."},
    {{"--ip-tos", "--vlan-priority"}, "the system's defaults are used."},
    {{"--doh-url", "--dns-servers", "--dns-interface", "--dns-ipv4-addr", "--dns-ipv6-addr"},
     "host names are resolved by the system's resolver."},
    {{"--ca-native"},
     "the server's certificate is checked against the system's trusted "
     "certificates."},
    {{"--proto-default"}, "a URL without a scheme is sent over http."},
    {{"-o", "--output", "-O", "--remote-name", "--remote-name-all", "--output-dir", "-J",
      "--remote-header-name"},
     "the response is shown, not saved to a file; use Sablewick's --output FILE to save the "
     "body."},
    {{"--retry", "--retry-delay", "--retry-max-time", "--retry-all-errors", "--retry-connrefused"},
     "the request is sent once, without retries."},
    {{"-C", "--continue-at"}, "the whole response is asked for."},
    {{"-z", "--time-cond"}, "the request is sent without a time condition."},
    {{"-K", "--config"}, "options in that file are not read."},
    {{"-n", "--netrc", "--netrc-file", "--netrc-optional"},
     "credentials in a netrc file are not used."},
};

// Every option word, found by word or, for a short option, by letter (which keeps
// a long group of short flags cheap).
struct OptionTable {
    std::unordered_map<std::string_view, OptionInfo> byWord;
    std::array<const OptionInfo*, 128> byLetter{};
    std::deque<std::string> spellings;  // the words made from curl's list; never moved

    std::string_view own(std::string word) { return spellings.emplace_back(std::move(word)); }
};

// The long spelling of a short option word ("-Y" gives "--speed-limit"), so that
// every rule is written once for an option, whichever spelling a list names; any
// other word as it is.
std::string_view longSpelling(std::string_view word) {
    if (word.size() == 2 && word[0] == '-') {
        for (const CurlOption& option : curlOptions) {
            if (option.letter == word[1]) {
                return option.name;
            }
        }
    }
    return word;
}

const OptionTable& knownOptions() {
    static const OptionTable table = [] {
        OptionTable built;
        // A list's word, in its long spelling when it has one.
        const auto entry = [&built](std::string_view word) -> OptionInfo& {
            const std::string_view name = longSpelling(word);
            if (name.data() == word.data()) {
                return built.byWord[word];
            }
            const std::string longWord = "--" + std::string(name);
            if (const auto found = built.byWord.find(longWord); found != built.byWord.end()) {
                return found->second;
            }
            return built.byWord[built.own(longWord)];
        };
        // Every word a curl option goes by, with the arity curl gives it; passed over
        // with a warning unless a later list says more.
        for (const CurlOption& option : curlOptions) {
            const OptionInfo passedOver{OptionKind::unsupported, option.takesValue};
            built.byWord[built.own("--" + std::string(option.name))] = passedOver;
            if (option.letter != 0) {
                built.byWord[built.own(std::string("-") + option.letter)] = passedOver;
            }
        }
        for (std::string_view word : ignoredValueOptions) {
            entry(word) = {OptionKind::skipped, true};
        }
        for (std::string_view word : ignoredFlagOptions) {
            entry(word) = {OptionKind::skipped, false};
        }
        for (const Instead& lost : lostOptions) {
            for (std::string_view word : lost.words) {
                if (word.empty()) {
                    break;
                }
                OptionInfo& info = entry(word);
                info.kind = OptionKind::lost;
                info.instead = lost.sentence;
            }
        }
        for (const auto& [word, kind] : handledOptions) {
            OptionInfo& info = entry(word);
            info.kind = kind;
            info.takesValue = !(kind == OptionKind::head || kind == OptionKind::get ||
                                kind == OptionKind::location || kind == OptionKind::insecure ||
                                kind == OptionKind::next || kind == OptionKind::authScheme ||
                                kind == OptionKind::compressed);
        }
        // "--no-" forms of yes/no options, unless that spelling is an option itself
        // ("--no-buffer"). Undoing what the importer would not do anyway is no loss.
        for (const CurlOption& option : curlOptions) {
            if (!option.negatable) {
                continue;
            }
            const std::string word = "--no-" + std::string(option.name);
            if (built.byWord.contains(word)) {
                continue;
            }
            OptionInfo info = built.byWord.at("--" + std::string(option.name));
            info.takesValue = false;
            info.negated = true;
            if (info.kind == OptionKind::lost) {
                info.kind = OptionKind::skipped;
            }
            built.byWord[built.own(word)] = info;
        }
        // One option, one rule: a short spelling does what its long one does.
        for (const CurlOption& option : curlOptions) {
            if (option.letter != 0) {
                const std::string shortWord{'-', option.letter};
                built.byWord.find(shortWord)->second =
                    built.byWord.at("--" + std::string(option.name));
            }
        }
        for (auto& [word, info] : built.byWord) {
            if (honouredOption(word) != nullptr) {
                info.kind = OptionKind::transfer;
            }
        }
        for (const auto& [word, info] : built.byWord) {
            if (word.size() == 2 && word[0] == '-' && static_cast<unsigned char>(word[1]) < 128) {
                built.byLetter[static_cast<unsigned char>(word[1])] = &info;
            }
        }
        return built;
    }();
    return table;
}

}  // namespace

const OptionInfo* findOption(std::string_view word) {
    const OptionTable& table = knownOptions();
    if (word.size() == 2 && word[0] == '-' && static_cast<unsigned char>(word[1]) < 128) {
        return table.byLetter[static_cast<unsigned char>(word[1])];
    }
    if (const auto found = table.byWord.find(word); found != table.byWord.end()) {
        return &found->second;
    }
    return nullptr;
}

bool isValueShortLetter(char letter) {
    const char word[] = {'-', letter};
    const OptionInfo* option = findOption(std::string_view(word, 2));
    return option != nullptr && option->takesValue;
}

}  // namespace sablewick
