// OptionTable.h: every curl option word, what the importer does with it, and
// whether it takes a value.
#pragma once

#include <string_view>

namespace sablewick {

/// What an option does to the request.
enum class OptionKind {
    request,
    header,
    data,
    form,
    user,
    oauth2Bearer,
    userAgent,
    referer,
    cookie,
    head,
    get,
    location,
    insecure,
    maxTime,
    url,
    uploadFile,
    urlQuery,
    authScheme,  ///< "--basic", "--digest", "--ntlm", "--negotiate", "--anyauth"
    compressed,  ///< "--compressed": ask for the content codings curl asks for
    next,        ///< "--next": the words after it are another request
    /// Output and transfer details that do not change the request: passed over
    /// without a word, with the value the option takes.
    skipped,
    /// A curl option the request cannot carry: "Ignored option X."
    unsupported,
    /// A curl option that changes where or how the request goes, which the request
    /// cannot carry: a warning says what happens instead (`OptionInfo::instead`).
    lost,
    /// A curl option about how or where the request goes that the transport honours
    /// (`honouredOption`): kept in the draft's transfer options.
    transfer,
};

/// One option word.
struct OptionInfo {
    OptionKind kind = OptionKind::unsupported;
    bool takesValue = false;  ///< the next word (or the rest of a short group) is its value
    bool negated = false;     ///< the "--no-" form of a yes/no option
    /// For `lost`: what the request does instead, a sentence ending in a period
    /// ("the request goes out directly, without a proxy.").
    std::string_view instead;
};

/// The option a word names ("-X", "--request", "--no-insecure"...): every option of
/// curl's own list (CurlOptionList.inc, curl's manual at commit 5c61e16 of
/// 2026-08-22), the "--no-" forms of its yes/no options, and a few older spellings.
/// Letters compare exactly. None for any other word.
const OptionInfo* findOption(std::string_view word);

/// Whether the short option "-" `letter` takes a value: in a group of short
/// options, the rest of the group after such a letter is its value.
bool isValueShortLetter(char letter);

}  // namespace sablewick
