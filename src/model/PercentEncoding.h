// PercentEncoding.h: percent-encoding of query values and path segments.
#pragma once

#include <string>
#include <string_view>

namespace sablewick {

/// Percent-encodes every UTF-8 byte outside A-Z a-z 0-9 and - . _ ~ ! $ ' ( ) * , ; : @
/// / ? as "%XX" with upper-case hexadecimal digits: the query-allowed characters
/// less "&", "=", "+" and "#". A space becomes "%20". The import URL
/// uses this set.
std::string percentEncodeQueryValue(std::string_view text);

/// Percent-encodes every byte outside A-Z a-z 0-9 and - . _ ~ (the unreserved
/// characters), as curl escapes a file name it adds to a URL's path.
std::string percentEncodeUnreserved(std::string_view text);

}  // namespace sablewick
