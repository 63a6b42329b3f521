// CurlParseError.h: why a cURL command could not be imported.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace sablewick {

/// Why a command could not be imported. Each case but `unreadableFile`,
/// `unknownOption` and `refused` has one fixed message; `unreadableFile` names the
/// file, the option and the reason, `unknownOption` the option, `refused` gives
/// curl's own reason for refusing the command.
struct CurlParseError {
    /// `unknownOption`: a word curl doesn't know as an option ("--frobnicate") stands
    /// where the word after it would become the URL, so curl would refuse the command.
    enum Case { notCurl, unterminatedQuote, missingURL, unreadableFile, unknownOption, refused };
    Case kind = notCurl;
    /// unreadableFile: the option that names the file ("-d"); unknownOption: the word
    std::string option;
    std::string path;  ///< unreadableFile: the path as the command wrote it
    /// unreadableFile: why, a sentence ("It doesn't exist."); refused: curl's reason
    std::string reason;

    CurlParseError(Case kind) : kind(kind) {}  // NOLINT: a case converts implicitly
    CurlParseError(std::string option, std::string path, std::string reason)
        : kind(unreadableFile),
          option(std::move(option)),
          path(std::move(path)),
          reason(std::move(reason)) {}
    /// The `unknownOption` error for `word`.
    static CurlParseError unknownOptionWord(std::string word) {
        CurlParseError error(unknownOption);
        error.option = std::move(word);
        return error;
    }
    /// A command curl itself refuses (nothing is sent): `reason` says why, as curl does.
    static CurlParseError refusal(std::string reason) {
        CurlParseError error(refused);
        error.reason = std::move(reason);
        return error;
    }
    friend bool operator==(const CurlParseError&, const CurlParseError&) = default;
    friend bool operator==(const CurlParseError& error, Case kind) { return error.kind == kind; }
};

/// The user-facing description of `error`.
std::string message(const CurlParseError& error);
/// The case name, as scripts see it ("notCurl", ...).
std::string_view caseName(CurlParseError::Case kind);
inline std::string_view caseName(const CurlParseError& error) {
    return caseName(error.kind);
}

}  // namespace sablewick
