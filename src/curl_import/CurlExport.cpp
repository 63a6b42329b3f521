// CurlExport.cpp: the draft's parts in the order the importer reads them back.
#include "curl_import/CurlExport.h"

#include "model/Text.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace sablewick {
namespace {

bool isPlainShellWord(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    for (const char c : word) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string shellQuoted(std::string_view word) {
    if (isPlainShellWord(word)) {
        return std::string(word);
    }
    std::string out = "'";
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

std::string formArgument(const FormField& field) {
    std::string argument = field.name + "=";
    if (field.isFile) {
        argument += "@" + formQuoted(field.value);
    } else {
        argument += formQuoted(field.value);
    }
    if (field.contentType) {
        argument += ";type=" + formQuoted(*field.contentType);
    }
    if (field.isFile && field.fileName) {
        argument += ";filename=" + formQuoted(*field.fileName);
    }
    return argument;
}

std::string secondsText(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return error == std::errc() ? std::string(buffer, end) : std::string("60");
}

}  // namespace

std::string curlCommandFor(const RequestDraft& draft) {
    std::vector<std::string> options;
    const bool hasBody = draft.bodyMode != BodyMode::noBody;
    const std::string method = draft.method.empty() ? std::string("GET") : draft.method;
    if (method == "HEAD" && !hasBody) {
        options.push_back("-I");
    } else if (!(method == "GET" && !hasBody) && !(method == "POST" && hasBody)) {
        options.push_back("-X " + shellQuoted(method));
    }
    for (const KeyValue& row : draft.headers) {
        if (row.enabled) {
            options.push_back("-H " + shellQuoted(row.value.empty() ? row.key + ";"
                                                                    : row.key + ": " + row.value));
        }
    }
    if (draft.credentials) {
        options.push_back(draft.credentials->scheme == AuthScheme::any
                              ? std::string("--anyauth")
                              : "--" + std::string(rawValue(draft.credentials->scheme)));
        options.push_back("-u " +
                          shellQuoted(draft.credentials->user + ":" + draft.credentials->password));
    }
    if (draft.bodyMode == BodyMode::raw) {
        options.push_back("--data-raw " + shellQuoted(draft.rawBody));
    } else if (draft.bodyMode == BodyMode::multipart) {
        for (const FormField& field : draft.formFields) {
            if (field.enabled) {
                options.push_back("-F " + shellQuoted(formArgument(field)));
            }
        }
    }
    if (draft.allowInsecure) {
        options.push_back("-k");
    }
    if (std::isfinite(draft.timeout) && draft.timeout != 60.0) {
        options.push_back("-m " + secondsText(draft.timeout));
    }
    std::string command = "curl " + shellQuoted(draft.url);
    for (const std::string& option : options) {
        command += " \\\n  " + option;
    }
    return command;
}

}  // namespace sablewick
