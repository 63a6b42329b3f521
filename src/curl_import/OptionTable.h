// OptionTable.h: every curl option word the importer knows, what it does, and
// whether it takes a value.
#pragma once

#include <optional>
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
    skippedWithValue,  // one of `ignoredValueOptions`
    skipped,           // one of `ignoredFlagOptions`
};

/// The option a word names ("-X", "--request"...), if the importer knows it.
/// Letters compare exactly.
std::optional<OptionKind> findOption(std::string_view word);

/// Whether an option of `kind` takes the word after it (or the rest of its short
/// group) as its value.
bool takesValue(OptionKind kind);

/// Whether the short option "-" `letter` takes a value: in a group of short
/// options, the rest of the group after such a letter is its value.
bool isValueShortLetter(char letter);

}  // namespace sablewick
