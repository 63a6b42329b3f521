// CurlImport.h: the cURL importer's entry point, its result and its errors.
#pragma once

#include "model/RequestDraft.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// Why a command could not be imported. Each case has one fixed message.
enum class CurlParseError { notCurl, unterminatedQuote, missingURL };

/// The fixed user-facing description of `error`.
std::string_view message(CurlParseError error);
/// The case name, as scripts see it ("notCurl", ...).
std::string_view caseName(CurlParseError error);

/// The importer's result: the request and one warning per ignored part, in order.
struct ParsedCurl {
    RequestDraft draft;
    std::vector<std::string> warnings;
};

/// Imports a pasted cURL command. Pure apart from random row ids.
std::expected<ParsedCurl, CurlParseError> parseCurlCommand(std::string_view text);

}  // namespace sablewick
