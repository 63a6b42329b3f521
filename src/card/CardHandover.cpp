// CardHandover.cpp: the run summary's JSON form, both ways.
#include "card/CardHandover.h"

#include <nlohmann/json.hpp>

namespace sablewick {

// Writes the run summary and the card's other messages as JSON objects and reads them back. The
// text cardJSON makes is a summary with two more keys, so summaryFromJSON and cardExtrasFromJSON
// can both read it, each taking its own part. Reading a summary is strict and yields nothing when
// a required field is unusable, while the other readers go through readField and keep defaults.
// The key names are repeated in writer and reader and have to be changed together.
nlohmann::json summaryJSON(const RunResultSnippet& s) {
    nlohmann::json out = nlohmann::json::object();
    out["command"] = s.command;
    out["method"] = s.method;
    out["url"] = s.url;
    // Zero is left out because the reader's default restores it; the same holds for isBinary when
    // false.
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
    // Unlike finalURL, an absent contentType or itemCount keeps its key with null. Both arms are
    // wrapped in json to give the conditional one type.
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

// Fields fetched with at() are required, and a missing one throws into the catch below. Keys
// tested with contains() may be absent, but when present they must have the right type, or the
// whole summary is refused.
std::optional<RunResultSnippet> summaryFromJSON(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which the object test turns
    // away too.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        RunResultSnippet snippet;
        snippet.command = json.at("command").get<std::string>();
        snippet.method = json.at("method").get<std::string>();
        snippet.url = json.at("url").get<std::string>();
        // Indexing a const json requires the key to exist, so contains() has to come first.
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
        // Text from summaryJSON alone has no textReading; the charset then stays unset and the
        // mark length 0. A textReading that isn't an object is ignored as well.
        if (const auto reading = json.find("textReading");
            reading != json.end() && reading->is_object()) {
            if (reading->contains("charset") && !(*reading)["charset"].is_null()) {
                snippet.textCharset = (*reading)["charset"].get<std::string>();
            }
            // The fallback covers only a missing key. A value of the wrong type still throws and
            // refuses the summary.
            snippet.byteOrderMark = reading->value("byteOrderMark", std::size_t(0));
        }
        return snippet;
    } catch (const nlohmann::json::exception&) {
        // A missing field or one of the wrong type: not a run summary.
        return std::nullopt;
    }
}

nlohmann::json cardJSON(const RunResultSnippet& snippet, const CardExtras& extras) {
    nlohmann::json out = summaryJSON(snippet);
    // How the card reads the body's text: as the summary decided, not again.
    out["textReading"] = {
        {"charset", snippet.textCharset ? nlohmann::json(*snippet.textCharset) : nlohmann::json()},
        {"byteOrderMark", snippet.byteOrderMark}};
    // Starting from an explicit array makes an empty header list read [] and not null.
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : extras.headers) {
        // Each field becomes a two-element array, not an object member, so order and repeated
        // names survive: two "Vary" fields give [["Vary","a"],["Vary","b"]].
        headers.push_back({name, value});
    }
    out["card"] = {{"headers", std::move(headers)}, {"bodyFd", extras.bodyFd},
                   {"bodyNote", extras.bodyNote},   {"curlCommand", extras.curlCommand},
                   {"index", extras.index},         {"count", extras.count},
                   {"route", extras.route}};
    return out;
}

namespace {

// Copies one optional field. The assignment happens only after get succeeds, so a missing key or a
// wrong type leaves the caller's value untouched: with T int, "2" in quotes changes nothing.
template <typename T>
void readField(const nlohmann::json& object, const char* name, T& into) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return;
    }
    try {
        into = found->get<T>();
    } catch (const nlohmann::json::exception&) {
        // A value of the wrong kind keeps the default.
    }
}

}  // namespace

// Gives default extras when the text is malformed or holds no card object, so the caller can't
// tell that from a card with default values. One bad field doesn't discard the others.
CardExtras cardExtrasFromJSON(std::string_view text) {
    CardExtras extras;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("card") || !json["card"].is_object()) {
        return extras;
    }
    const nlohmann::json& card = json["card"];
    if (card.contains("headers") && card["headers"].is_array()) {
        for (const nlohmann::json& field : card["headers"]) {
            // Entries that aren't a pair of strings are skipped and the rest are kept:
            // [["A","1"],["B"],["C",2]] yields only A.
            if (field.is_array() && field.size() == 2 && field[0].is_string() &&
                field[1].is_string()) {
                extras.headers.emplace_back(field[0].get<std::string>(),
                                            field[1].get<std::string>());
            }
        }
    }
    readField(card, "bodyFd", extras.bodyFd);
    readField(card, "bodyNote", extras.bodyNote);
    readField(card, "curlCommand", extras.curlCommand);
    readField(card, "index", extras.index);
    readField(card, "count", extras.count);
    readField(card, "route", extras.route);
    return extras;
}

nlohmann::json sendingRequestJSON(const SendingRequest& request) {
    return {{"method", request.method},
            {"address", request.address},
            {"index", request.index},
            {"count", request.count}};
}

// Only text that isn't a JSON object gives nothing; "{}" gives a request with its defaults.
std::optional<SendingRequest> sendingRequestFromJSON(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    SendingRequest request;
    readField(json, "method", request.method);
    readField(json, "address", request.address);
    readField(json, "index", request.index);
    readField(json, "count", request.count);
    return request;
}

nlohmann::json commandRequestJSON(const CommandRequest& request) {
    return {{"command", request.command},
            {"problem", request.problem},
            {"actionLabel", request.actionLabel},
            {"allowFiles", request.allowFiles},
            {"expandEnvironment", request.expandEnvironment}};
}

// As with sendingRequestFromJSON, a returned request doesn't prove that its fields were present.
// An allowFiles or expandEnvironment that is missing or not a boolean keeps the default set in
// CommandRequest, so that default decides the outcome.
std::optional<CommandRequest> commandRequestFromJSON(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    CommandRequest request;
    readField(json, "command", request.command);
    readField(json, "problem", request.problem);
    readField(json, "actionLabel", request.actionLabel);
    readField(json, "allowFiles", request.allowFiles);
    readField(json, "expandEnvironment", request.expandEnvironment);
    return request;
}

}  // namespace sablewick
