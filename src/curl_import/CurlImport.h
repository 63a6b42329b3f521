// CurlImport.h: the cURL importer's entry point and its result.
#pragma once

#include "curl_import/CurlParseError.h"
#include "curl_import/ShellForm.h"
#include "model/RequestDraft.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sablewick {

/// A local file that one of a command's options names for reading.
struct NamedLocalFile {
    std::string option;  ///< as written: "-F", "-d", "--data-urlencode", "-T", "-H", "-b"...
    std::string path;    ///< as the command wrote it ("~/.ssh/id_rsa")
    friend bool operator==(const NamedLocalFile&, const NamedLocalFile&) = default;
};

/// The importer's result: the request, one warning per ignored part, in order, and
/// the shell the command was copied for.
struct ParsedCurl {
    RequestDraft draft;
    std::vector<std::string> warnings;
    /// The text of the command the request came from, when a paste held several
    /// commands (`parseCurlCommands`); empty for a paste of one.
    std::string command;
    /// The shell the command was copied for.
    ShellForm shell = ShellForm::bash;
    /// The local files the request's options name, in command order, whether or not
    /// they were read: with `ImportOptions::allowFiles` the import reads them (a form
    /// field's file is read when the request is sent); without it none is read.
    /// Standard input ("-d @-") is not a file here.
    std::vector<NamedLocalFile> files;
};

/// What an import may do beyond reading the words as written.
struct ImportOptions {
    /// Put the value of each "$NAME" and "${NAME}" the shell would have expanded in
    /// its place (as text: the words stay as they were split); an unset one stays as
    /// written, with a warning.
    bool expandEnvironment = false;
    /// The environment `expandEnvironment` reads; when empty, the process's own.
    std::function<std::optional<std::string>(std::string_view)> environment;
    /// Read the files that options name ("-d @file", "-T file", "-H @file", "-b file"
    /// and the others of `CommandFiles.h`) as curl would, from the working directory.
    /// A file that can't be read fails the import (`unreadableFile`). Without it,
    /// each such option is taken as written, with a warning; a form field that
    /// sends a file ("-F name=@path", "-F name=<path") is left out (disabled), with a
    /// warning naming the file.
    bool allowFiles = false;
    /// The most requests the globs of one command (or a "--url @file") may make; past
    /// it the import is refused, naming the count and this limit.
    std::size_t maximumRequests = 100;
    /// Keep a JSON body byte for byte as the command gives it, for sending. Without it
    /// the body is re-indented for showing.
    bool bodyAsWritten = false;
    /// Standard input, for "-T -" and "-d @-" (and "--data-binary @-", "--json @-")
    /// with `allowFiles`, when the command did not come from it: its bytes, or none
    /// when it can't be read. Unset: standard input is never read, and those options
    /// are taken as written, with a warning.
    std::function<std::optional<std::string>()> standardInput;
};

/// The largest `ImportOptions::maximumRequests` the command line takes.
inline constexpr std::size_t maximumAllowedRequests = 10000;

/// Imports a pasted cURL command: splits it into words as the shell it was copied
/// for does (`splitPastedCommand`), checks that the
/// first word is "curl" or "curl.exe" (any letter case), walks the options, completes
/// the URL ("http://" in front when it has no "://"), decides the body and the
/// method, and fills `params` from the URL's query. Unsupported parts give warnings.
/// Fails with `notCurl` (no words, or another first word), `unterminatedQuote`, or
/// `missingURL` (no URL, or a blank one). Ill-formed UTF-8 is read with each bad
/// sequence as U+FFFD. Pure apart from random row ids. A paste of several requests
/// (`parseCurlCommands`) gives the first, with a warning that names how many more
/// there were. A "$NAME" or "${NAME}" left in a word (`VariableReference`) is sent
/// as written with a warning naming it, once per name and request, unless
/// `options.expandEnvironment` replaces it.
std::expected<ParsedCurl, CurlParseError> parseCurlCommand(std::string_view text,
                                                           const ImportOptions& options = {});

/// Imports every request of a paste, each with its own warnings, in order: commands
/// separated (in a POSIX-shell copy) by ";" or "&&" outside quotes or by a line
/// break before the word curl (`splitCommands`), within a command the parts
/// separated by "--next" (or "-:"), which start afresh, and within a part one request
/// per expansion of a globbed URL or "-T" path (at most 100; "-g" turns globbing
/// off). Another program's command is skipped with a warning naming it, on the
/// request after it (or the last). Fails with the first error any of them has
/// (`refused` for what curl refuses, with curl's reason); then nothing is imported.
/// A paste without a curl command fails with `notCurl`.
std::expected<std::vector<ParsedCurl>, CurlParseError> parseCurlCommands(
    std::string_view text, const ImportOptions& options = {});

/// The local files every request of the paste `text` names for reading
/// (`ParsedCurl::files`), in order, found without reading any: what a host asks
/// about before importing with `ImportOptions::allowFiles`. Empty when the text
/// doesn't import.
std::vector<NamedLocalFile> localFilesNamed(std::string_view text);

/// Appends the header row of one "-H" argument: "Name: value" (both trimmed of spaces
/// and tabs), "Name;" for an empty value, or "Name:" with nothing after it for a
/// disabled row with no value, which removes the field (the client's own too). A line
/// with neither ":" nor a final ";" adds nothing.
void parseHeaderLine(std::string_view line, RequestDraft& draft);

}  // namespace sablewick
