// SeveralRequests.cpp: the line that names how many requests go out, and where.
#include "actions/SeveralRequests.h"

#include <algorithm>

namespace sablewick {

// Builds the line that announces a batch of requests. Each draft's url is cut down to host and
// port by requestHost, and severalRequestsLine lists each distinct result once while still
// counting repeats.
std::string requestHost(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view authority = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // Without a delimiter find_first_of returns npos, so min keeps the whole authority.
    authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
    // Searching from the right copes with an "@" inside the user information: "u:p@q@host:81"
    // gives "host:81".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    return authority.empty() ? std::string("(no host)") : std::string(authority);
}

std::string severalRequestsLine(const std::vector<ParsedCurl>& requests) {
    std::vector<std::string> hosts;
    for (const ParsedCurl& request : requests) {
        std::string host = requestHost(request.draft.url);
        // Hosts are compared as written, so differing case or port makes two entries.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
            hosts.push_back(std::move(host));
        }
    }
    std::string line =
        std::to_string(requests.size()) + (requests.size() == 1 ? " request: " : " requests: ");
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        line.append(i == 0 ? "" : ", ").append(hosts[i]);
    }
    return line;
}

}  // namespace sablewick
