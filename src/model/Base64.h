// Base64.h: bytes as Base64 text (RFC 4648, with padding), for bodies that aren't text.
#pragma once

#include <string>
#include <string_view>

namespace sablewick {

/// `bytes` in the standard Base64 alphabet, padded with "=" to a multiple of four.
std::string base64Encoded(std::string_view bytes);

}  // namespace sablewick
