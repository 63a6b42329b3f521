// CurlParseError.cpp: the fixed user-facing texts of the importer's errors.
#include "curl_import/CurlParseError.h"

#include "model/Unreachable.h"

namespace sablewick {

// Turns an error into a sentence for the user, and its kind into a bare name for scripts, through
// two separate switches that must both gain a branch when the enum gains a case.
std::string message(const CurlParseError& error) {
    switch (error.kind) {
        case CurlParseError::notCurl:
            return "That doesn't look like a cURL command. It should start with \u201Ccurl\u201D.";
        case CurlParseError::unterminatedQuote:
            return "The cURL command has an unclosed quote.";
        case CurlParseError::missingURL:
            return "Couldn't find a URL in the cURL command.";
        // The one case that uses all three strings: option "-d", path "a.json" and reason "It
        // doesn't exist." end as "...that -d names: It doesn't exist." The reason brings its own
        // full stop, so none is added.
        case CurlParseError::unreadableFile:
            return "Couldn't read the file \u201C" + error.path + "\u201D that " + error.option +
                   " names: " + error.reason;
        case CurlParseError::refused:
            return "curl refuses this command, and so nothing is sent: " + error.reason;
        case CurlParseError::unknownOption:
            return error.option + " isn't a curl option; curl would refuse this command.";
    }
    // Every enumerator returns above, so control gets here only if `kind` holds a value outside
    // the enum.
    unreachable();
}

// The views point at string literals, so they stay valid after the error is gone. Scripts see
// these spellings, so changing one changes what they must match.
std::string_view caseName(CurlParseError::Case kind) {
    switch (kind) {
        case CurlParseError::notCurl:
            return "notCurl";
        case CurlParseError::unterminatedQuote:
            return "unterminatedQuote";
        case CurlParseError::missingURL:
            return "missingURL";
        case CurlParseError::unreadableFile:
            return "unreadableFile";
        case CurlParseError::refused:
            return "refused";
        case CurlParseError::unknownOption:
            return "unknownOption";
    }
    unreachable();
}

}  // namespace sablewick
