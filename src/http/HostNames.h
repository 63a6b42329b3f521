// HostNames.h: international host names, sent as ASCII (punycode) and shown as Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sablewick {

/// The ASCII form of `host` for DNS and the Host field: unchanged when it is all ASCII,
/// else its IDNA 2008 form (UTS #46 mapped, as libcurl converts names with libidn2,
/// falling back to the transitional mapping as libcurl does). Nothing when the name
/// cannot be converted (ill-formed UTF-8, characters IDNA disallows).
std::optional<std::string> asciiHostName(std::string_view host);

/// `url` with every "xn--" label of its host shown as Unicode and without user
/// name or password, for people to read; the URL unchanged when it does not parse
/// or a label does not decode.
std::string readableURL(std::string_view url);

}  // namespace sablewick
