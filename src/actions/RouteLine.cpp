// RouteLine.cpp: the proxy and the HTTP version a request went through.
#include "actions/RouteLine.h"

namespace sablewick {

std::string routeLine(const RunCurlIntent::Details& details) {
    std::string line;
    if (details.proxy) {
        std::string proxy = *details.proxy;
        const std::size_t scheme = proxy.find("://");
        const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
        const std::size_t at = proxy.rfind('@');
        if (at != std::string::npos && at >= start) {
            proxy.erase(start, at + 1 - start);
        }
        line = "via proxy " + proxy;
    }
    // An unknown version is empty and adds nothing; the separator needs a proxy part before it, so
    // a direct "2" gives just "HTTP/2".
    if (!details.httpVersion.empty() && details.httpVersion != "1.1") {
        line.append(line.empty() ? "" : " \u00B7 ").append("HTTP/" + details.httpVersion);
    }
    return line;
}

}  // namespace sablewick
