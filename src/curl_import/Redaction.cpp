// Redaction.cpp: secrets found by the names that carry them, masked in the draft and
// in the words of the command.
#include "curl_import/Redaction.h"

#include "curl_import/CommandSplit.h"
#include "curl_import/CurlExport.h"
#include "curl_import/OptionTable.h"
#include "curl_import/ShellWords.h"
#include "model/Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The lower-case words of a name: "X-Api-Key" and "xApiKey" give x, api, key.
std::vector<std::string> nameWords(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!isAlphanumeric(c)) {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
            continue;
        }
        const bool upperAfterLower =
            c >= 'A' && c <= 'Z' && i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z';
        if (upperAfterLower && !word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        word.push_back(lower(c));
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool isSecretWord(std::string_view word, bool inQuery) {
    static constexpr std::array<std::string_view, 11> words{
        "token",    "key",    "apikey", "secret",    "session",   "sessionid",
        "password", "passwd", "pwd",    "signature", "credential"};
    static constexpr std::array<std::string_view, 8> queryWords{
        "sig", "pass", "auth", "sid", "jwt", "credentials", "code", "tok"};
    static constexpr std::array<std::string_view, 6> endings{"token",  "secret",    "password",
                                                             "apikey", "sessionid", "sessid"};
    if (contains(words, word) || (inQuery && contains(queryWords, word))) {
        return true;
    }
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view ending) { return word.ends_with(ending); });
}

bool hasSecretWord(std::string_view name, bool inQuery) {
    const std::vector<std::string> words = nameWords(name);
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return isSecretWord(word, inQuery); });
}

// Collects the values that were masked, so that other echoes can mask them too.
using Secrets = std::vector<std::string>;

std::string masked(std::string_view value, Secrets& secrets) {
    if (value.empty()) {
        return std::string();
    }
    secrets.emplace_back(value);
    return std::string(redactionMask);
}

std::string maskedCookies(std::string_view cookies, Secrets& secrets) {
    std::string out;
    for (std::size_t pos = 0; pos <= cookies.size();) {
        std::size_t end = cookies.find(';', pos);
        if (end == std::string_view::npos) {
            end = cookies.size();
        }
        const std::string_view pair = cookies.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            out += text::trimWhitespace(pair).empty() ? std::string(pair) : masked(pair, secrets);
        } else {
            out +=
                std::string(pair.substr(0, equals + 1)) + masked(pair.substr(equals + 1), secrets);
        }
        if (end == cookies.size()) {
            break;
        }
        out += ';';
        pos = end + 1;
    }
    return out;
}

std::string maskedHeaderValue(std::string_view name, std::string_view value, Secrets& secrets) {
    if (value.empty()) {
        return std::string();
    }
    if (sameFieldName(name, "Cookie")) {
        return maskedCookies(value, secrets);
    }
    if (sameFieldName(name, "Authorization") || sameFieldName(name, "Proxy-Authorization")) {
        // The scheme says how to authenticate, not with what.
        const std::size_t space = value.find(' ');
        if (space != std::string_view::npos && space > 0) {
            return std::string(value.substr(0, space + 1)) +
                   masked(value.substr(space + 1), secrets);
        }
        return masked(value, secrets);
    }
    return isSecretHeaderName(name) ? masked(value, secrets) : std::string(value);
}

// A "-H" line: "Name: value" (the value keeps the spaces written before it).
std::string maskedHeaderLine(std::string_view line, Secrets& secrets) {
    const std::size_t colon = line.find(':');
    if (line.starts_with('@') || colon == std::string_view::npos) {
        return std::string(line);
    }
    const std::string_view name = text::trimWhitespace(line.substr(0, colon));
    std::size_t valueStart = colon + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
        ++valueStart;
    }
    const std::string_view value = line.substr(valueStart);
    const std::string_view trimmed = text::trimWhitespace(value);
    const std::string maskedValue = maskedHeaderValue(name, trimmed, secrets);
    if (maskedValue == trimmed) {
        return std::string(line);
    }
    return std::string(line.substr(0, valueStart)) + maskedValue +
           std::string(value.substr(trimmed.size()));
}

// "user:password" keeps the user; with no password ("sk_live_...:" or no colon) the
// user is what authenticates, an API key as often as not, and is masked whole.
std::string maskedUserAndPassword(std::string_view user, Secrets& secrets) {
    const std::size_t colon = user.find(':');
    if (colon == std::string_view::npos || colon + 1 == user.size()) {
        return masked(user, secrets);
    }
    return std::string(user.substr(0, colon + 1)) + masked(user.substr(colon + 1), secrets);
}

// A client certificate's "file:password" ("-E cert.pem:secret"): the password after
// the first colon that no backslash escapes, past a Windows drive letter ("C:\...").
std::string maskedCertificate(std::string_view value, Secrets& secrets) {
    std::size_t from = 0;
    if (value.size() >= 3 && isAlphanumeric(value[0]) && value[1] == ':' &&
        (value[2] == '\\' || value[2] == '/')) {
        from = 2;
    }
    for (std::size_t i = from; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == ':') {
            return std::string(value.substr(0, i + 1)) + masked(value.substr(i + 1), secrets);
        }
    }
    return std::string(value);
}

// name=value pairs joined by "&": the values of secret names masked.
std::string maskedPairs(std::string_view pairs, Secrets& secrets) {
    std::string out;
    for (std::size_t pos = 0;;) {
        std::size_t end = pairs.find('&', pos);
        if (end == std::string_view::npos) {
            end = pairs.size();
        }
        const std::string_view pair = pairs.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        bool secret = false;
        if (equals != std::string_view::npos) {
            std::string name(pair.substr(0, equals));
            std::replace(name.begin(), name.end(), '+', ' ');
            secret = isSecretParameterName(text::percentDecode(name).value_or(name));
        }
        out += secret ? std::string(pair.substr(0, equals + 1)) +
                            masked(pair.substr(equals + 1), secrets)
                      : std::string(pair);
        if (end == pairs.size()) {
            return out;
        }
        out += '&';
        pos = end + 1;
    }
}

std::string maskedURL(std::string_view url, Secrets& secrets) {
    const std::size_t schemeEnd = url.find("://");
    const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string_view::npos) {
        authorityEnd = url.size();
    }
    std::string out;
    const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        // The user information is masked whole: a token is as often the user as the
        // password ("https://TOKEN@host").
        const std::string_view userInfo = authority.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        if (colon != std::string_view::npos) {
            secrets.emplace_back(userInfo.substr(0, colon));
            secrets.emplace_back(userInfo.substr(colon + 1));
        }
        out = std::string(url.substr(0, authorityStart)) + masked(userInfo, secrets) +
              std::string(authority.substr(at));
    } else {
        out = std::string(url.substr(0, authorityEnd));
    }
    const std::string_view rest = url.substr(authorityEnd);
    const std::size_t hash = rest.find('#');
    const std::string_view beforeFragment = rest.substr(0, hash);
    const std::size_t question = beforeFragment.find('?');
    if (question == std::string_view::npos) {
        out += beforeFragment;
    } else {
        out += std::string(beforeFragment.substr(0, question + 1)) +
               maskedPairs(beforeFragment.substr(question + 1), secrets);
    }
    if (hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        out += '#';
        out += fragment.find('=') != std::string_view::npos ? maskedPairs(fragment, secrets)
                                                            : std::string(fragment);
    }
    return out;
}

// --- The words of a command -----------------------------------------------------------

// What an option's value holds, as far as secrets go.
enum class ValueKind { none, header, user, cookie, whole, url, certificate };

ValueKind valueKindOf(std::string_view word, const OptionInfo& info) {
    static constexpr std::array<std::string_view, 4> wholeSecrets{
        "--pass", "--proxy-pass", "--tlspassword", "--proxy-tlspassword"};
    if (word == "--proxy-header") {
        return ValueKind::header;
    }
    if (word == "-U" || word == "--proxy-user") {
        return ValueKind::user;
    }
    if (contains(wholeSecrets, word)) {
        return ValueKind::whole;
    }
    if (word == "-x" || word == "--proxy" || word == "--preproxy") {
        return ValueKind::url;
    }
    if (word == "-E" || word == "--cert" || word == "--proxy-cert") {
        return ValueKind::certificate;
    }
    switch (info.kind) {
        case OptionKind::header:
            return ValueKind::header;
        case OptionKind::user:
            return ValueKind::user;
        case OptionKind::cookie:
            return ValueKind::cookie;
        case OptionKind::oauth2Bearer:
            return ValueKind::whole;
        case OptionKind::url:
            return ValueKind::url;
        default:
            return ValueKind::none;
    }
}

std::string maskedValue(std::string_view value, ValueKind kind, Secrets& secrets) {
    switch (kind) {
        case ValueKind::none:
            return std::string(value);
        case ValueKind::header:
            return maskedHeaderLine(value, secrets);
        case ValueKind::user:
            return maskedUserAndPassword(value, secrets);
        case ValueKind::cookie:
            // Without "=", -b names a cookie file.
            return value.find('=') == std::string_view::npos ? std::string(value)
                                                             : maskedCookies(value, secrets);
        case ValueKind::whole:
            return masked(value, secrets);
        case ValueKind::url:
            return maskedURL(value, secrets);
        case ValueKind::certificate:
            return maskedCertificate(value, secrets);
    }
    return std::string(value);
}

// What the masking of one paste found: each word it changed (as split, and
// masked), and each value it masked.
struct Masking {
    std::vector<std::pair<std::string, std::string>> words;
    Secrets secrets;
};

// `words` written back for `shell`, or nothing when a word can't be written for it.
std::optional<std::string> joined(const std::vector<std::string>& words, ShellForm shell) {
    std::string out;
    for (const std::string& word : words) {
        auto quoted = quotedWord(word, shell, "");
        if (!quoted) {
            return std::nullopt;
        }
        out += (out.empty() ? "" : " ") + *quoted;
    }
    return out;
}

std::string redactedCommand(std::string_view command, Masking& masking) {
    auto split = splitPastedCommand(command);
    if (!split || split->words.empty()) {
        return std::string(command);
    }
    std::vector<std::string>& words = split->words;
    bool changed = false;
    const auto mask = [&](std::string& word, std::string newWord) {
        if (newWord != word) {
            masking.words.emplace_back(word, newWord);
            word = std::move(newWord);
            changed = true;
        }
    };
    std::optional<ValueKind> pending;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string& word = words[i];
        if (pending) {
            mask(word, maskedValue(word, *std::exchange(pending, std::nullopt), masking.secrets));
            continue;
        }
        if (word.starts_with("--")) {
            const OptionInfo* info = findOption(word);
            if (info != nullptr && info->takesValue) {
                pending = valueKindOf(word, *info);
                continue;
            }
            // "--user=name:secret": curl knows no such word, but the value is as
            // secret as the option's would be.
            const std::size_t equals = word.find('=');
            const std::string_view name = std::string_view(word).substr(0, equals);
            if (const OptionInfo* named = equals == std::string::npos ? nullptr : findOption(name);
                info == nullptr && named != nullptr && named->takesValue) {
                mask(word, std::string(name) + "=" +
                               maskedValue(std::string_view(word).substr(equals + 1),
                                           valueKindOf(name, *named), masking.secrets));
            }
            continue;
        }
        if (word.size() < 2 || word[0] != '-') {
            mask(word, maskedURL(word, masking.secrets));
            continue;
        }
        // A group of short options: the first that takes a value takes the rest of
        // the word, or the next word.
        for (std::size_t j = 1; j < word.size(); ++j) {
            const std::string option{'-', word[j]};
            const OptionInfo* info = findOption(option);
            if (info == nullptr) {
                break;
            }
            if (info->takesValue) {
                const ValueKind kind = valueKindOf(option, *info);
                if (j + 1 == word.size()) {
                    pending = kind;
                } else {
                    mask(word,
                         word.substr(0, j + 1) + maskedValue(std::string_view(word).substr(j + 1),
                                                             kind, masking.secrets));
                }
                break;
            }
        }
    }
    if (!changed) {
        return std::string(command);
    }
    const ShellForm shell = split->shell == ShellForm::cmdLegacy ? ShellForm::cmd : split->shell;
    // A form is used only when it reads back as these very words: the quoting of cmd
    // and PowerShell has corners (control characters, a caret before a quote) where the
    // import would read another command.
    const auto readsBack = [&](const std::optional<std::string>& text) {
        if (!text) {
            return false;
        }
        auto again = splitPastedCommand(*text);
        return again && again->words == words;
    };
    if (auto text = joined(words, shell); readsBack(text)) {
        return *text;
    }
    if (auto text = joined(words, ShellForm::bash); readsBack(text)) {
        return *text;
    }
    // Bytes no argument holds (a NUL from $'\x00'): shown as U+FFFD.
    for (std::string& word : words) {
        std::replace(word.begin(), word.end(), '\0', '\x7F');
        word = text::repairUTF8(word);
    }
    return joined(words, ShellForm::bash).value_or(std::string(redactionMask));
}

std::string redactedPaste(std::string_view text, Masking& masking) {
    std::string out;
    std::size_t copied = 0;
    for (const std::string_view command : splitPaste(text)) {
        const auto begin = static_cast<std::size_t>(command.data() - text.data());
        out.append(text, copied, begin - copied);
        // The blanks around a command are the paste's, not its words'.
        const std::string_view words = text::trimWhitespaceAndNewlines(command);
        const auto lead = static_cast<std::size_t>(words.data() - command.data());
        out.append(command.substr(0, lead));
        out += redactedCommand(words, masking);
        out.append(command.substr(lead + words.size()));
        copied = begin + command.size();
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

bool isSecretHeaderName(std::string_view name) {
    return sameFieldName(name, "Cookie") ||
           text::lowercased(name).find("auth") != std::string::npos || hasSecretWord(name, false);
}

bool isSecretParameterName(std::string_view name) {
    return hasSecretWord(name, true);
}

std::string redactedURL(std::string_view url) {
    Secrets secrets;
    return maskedURL(url, secrets);
}

RequestDraft redactedDraft(RequestDraft draft) {
    Secrets secrets;
    const std::string url = maskedURL(draft.url, secrets);
    if (url != draft.url) {
        draft.url = url;
        syncParamsFromURL(draft);
    }
    for (KeyValue& row : draft.headers) {
        row.value = maskedHeaderValue(row.key, row.value, secrets);
    }
    if (draft.credentials) {
        if (draft.credentials->password.empty()) {
            draft.credentials->user = masked(draft.credentials->user, secrets);
        }
        draft.credentials->password = masked(draft.credentials->password, secrets);
    }
    for (TransferOption& option : draft.transferOptions) {
        const std::string_view name = option.option;
        if (name == "--proxy-user") {
            option.value = maskedUserAndPassword(option.value, secrets);
        } else if (name == "--proxy-header") {
            option.value = maskedHeaderLine(option.value, secrets);
        } else if (name == "--pass" || name == "--proxy-pass") {
            option.value = masked(option.value, secrets);
        } else if (name == "--proxy" || name == "--preproxy" || name.starts_with("--socks") ||
                   name == "--proxy1.0") {
            option.value = maskedURL(option.value, secrets);
        }
    }
    for (FormField& field : draft.formFields) {
        if (!field.isFile && isSecretParameterName(field.name)) {
            field.value = masked(field.value, secrets);
        }
    }
    return draft;
}

std::string redactedCommandText(std::string_view text) {
    Masking masking;
    return redactedPaste(text, masking);
}

std::vector<std::string> redactedWarnings(std::vector<std::string> warnings,
                                          std::string_view commandText) {
    Masking masking;
    static_cast<void>(redactedPaste(commandText, masking));
    // Whole words first, the longest first, so that a value inside a longer word
    // doesn't break that word's match.
    std::sort(masking.words.begin(), masking.words.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::sort(masking.secrets.begin(), masking.secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (std::string& warning : warnings) {
        for (const auto& [word, maskedWord] : masking.words) {
            replaceAll(warning, word, maskedWord);
        }
        // A value shorter than four bytes would mask words of the warning itself.
        for (const std::string& secret : masking.secrets) {
            if (secret.size() >= 4 && secret != redactionMask) {
                replaceAll(warning, secret, redactionMask);
            }
        }
    }
    return warnings;
}

ParsedCurl redacted(ParsedCurl parsed, std::string_view commandText) {
    parsed.draft = redactedDraft(std::move(parsed.draft));
    parsed.command = redactedCommandText(parsed.command);
    parsed.warnings = redactedWarnings(std::move(parsed.warnings), commandText);
    return parsed;
}

}  // namespace sablewick
