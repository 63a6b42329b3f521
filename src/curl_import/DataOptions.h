// DataOptions.h: the importer's data and form options and the body they decide.
#pragma once

#include "model/RequestDraft.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// The data and form options of one command, collected while its words are walked.
struct CurlBodyState {
    /// The values of the data options in command order, each already encoded as its
    /// option requires.
    std::vector<std::string> dataParts;
    bool sawData = false;             ///< a data option was met, with or without a value
    bool jsonMode = false;            ///< "--json" was met
    std::vector<FormField> formRows;  ///< the rows of the form options, in command order
    /// The "--url-query" pieces, each already encoded, in command order.
    std::vector<std::string> queryParts;
    /// The content of the file "-T" uploads, when it was read.
    std::optional<std::string> upload;
};

/// Whether the data goes into the URL's query ("-G") instead of a body.
enum class GetMode { off, on };
/// Whether a JSON body is re-indented for showing, or kept byte for byte for sending.
enum class BodyLayout { reindentJSON, asWritten };
/// Whether a form argument's value is taken literally ("--form-string").
enum class FormLiteral { no, yes };

/// Where a data option's value comes from.
enum class ValueSource { asWritten, file };

/// Records one data option ("-d", "--data", "--data-ascii", "--data-binary",
/// "--data-raw", "--data-urlencode", "--json") or form option ("-F", "--form",
/// "--form-string") with its value, or without one when the option was the last
/// word. A value written for a "-d" style option or "--json" that starts with "@"
/// names a file: it adds the body-file warning to `warnings` and stays in the body
/// as written. A value read from a file goes as it is. Any other option word is
/// ignored.
void applyBodyOption(CurlBodyState& state, std::string_view option,
                     std::optional<std::string> value, std::vector<std::string>& warnings,
                     ValueSource source = ValueSource::asWritten);

/// Sets the body "-T" sends: the content of the file it names.
void applyUploadBody(CurlBodyState& state, std::string content);

/// What a warning about a file that was not read adds: how to have it read.
inline constexpr std::string_view allowFilesHint = " Run with --allow-files to read it.";

/// Records one "--url-query" value: the "--data-urlencode" forms, and "+" in front
/// for a piece that goes as it is.
void applyURLQuery(CurlBodyState& state, std::string_view argument);

/// What `finishBody` hands back to the interpreter.
struct FinishedBody {
    std::string urlText;             ///< the URL text, with the data appended in GET mode
    std::string_view defaultMethod;  ///< "GET" or "POST"
};

/// Decides the body after the last word. A file read for "-T" is the body as it is,
/// with no Content-Type of its own; data and form rows beside it are dropped with
/// a warning (except data that "-G" moves into the query). "--url-query" pieces, joined with "&",
/// are added to the URL's query (before a fragment). In GET mode, data values joined with "&" are
/// added there too and no body is sent; otherwise form rows give a multipart body (a
/// "multipart/..." Content-Type row stays, for the request builder to complete; data
/// next to a form is dropped with a warning), or data gives
/// a raw body with an inferred Content-Type (and Accept for "--json") unless one is declared; a raw
/// body whose declared type mentions "json" is re-indented when it is valid JSON, unless
/// re-indenting would make it more than 16 times larger (plus 64 KiB), as deeply
/// nested text would; with `BodyLayout::asWritten` the body stays as the command gives it.
/// A "Content-Type:" row that removes the field (disabled, no value) counts as declared:
/// no type is inferred in its place. Consumes `state`.
FinishedBody finishBody(CurlBodyState&& state, RequestDraft& draft, std::string urlText,
                        GetMode getMode, std::vector<std::string>& warnings,
                        BodyLayout layout = BodyLayout::reindentJSON);

/// One "-F" argument as curl's form parser reads it.
struct FormArgument {
    /// The rows: one, or one per file of "name=@a.txt,b.txt".
    std::vector<FormField> fields;
    /// "name=<path": the single row's `value` is the path whose text is the value.
    bool textFromFile = false;
    /// A file of header lines (";headers=@path"): its row in `fields`, where its lines
    /// go among the row's `partHeaders`, and its path.
    struct HeaderFile {
        std::size_t field = 0;
        std::size_t position = 0;
        std::string path;
    };
    std::vector<HeaderFile> headerFiles;
    /// Why curl refuses the argument (a ";type=" that isn't "major/minor", an
    /// unknown ";encoder=").
    std::optional<std::string> refusal;
};

/// Reads one "-F" argument as curl does. "name=value" gives a text row, "name=@path"
/// a file row (several with "@a,b", the later ones `joinsPrevious`), "name=<path" a text row whose
/// text is the file's
/// (`textFromFile`). Unless `literal` ("--form-string"), a value is read as a word
/// (blanks around it dropped; in double quotes, \" and \\ stand for " and \, and text
/// after the closing quote is dropped with a warning) and ";name=value" settings
/// follow, names in any letter case: "type" (the part's Content-Type, parameters
/// and all, up to a setting of another name), "filename" (the name sent; a text row
/// with one is sent as a file part holding the text), "headers" (an extra header line
/// of the part, or "@path" for a file of them, in `headerFiles`) and "encoder" (the
/// part's transfer encoding, in curl's spelling); an unknown setting is skipped
/// with a warning. Without "=", the whole argument is the name and the value is empty.
FormArgument readFormArgument(std::string_view argument, FormLiteral literal,
                              std::vector<std::string>& warnings);

/// The first row `readFormArgument` gives.
FormField parseFormArgument(std::string_view argument, FormLiteral literal,
                            std::vector<std::string>& warnings);

/// The "--data-urlencode" form of `argument`: "name=content" keeps the name as
/// written and encodes the content; "=content" and a text without "=" encode the
/// whole content. The content is encoded as curl encodes it: every byte but A-Z a-z
/// 0-9 - . _ ~ as "%XX", a space as "+". "@" gets no file treatment.
std::string encodeDataURLArgument(std::string_view argument);

}  // namespace sablewick
