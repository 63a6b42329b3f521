// ErrorJSON.cpp: a failure's description as the command line's JSON.
#include "cli/ErrorJSON.h"

#include <nlohmann/json.hpp>

namespace sablewick::cli {

nlohmann::json errorJSON(const ErrorReport& report) {
    return nlohmann::json{
        {"error", {{"type", report.type}, {"case", report.caseName}, {"message", report.message}}}};
}

}  // namespace sablewick::cli
