// CurlExport.cpp: the draft's parts in the order the importer reads them back, each
// word quoted as its shell reads it.
#include "curl_import/CurlExport.h"

#include "curl_import/CurlImport.h"
#include "curl_import/Normalization.h"
#include "curl_import/OptionTable.h"
#include "curl_import/TransferOptionTable.h"
#include "model/Text.h"
#include "model/Unreachable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace sablewick {
namespace {

bool isASCIIAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}

// Whether `word` may stand unquoted: letters, digits and a few characters the shell
// never treats specially. PowerShell reads a word that starts with a digit as a
// number and "@" and "," as its own operators, and cmd takes "%" and "@" itself.
bool isPlainWord(std::string_view word, ShellForm shell) {
    if (word.empty()) {
        return false;
    }
    const std::string_view punctuation = shell == ShellForm::bash ? "_@%+=:,./-" : "_+=:./-";
    if (shell == ShellForm::powerShell && word[0] >= '0' && word[0] <= '9') {
        return false;
    }
    for (const char c : word) {
        if (!isASCIIAlphanumeric(c) && punctuation.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The characters that the clean-up of a pasted Windows command turns into plain
// punctuation (typographic quotes and dashes, the no-break space).
bool isCleanedUp(char32_t c) {
    return c == 0xA0 || c == 0x2013 || c == 0x2014 || c == 0x2018 || c == 0x2019 || c == 0x201C ||
           c == 0x201D;
}

// `c` in upper-case hexadecimal, at least `digits` long.
std::string hex(char32_t c, int digits) {
    char buffer[16];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(c), 16).ptr;
    std::string out(buffer, end);
    std::transform(out.begin(), out.end(), out.begin(), [](char d) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
    });
    if (out.size() < static_cast<std::size_t>(digits)) {
        out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
    }
    return out;
}

std::string codePointName(char32_t c) {
    return "U+" + hex(c, 4);
}

// Why `shell` can't carry `word`, or nothing when it can.
std::optional<std::string> problemWith(std::string_view word, ShellForm shell) {
    if (!text::isValidUTF8(word)) {
        return "it holds bytes that are not UTF-8 text";
    }
    if (word.find('\0') != std::string_view::npos) {
        return "it holds a NUL byte, which no command-line argument can carry";
    }
    if (shell == ShellForm::bash) {
        return std::nullopt;
    }
    const std::string_view shellName = displayName(shell);
    for (std::size_t pos = 0; pos < word.size();) {
        const char byte = word[pos];
        const char32_t c = text::decodeUTF8(word, pos);
        if (isCleanedUp(c)) {
            std::string shown;
            text::appendUTF8(shown, c);
            return "it holds " +
                   (c == 0xA0 ? std::string("a no-break space") : "\u201C" + shown + "\u201D") +
                   " (" + codePointName(c) + "), which an imported " + std::string(shellName) +
                   " command reads as plain punctuation; write it for bash instead";
        }
        if (shell == ShellForm::powerShell) {
            continue;
        }
        if (byte == '\r') {
            return std::string("it holds a carriage return, which cmd drops from a command line");
        }
        if (isControl(byte) && byte != '\n' && byte != '\t') {
            return "it holds the control character " + codePointName(c) + ", which cmd can't carry";
        }
        if (byte == '\\' && pos < word.size() && word[pos] == '\\') {
            std::size_t end = pos;
            while (end < word.size() && word[end] == '\\') {
                ++end;
            }
            if (end < word.size() && (word[end] == ' ' || word[end] == '\t' || word[end] == '\n')) {
                return std::string(
                    "it holds backslashes before a space, tab or line break, which cmd's "
                    "programs and Sablewick's import of a cmd command read differently");
            }
            pos = end;
        }
    }
    return std::nullopt;
}

// --- bash ---------------------------------------------------------------------------

// Whether single quotes keep `word` as it is: no control characters but line breaks
// and tabs, and nothing the clean-up of pasted text would rewrite inside the quotes.
bool singleQuotesKeep(std::string_view word) {
    for (const char c : word) {
        if (isControl(c) && c != '\n' && c != '\t') {
            return false;
        }
    }
    // A replacement depends only on the bytes from where it starts: the closing
    // quote is all that follows the word.
    const std::string quoted = std::string(word) + "'";
    for (std::size_t pos = 0; pos < word.size(); ++pos) {
        if (replacementAt(quoted, pos).length != 0) {
            return false;
        }
    }
    return true;
}

std::string bashQuoted(std::string_view word) {
    if (isPlainWord(word, ShellForm::bash)) {
        return std::string(word);
    }
    std::string out;
    // A tab in single quotes is pasted as a tab, which an interactive shell takes for
    // completion: $'\t' survives any paste.
    if (word.find('\t') == std::string_view::npos && singleQuotesKeep(word)) {
        out = "'";
        for (const char c : word) {
            if (c == '\'') {
                out += "'\\''";
            } else {
                out.push_back(c);
            }
        }
        out.push_back('\'');
        return out;
    }
    // $'…' holds no line break or other control character as written, so nothing in
    // it can read as a line continuation.
    out = "$'";
    for (std::size_t pos = 0; pos < word.size();) {
        const std::size_t start = pos;
        const char32_t c = text::decodeUTF8(word, pos);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x" + hex(c, 2);
                } else if (isCleanedUp(c)) {
                    out += "\\u" + hex(c, 4);
                } else {
                    out.append(word, start, pos - start);
                }
        }
    }
    out.push_back('\'');
    return out;
}

// --- cmd ----------------------------------------------------------------------------

// Appends the byte `c` (not a backslash or a double quote) as cmd hands it on: the
// characters cmd acts on behind a caret, and a line break as a caret and two line
// breaks (the second is the one the caret takes as it stands). After a "%" the next
// character takes a caret too, so that no %NAME% is expanded.
void appendForCmd(std::string& out, char c, bool& afterPercent) {
    const bool escapeNext = std::exchange(afterPercent, c == '%');
    if (c == '\n') {
        out += "^\n\n";
        return;
    }
    const bool plain = static_cast<unsigned char>(c) >= 0x80 || isASCIIAlphanumeric(c) ||
                       std::string_view(" \t-_.:/=+,;?~*'").find(c) != std::string_view::npos;
    if (!plain || escapeNext) {
        out.push_back('^');
    }
    out.push_back(c);
}

// ^"…^": cmd never sees a double quote it acts on, so every caret escapes; the
// program then reads one quoted word. Inside its quotes a lone backslash stands as
// written; a run before a quote is doubled (and one more escapes a quote in the
// value); a longer run before anything else goes between the quoted sections,
// where both curl.exe and Sablewick take backslashes as written.
std::string cmdQuoted(std::string_view word, bool forceQuotes) {
    if (!forceQuotes && isPlainWord(word, ShellForm::cmd)) {
        return std::string(word);
    }
    std::string out = "^\"";
    bool afterPercent = false;
    for (std::size_t pos = 0; pos < word.size();) {
        const char c = word[pos];
        if (c != '\\' && c != '"') {
            appendForCmd(out, c, afterPercent);
            ++pos;
            continue;
        }
        afterPercent = false;
        std::size_t end = pos;
        while (end < word.size() && word[end] == '\\') {
            ++end;
        }
        const std::size_t run = end - pos;
        if (end < word.size() && word[end] == '"') {
            out.append(2 * run + 1, '\\');
            out += "^\"";
            pos = end + 1;
        } else if (end == word.size()) {
            out.append(2 * run, '\\');
            pos = end;
        } else if (run == 1) {
            out.push_back('\\');
            pos = end;
        } else {
            // `problemWith` has refused a run before white space. The whole character
            // after the run goes with it: the text must stay UTF-8.
            out += "^\"";
            out.append(run, '\\');
            pos = end;
            text::decodeUTF8(word, pos);
            for (std::size_t i = end; i < pos; ++i) {
                appendForCmd(out, word[i], afterPercent);
            }
            out += "^\"";
        }
    }
    out += "^\"";
    return out;
}

// --- PowerShell ---------------------------------------------------------------------

std::string powerShellQuoted(std::string_view word) {
    if (isPlainWord(word, ShellForm::powerShell)) {
        return std::string(word);
    }
    const bool controls = std::any_of(
        word.begin(), word.end(), [](char c) { return isControl(c) && c != '\n' && c != '\t'; });
    std::string out;
    // Verbatim only when the clean-up of pasted text leaves the quotes' contents alone
    // (a caret or backtick before a line break would be read as a continuation):
    // otherwise "…", whose `n holds the line break.
    if (!controls && singleQuotesKeep(word)) {
        // Verbatim: every single quotation mark PowerShell knows is written twice.
        out = "'";
        for (std::size_t pos = 0; pos < word.size();) {
            const std::size_t start = pos;
            const char32_t c = text::decodeUTF8(word, pos);
            const std::string_view scalar = word.substr(start, pos - start);
            out += scalar;
            if (c == '\'' || c == 0x201A || c == 0x201B) {
                out += scalar;
            }
        }
        out.push_back('\'');
        return out;
    }
    out = "\"";
    for (std::size_t pos = 0; pos < word.size();) {
        const std::size_t start = pos;
        const char32_t c = text::decodeUTF8(word, pos);
        switch (c) {
            case '`':
            case '"':
            case '$':
            case 0x201E:
                out.push_back('`');
                out.append(word, start, pos - start);
                continue;
            case '\a':
                out += "`a";
                continue;
            case '\b':
                out += "`b";
                continue;
            case 0x1B:
                out += "`e";
                continue;
            case '\f':
                out += "`f";
                continue;
            case '\n':
                out += "`n";
                continue;
            case '\r':
                out += "`r";
                continue;
            case '\t':
                out += "`t";
                continue;
            case '\v':
                out += "`v";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += "`u{" + hex(c, 1) + "}";
        } else {
            out.append(word, start, pos - start);
        }
    }
    out.push_back('"');
    return out;
}

std::expected<std::string, CurlExportError> quoted(std::string_view word, ShellForm shell,
                                                   std::string_view part, bool forceQuotes) {
    if (std::optional<std::string> problem = problemWith(word, shell)) {
        return std::unexpected(
            CurlExportError{.shell = shell, .part = std::string(part), .reason = *problem});
    }
    switch (shell) {
        case ShellForm::bash:
            return bashQuoted(word);
        case ShellForm::cmd:
        case ShellForm::cmdLegacy:
            return cmdQuoted(word, forceQuotes);
        case ShellForm::powerShell:
            return powerShellQuoted(word);
    }
    unreachable();
}

// --- The command ----------------------------------------------------------------------

// A piece of an "-F" argument in double quotes, as the importer reads them back:
// \" and \\ stand for " and \.
std::string formQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A form row's value and settings, after its "name=".
std::string formPiece(const FormField& field) {
    std::string argument = field.isFile ? "@" + formQuoted(field.value) : formQuoted(field.value);
    // A type is read as written, parameters and quotes included, up to a setting of
    // another name: it is never quoted.
    if (field.contentType) {
        argument += ";type=" + *field.contentType;
    }
    if (field.fileName) {
        argument += ";filename=" + formQuoted(*field.fileName);
    }
    for (const std::string& line : field.partHeaders) {
        argument += ";headers=" + formQuoted(line);
    }
    if (field.encoder) {
        argument += ";encoder=" + formQuoted(*field.encoder);
    }
    return argument;
}

std::string secondsText(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return error == std::errc() ? std::string(buffer, end) : std::string("60");
}

// An option and its value (none for a flag), and how an error names the value.
struct Option {
    std::string flag;
    std::optional<std::string> value;
    std::string part;
};

std::vector<Option> optionsFor(const RequestDraft& draft) {
    std::vector<Option> options;
    const bool hasBody = draft.bodyMode != BodyMode::noBody;
    const std::string method = draft.method.empty() ? std::string("GET") : draft.method;
    if (method == "HEAD" && !hasBody) {
        options.push_back({"-I", std::nullopt, ""});
    } else if (!(method == "GET" && !hasBody) && !(method == "POST" && hasBody)) {
        options.push_back({"-X", method, "the method"});
    }
    for (const KeyValue& row : draft.headers) {
        if (row.enabled) {
            options.push_back({"-H", row.value.empty() ? row.key + ";" : row.key + ": " + row.value,
                               "header " + row.key});
        } else if (row.value.empty() && !text::trimWhitespace(row.key).empty()) {
            // A disabled row with no value removes the field: curl's "Name:".
            options.push_back({"-H", row.key + ":", "header " + row.key});
        }
    }
    if (draft.credentials) {
        options.push_back({draft.credentials->scheme == AuthScheme::any
                               ? std::string("--anyauth")
                               : "--" + std::string(rawValue(draft.credentials->scheme)),
                           std::nullopt, ""});
        options.push_back(
            {"-u", draft.credentials->user + ":" + draft.credentials->password, "the credentials"});
    }
    const auto upload =
        std::find_if(draft.transferOptions.begin(), draft.transferOptions.end(),
                     [](const TransferOption& o) { return o.option == "--upload-file"; });
    if (draft.bodyMode == BodyMode::raw && upload != draft.transferOptions.end()) {
        // An upload names its file again: sent as data it would be framed otherwise (a
        // form Content-Type, no Expect). A body changed since it was read no longer
        // imports back the same, and the check below refuses it.
        options.push_back({"-T", upload->value, "the upload file"});
    } else if (draft.bodyMode == BodyMode::raw) {
        options.push_back({"--data-raw", draft.rawBody, "the body"});
    } else if (draft.bodyMode == BodyMode::multipart) {
        // Files nested in one part are one "-F 'f=@a,b'", as they were read.
        const FormField* previous = nullptr;
        for (const FormField& field : draft.formFields) {
            if (!field.enabled) {
                continue;
            }
            if (previous != nullptr && nestsWithPrevious(*previous, field)) {
                *options.back().value += "," + formPiece(field).substr(1);
            } else {
                options.push_back(
                    {"-F", field.name + "=" + formPiece(field), "form field " + field.name});
            }
            previous = &field;
        }
    }
    if (draft.allowInsecure) {
        options.push_back({"-k", std::nullopt, ""});
    }
    // A draft's default limit of 60 s is written as no -m, as it always was: a
    // command without one has no total limit, and the stall limit ends a hung
    // transfer all the same.
    if (std::isfinite(draft.timeout) && draft.timeout != 60.0) {
        options.push_back({"-m", secondsText(draft.timeout), "the timeout"});
    }
    for (const TransferOption& option : draft.transferOptions) {
        if (option.option == "--upload-file") {
            continue;  // written as -T with the body above
        }
        const OptionInfo* info = findOption(option.option);
        if (info != nullptr && info->takesValue) {
            options.push_back({option.option, option.value, "option " + option.option});
        } else {
            options.push_back({option.option, std::nullopt, ""});
        }
    }
    return options;
}

std::string_view continuation(ShellForm shell) {
    switch (shell) {
        case ShellForm::bash:
            return " \\\n  ";
        case ShellForm::cmd:
        case ShellForm::cmdLegacy:
            return " ^\n  ";
        case ShellForm::powerShell:
            return " `\n  ";
    }
    unreachable();
}

// Whether `a` and `b` agree in all a written command carries: the method, the URL, the
// enabled header rows, the body (raw, or the enabled form rows with their types and file
// names), the credentials, certificate checking and the timeout.
bool carriesTheSameRequest(const RequestDraft& a, const RequestDraft& b) {
    const auto enabledHeaders = [](const RequestDraft& draft) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const KeyValue& row : draft.headers) {
            if (row.enabled) {
                rows.emplace_back(row.key, row.value);
            } else if (row.value.empty() && !text::trimWhitespace(row.key).empty()) {
                rows.emplace_back(row.key + ":", "");
            }
        }
        return rows;
    };
    const auto enabledFields = [](const RequestDraft& draft) {
        std::vector<std::tuple<std::string, std::string, bool, std::optional<std::string>,
                               std::optional<std::string>, std::vector<std::string>,
                               std::optional<std::string>, bool>>
            rows;
        if (draft.bodyMode == BodyMode::multipart) {
            const FormField* previous = nullptr;
            for (const FormField& field : draft.formFields) {
                if (field.enabled) {
                    rows.emplace_back(field.name, field.value, field.isFile, field.contentType,
                                      field.fileName, field.partHeaders, field.encoder,
                                      previous != nullptr && nestsWithPrevious(*previous, field));
                    previous = &field;
                }
            }
        }
        return rows;
    };
    const auto sameTimeout = [](double x, double y) {
        const auto unwritten = [](double t) { return !std::isfinite(t) || t == 60.0; };
        return x == y || (unwritten(x) && unwritten(y));
    };
    // Options that name a file read back only with --allow-files, which the check
    // doesn't give.
    const auto withoutFiles = [](const RequestDraft& draft) {
        std::vector<TransferOption> kept;
        std::copy_if(draft.transferOptions.begin(), draft.transferOptions.end(),
                     std::back_inserter(kept), [](const TransferOption& o) {
                         const HonouredOption* honoured = honouredOption(o.option);
                         return !(o.option == "--cookie" && !o.value.empty()) &&
                                !(honoured != nullptr && honoured->namesFile);
                     });
        return kept;
    };
    const auto credentialsOf = [](const RequestDraft& draft) {
        return draft.credentials
                   ? std::optional(std::tuple(draft.credentials->scheme, draft.credentials->user,
                                              draft.credentials->password))
                   : std::nullopt;
    };
    return a.method == b.method && a.url == b.url && enabledHeaders(a) == enabledHeaders(b) &&
           a.bodyMode == b.bodyMode && (a.bodyMode != BodyMode::raw || a.rawBody == b.rawBody) &&
           enabledFields(a) == enabledFields(b) && credentialsOf(a) == credentialsOf(b) &&
           a.allowInsecure == b.allowInsecure && sameTimeout(a.timeout, b.timeout) &&
           withoutFiles(a) == withoutFiles(b);
}

}  // namespace

std::string message(const CurlExportError& error) {
    std::string part = error.part;
    if (part.starts_with("the ")) {
        part[0] = 'T';
    } else if (!part.empty()) {
        part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    }
    return part + " can't be written for " + std::string(displayName(error.shell)) + ": " +
           error.reason + ".";
}

std::expected<std::string, CurlExportError> quotedWord(std::string_view word, ShellForm shell,
                                                       std::string_view part) {
    return quoted(word, shell, part, false);
}

std::vector<std::string> curlCommandNotes(const RequestDraft& draft, ShellForm shell) {
    std::vector<std::string> values{draft.url};
    for (Option& option : optionsFor(draft)) {
        if (option.value) {
            values.push_back(*std::move(option.value));
        }
    }
    std::vector<std::string> notes;
    if (shell == ShellForm::bash &&
        std::any_of(values.begin(), values.end(), [](const std::string& value) {
            return !problemWith(value, ShellForm::bash) && bashQuoted(value).starts_with("$'");
        })) {
        notes.emplace_back(
            "The command writes a value as $'\u2026', which bash, zsh and ksh read but "
            "sh (dash) doesn't: run it in bash.");
    }
    if ((shell == ShellForm::cmd || shell == ShellForm::cmdLegacy) &&
        std::any_of(values.begin(), values.end(), [](const std::string& value) {
            return value.find('!') != std::string::npos;
        })) {
        notes.emplace_back(
            "A value holds \u201C!\u201D, which cmd with delayed expansion on (cmd /V:ON) "
            "would expand: run the command where delayed expansion is off, as it is by "
            "default.");
    }
    return notes;
}

std::expected<std::string, CurlExportError> curlCommandFor(const RequestDraft& draft,
                                                           ShellForm shell) {
    // Linux hands a program no single argument over 128 KiB (MAX_ARG_STRLEN, its end
    // included): a longer value would make the whole command fail to start.
    constexpr std::size_t longestArgument = 128 * 1024 - 1;
    const auto overlong = [&](std::string_view value, std::string part) {
        return CurlExportError{
            .shell = shell,
            .part = std::move(part),
            .reason = "it is " + std::to_string(value.size()) +
                      " bytes long, and no single argument to a program may be over 128 KiB"};
    };
    if (draft.url.size() > longestArgument) {
        return std::unexpected(overlong(draft.url, "the URL"));
    }
    for (const Option& option : optionsFor(draft)) {
        if (option.value && option.value->size() > longestArgument) {
            return std::unexpected(overlong(*option.value, option.part));
        }
    }
    // The URL of a cmd command is always in ^"…^": that is how its form is told.
    // -H trims a value: spaces at its ends (from -e or -A) would be lost.
    for (const KeyValue& row : draft.headers) {
        if (row.enabled && row.key.starts_with('@')) {
            return std::unexpected(CurlExportError{
                .shell = shell,
                .part = "header " + row.key,
                .reason = "its name starts with \"@\", which -H reads as a file name"});
        }
        if (row.enabled && text::trimWhitespace(row.value).size() != row.value.size()) {
            return std::unexpected(CurlExportError{
                .shell = shell,
                .part = "header " + row.key,
                .reason = "its value starts or ends with white space, which -H trims"});
        }
    }
    const bool cmd = shell == ShellForm::cmd || shell == ShellForm::cmdLegacy;
    auto url = quoted(draft.url, shell, "the URL", cmd);
    if (!url) {
        return std::unexpected(url.error());
    }
    // A URL that starts with a dash would be read as an option, quoted or not.
    const bool quotedFirst = url->starts_with('"');
    if (draft.url.starts_with('-')) {
        url->insert(0, "--url ");
    }
    std::string command;
    if (shell == ShellForm::powerShell) {
        // A URL in double quotes comes after a line continuation, which tells the
        // PowerShell form before anything the quotes hold is read.
        command =
            quotedFirst ? "curl.exe" + std::string(continuation(shell)) + *url : "curl.exe " + *url;
    } else {
        command = "curl " + *url;
    }
    for (const Option& option : optionsFor(draft)) {
        command += continuation(shell);
        command += option.flag;
        if (option.value) {
            auto value = quoted(*option.value, shell, option.part, false);
            if (!value) {
                return std::unexpected(value.error());
            }
            command += ' ';
            command += *value;
        }
    }
    // The command is checked by importing it: a corner of a shell's quoting (or of the
    // clean-up of pasted text) that would make it mean another request is refused
    // rather than written.
    // Files allowed: a form field that sends a file is read only when the request is
    // sent, and the command names no file the import itself reads.
    const auto again = parseCurlCommand(command, ImportOptions{.allowFiles = true});
    if (!again || !carriesTheSameRequest(again->draft, draft)) {
        return std::unexpected(
            CurlExportError{.shell = shell,
                            .part = "the request",
                            .reason = "no command for it imports back to the same request"});
    }
    return command;
}

}  // namespace sablewick
