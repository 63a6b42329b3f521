// HTTPResult.cpp: reading a response's fields.
#include "http/HTTPResult.h"

#include "model/RequestDraft.h"

namespace sablewick {

std::optional<std::string> fieldValue(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [fieldName, fieldText] : fields) {
        if (sameFieldName(fieldName, name)) {
            if (value) {
                value->append(", ").append(fieldText);
            } else {
                value = fieldText;
            }
        }
    }
    return value;
}

}  // namespace sablewick
