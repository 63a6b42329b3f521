// CardHandover.cpp: the run summary's JSON form, both ways.
#include "card/CardHandover.h"

#include <nlohmann/json.hpp>

namespace sablewick {

nlohmann::json summaryJSON(const RunResultSnippet& s) {
    nlohmann::json out = nlohmann::json::object();
    out["command"] = s.command;
    out["method"] = s.method;
    out["url"] = s.url;
    if (s.redirectCount > 0) {
        out["redirectCount"] = s.redirectCount;  // only when redirects were followed
    }
    if (s.finalURL) {
        out["finalURL"] = *s.finalURL;  // only when redirects were followed
    }
    if (s.finalMethod) {
        out["finalMethod"] = *s.finalMethod;  // only when a redirect changed the method
    }
    out["statusCode"] = s.statusCode;
    out["statusText"] = s.statusText;
    out["time"] = s.time;
    out["size"] = s.size;
    out["contentType"] = s.contentType ? nlohmann::json(*s.contentType) : nlohmann::json(nullptr);
    out["itemCount"] = s.itemCount ? nlohmann::json(*s.itemCount) : nlohmann::json(nullptr);
    out["preview"] = s.preview;
    out["isJSON"] = s.isJSON;
    if (s.isBinary) {
        out["isBinary"] = true;  // only for a body that isn't text
    }
    out["truncated"] = s.truncated;
    return out;
}

std::optional<RunResultSnippet> summaryFromJSON(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        RunResultSnippet snippet;
        snippet.command = json.at("command").get<std::string>();
        snippet.method = json.at("method").get<std::string>();
        snippet.url = json.at("url").get<std::string>();
        if (json.contains("redirectCount")) {
            snippet.redirectCount = json["redirectCount"].get<std::int64_t>();
        }
        if (json.contains("finalURL")) {
            snippet.finalURL = json["finalURL"].get<std::string>();
        }
        if (json.contains("finalMethod")) {
            snippet.finalMethod = json["finalMethod"].get<std::string>();
        }
        snippet.statusCode = json.at("statusCode").get<std::int64_t>();
        snippet.statusText = json.at("statusText").get<std::string>();
        snippet.time = json.at("time").get<std::string>();
        snippet.size = json.at("size").get<std::string>();
        if (json.contains("contentType") && !json["contentType"].is_null()) {
            snippet.contentType = json["contentType"].get<std::string>();
        }
        if (json.contains("itemCount") && !json["itemCount"].is_null()) {
            snippet.itemCount = json["itemCount"].get<std::int64_t>();
        }
        snippet.preview = json.at("preview").get<std::string>();
        snippet.isJSON = json.at("isJSON").get<bool>();
        if (json.contains("isBinary")) {
            snippet.isBinary = json["isBinary"].get<bool>();
        }
        snippet.truncated = json.at("truncated").get<bool>();
        return snippet;
    } catch (const nlohmann::json::exception&) {
        // A missing field or one of the wrong type: not a run summary.
        return std::nullopt;
    }
}

}  // namespace sablewick
