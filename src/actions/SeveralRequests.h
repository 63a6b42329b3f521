// SeveralRequests.h: how a paste of several requests is announced before any is sent.
#pragma once

#include "curl_import/CurlImport.h"

#include <string>
#include <string_view>
#include <vector>

namespace sablewick {

/// The host of a request's URL text as written, with its port when one is written
/// ("api.example.org", "127.0.0.1:8091"): what comes after "://" up to the path, the
/// query or the fragment, without user information. "(no host)" when that is empty.
std::string requestHost(std::string_view url);

/// "2 requests: api.example.org, 127.0.0.1:8091": how many requests `requests` holds
/// and the hosts they go to, each once, in the order first met.
std::string severalRequestsLine(const std::vector<ParsedCurl>& requests);

}  // namespace sablewick
