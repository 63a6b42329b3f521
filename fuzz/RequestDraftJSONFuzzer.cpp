// RequestDraftJSONFuzzer.cpp: the keyed form reader on arbitrary JSON text. A
// draft read successfully must write back to a form that reads again to an equal
// draft and writes out the same; unknown keys must not change the reading; a
// refusal must say why.
#include "model/RequestDraft.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace sablewick;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "RequestDraftJSONFuzzer: %s\n", what);
        std::abort();
    }
}

// Draft equality with NaN timeouts taken as equal (NaN is unequal to itself).
bool sameDraft(RequestDraft a, RequestDraft b) {
    if (std::isnan(a.timeout) && std::isnan(b.timeout)) {
        a.timeout = b.timeout = 0;
    }
    return a == b;
}

// The rows read on their own, as the editors' row lists do.
void readRows(const nlohmann::json& json) {
    if (const auto row = keyValueFromJSON(json)) {
        check(keyValueFromJSON(toJSON(*row)) == row, "key-value row does not read back");
    } else {
        check(!row.error().empty(), "refused key-value row without a message");
    }
    if (const auto field = formFieldFromJSON(json)) {
        check(formFieldFromJSON(toJSON(*field)) == field, "form field does not read back");
    } else {
        check(!field.error().empty(), "refused form field without a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    readRows(json);
    const auto draft = draftFromJSON(json);
    if (!draft) {
        check(!draft.error().empty(), "refused draft without a message");
        return 0;
    }
    const nlohmann::json written = toJSON(*draft);
    const nlohmann::json reparsed = nlohmann::json::parse(written.dump(), nullptr, false);
    check(!reparsed.is_discarded(), "written form is not JSON");
    const auto reread = draftFromJSON(reparsed);
    check(reread.has_value(), "written form does not read back");
    check(sameDraft(*draft, *reread), "written form reads back to another draft");
    check(toJSON(*reread) == written, "second writing differs from the first");

    constexpr const char* unknownKey = "\x01unknown";
    if (!json.contains(unknownKey)) {
        json[unknownKey] = nlohmann::json::array({1, "two"});
        const auto withUnknown = draftFromJSON(json);
        check(withUnknown.has_value() && sameDraft(*draft, *withUnknown),
              "an unknown key changes the reading");
    }
    return 0;
}
