// SendError.h: why a send failed: the client's own error or the transfer's.
#pragma once

#include "http/HTTPClientError.h"
#include "http/TransportError.h"

#include <string>
#include <string_view>
#include <variant>

namespace sablewick {

using SendError = std::variant<HTTPClientError, TransportError>;

/// The case name of either error.
std::string_view caseName(const SendError& error);
/// The message of either error.
std::string message(const SendError& error);

}  // namespace sablewick
