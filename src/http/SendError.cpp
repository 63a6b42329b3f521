// SendError.cpp: the case name and message of either kind of send error.
#include "http/SendError.h"

namespace sablewick {

std::string_view caseName(const SendError& error) {
    return std::visit([](const auto& e) -> std::string_view { return caseName(e.kind); }, error);
}

std::string message(const SendError& error) {
    return std::visit([](const auto& e) { return message(e); }, error);
}

}  // namespace sablewick
