// ErrorReport.cpp: each error type's name, with its own case name and message.
#include "cli/ErrorReport.h"

#include <nlohmann/json.hpp>

#include <type_traits>
#include <variant>

namespace sablewick::cli {
namespace {

template <typename Error>
constexpr std::string_view typeNameOf() {
    if constexpr (std::is_same_v<Error, CurlParseError>) {
        return "CurlParseError";
    } else if constexpr (std::is_same_v<Error, HTTPClientError>) {
        return "HTTPClientError";
    } else if constexpr (std::is_same_v<Error, TransportError>) {
        return "TransportError";
    } else {
        static_assert(std::is_same_v<Error, CurlIntentError>, "an ActionError type without a name");
        return "CurlIntentError";
    }
}

// Enums are their own case; the client's and the transport's errors carry theirs.
template <typename Error>
std::string_view caseOf(const Error& error) {
    if constexpr (std::is_enum_v<Error>) {
        return caseName(error);
    } else {
        return caseName(error.kind);
    }
}

}  // namespace

ErrorReport reportOf(const ActionError& error) {
    return std::visit(
        [](const auto& e) {
            using Error = std::decay_t<decltype(e)>;
            return ErrorReport{typeNameOf<Error>(), std::string(caseOf(e)),
                               std::string(message(e))};
        },
        error);
}

nlohmann::json errorJSON(const ErrorReport& report) {
    return nlohmann::json{
        {"error", {{"type", report.type}, {"case", report.caseName}, {"message", report.message}}}};
}

}  // namespace sablewick::cli
