// HTTPResult.cpp: reading a response's fields.
#include "http/HTTPResult.h"

#include "model/RequestDraft.h"
#include "model/Text.h"

namespace sablewick {

// Looks up response fields by name and reduces a Content-Type to its bare media type. The two
// lookups treat repeats differently: fieldValue joins them all, while contentTypeField picks one,
// whose result can go straight into mediaTypeOfField.
std::optional<std::string> fieldValue(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [fieldName, fieldText] : fields) {
        if (sameFieldName(fieldName, name)) {
            // Tests presence, not emptiness: an empty first value still counts, so "" followed by
            // "b" gives ", b".
            if (value) {
                value->append(", ").append(fieldText);
            } else {
                value = fieldText;
            }
        }
    }
    return value;
}

std::optional<std::string> contentTypeField(
    const std::vector<std::pair<std::string, std::string>>& fields) {
    // Walks backwards, so "text/html" followed by an empty Content-Type still yields "text/html".
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        if (sameFieldName(field->first, "Content-Type") && !field->second.empty()) {
            return field->second;
        }
    }
    return std::nullopt;
}

std::optional<std::string> mediaTypeOfField(const std::optional<std::string>& contentType) {
    if (!contentType) {
        return std::nullopt;
    }
    std::string_view value(*contentType);
    // Cutting before trimming also drops blanks ahead of the semicolon: "Text/HTML ;
    // charset=utf-8" ends as "text/html". Without a semicolon, find gives npos and the whole value
    // stays.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n')) {
        value.remove_suffix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    return text::asciiLowercased(value);
}

}  // namespace sablewick
