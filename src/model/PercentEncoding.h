// PercentEncoding.h: percent-encoding of query values.
#pragma once

#include <string>
#include <string_view>

namespace sablewick {

/// Percent-encodes every UTF-8 byte outside A-Z a-z 0-9 and - . _ ~ ! $ ' ( ) * , ; : @
/// / ? as "%XX" with upper-case hexadecimal digits: the query-allowed characters
/// less "&", "=", "+" and "#". A space becomes "%20". The importer's
/// "--data-urlencode" and the import URL both use this set.
std::string percentEncodeQueryValue(std::string_view text);

}  // namespace sablewick
