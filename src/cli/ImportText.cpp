// ImportText.cpp: plain-text rendering of an imported request.
#include "cli/ImportText.h"

#include "model/Text.h"
#include "presentation/TerminalText.h"

#include <fmt/format.h>

#include <cmath>

namespace sablewick::cli {
namespace {

// Each line of `text` indented by two spaces; whole lines are appended at once
// because a body can be many megabytes.
void appendIndented(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + text.size() / 8 + 4);
    while (true) {
        const std::size_t lineEnd = text.find('\n');
        out += "  ";
        out.append(text.substr(0, lineEnd));
        out.push_back('\n');
        if (lineEnd == std::string_view::npos) {
            return;
        }
        text.remove_prefix(lineEnd + 1);
    }
}

void appendRows(std::string& out, const char* title, const std::vector<KeyValue>& rows,
                const char* separator) {
    if (rows.empty()) {
        return;
    }
    out += fmt::format("{}:\n", title);
    for (const KeyValue& row : rows) {
        out += fmt::format("  {}{}{}{}\n", row.key, separator, row.value,
                           row.enabled ? "" : "  (disabled)");
    }
}

}  // namespace

std::string importText(const ParsedCurl& parsed) {
    const RequestDraft& draft = parsed.draft;
    const RequestDraft defaults;
    std::string out = fmt::format("{} {}\n", draft.method, draft.url);
    appendRows(out, "Params", draft.params, " = ");
    appendRows(out, "Headers", draft.headers, ": ");
    switch (draft.bodyMode) {
        case BodyMode::noBody:
            break;
        case BodyMode::raw:
            if (!text::isValidUTF8(draft.rawBody)) {
                // A file's bytes, which a terminal must not be given as text.
                out += fmt::format("Body: {} bytes, not UTF-8 text\n", draft.rawBody.size());
                break;
            }
            out += draft.rawBody.empty() ? "Body: (empty)\n" : "Body:\n";
            if (!draft.rawBody.empty()) {
                appendIndented(out, draft.rawBody);
            }
            break;
        case BodyMode::multipart:
            out += "Form:\n";
            for (const FormField& field : draft.formFields) {
                out += fmt::format("  {} = {}{}{}\n", field.name, field.isFile ? "@" : "",
                                   field.value, field.enabled ? "" : "  (left out)");
            }
            break;
    }
    if (draft.followRedirects != defaults.followRedirects) {
        out += "Follow redirects: no\n";
    }
    if (draft.allowInsecure != defaults.allowInsecure) {
        out += "Allow insecure connections: yes\n";
    }
    // No limit is what a command without -m means, as in curl; a draft's default of
    // 60 s is written as no -m too.
    if (!(draft.timeout == HUGE_VAL || draft.timeout == defaults.timeout)) {
        out += fmt::format("Timeout: {} s\n", draft.timeout);
    }
    if (!draft.transferOptions.empty()) {
        out += "Connection:\n";
        for (const TransferOption& option : draft.transferOptions) {
            out += option.value.empty() && option.option != "--cookie"
                       ? fmt::format("  {}\n", option.option)
                       : fmt::format("  {} {}\n", option.option, option.value);
        }
    }
    if (draft.credentials) {
        // The password is the user's own, but a terminal is no place to echo it.
        static constexpr std::string_view schemes[] = {"Digest", "NTLM", "Negotiate",
                                                       "whichever scheme the server asks for"};
        out += fmt::format("Authentication: {} as \u201C{}\u201D (password not shown)\n",
                           schemes[static_cast<std::size_t>(draft.credentials->scheme)],
                           draft.credentials->user);
    }
    if (parsed.shell != ShellForm::bash) {
        out += fmt::format("Copied from: {}\n", displayName(parsed.shell));
    }
    if (!parsed.warnings.empty()) {
        out += "Warnings:\n";
        for (const std::string& warning : parsed.warnings) {
            out += fmt::format("  {}\n", warning);
        }
    }
    // Everything above quotes the command: shown as the card shows text.
    return printableText(out);
}

}  // namespace sablewick::cli
