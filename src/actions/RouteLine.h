// RouteLine.h: how a request went, in the one line both cards show under the address.
#pragma once

#include "actions/CurlIntents.h"

#include <string>

namespace sablewick {

/// How a request went when that isn't plain: "via proxy HOST:PORT" (the proxy as the
/// command named it, never its credentials) and the HTTP version when it isn't 1.1,
/// joined by " · "; empty for a direct HTTP/1.1 request.
std::string routeLine(const RunCurlIntent::Details& details);

}  // namespace sablewick
