// RequestDraft.cpp: equality, hashing, the edit operations and the keyed form.
#include "model/RequestDraft.h"

#include "model/Text.h"
#include "model/Unreachable.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace sablewick {

// These spellings are what toJSON writes and bodyModeFromRawValue matches, so changing one makes
// drafts already written with it unreadable. The views point at literals and stay valid for the
// whole run.
std::string_view rawValue(BodyMode mode) {
    switch (mode) {
        case BodyMode::noBody:
            return "noBody";
        case BodyMode::raw:
            return "raw";
        case BodyMode::multipart:
            return "multipart";
    }
    // Reached only when the value is none of the enumerators; each case above returns.
    unreachable();
}

std::string_view rawValue(AuthScheme scheme) {
    switch (scheme) {
        case AuthScheme::digest:
            return "digest";
        case AuthScheme::ntlm:
            return "ntlm";
        case AuthScheme::negotiate:
            return "negotiate";
        case AuthScheme::any:
            return "any";
    }
    unreachable();
}

std::optional<AuthScheme> authSchemeFromRawValue(std::string_view text) {
    // Comparing against rawValue keeps one spelling for both directions. The list is written out
    // by hand, so a new scheme must be added here too, or drafts holding it could be written but
    // not read back.
    for (AuthScheme scheme :
         {AuthScheme::digest, AuthScheme::ntlm, AuthScheme::negotiate, AuthScheme::any}) {
        if (rawValue(scheme) == text) {
            return scheme;
        }
    }
    return std::nullopt;
}

std::optional<BodyMode> bodyModeFromRawValue(std::string_view text) {
    for (BodyMode mode : allBodyModes) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

// The id and flag are compared first, which spares the Unicode comparison for rows that already
// differ. Whatever counts as equal here must also hash equal in std::hash<KeyValue> below.
bool operator==(const KeyValue& a, const KeyValue& b) {
    return a.id == b.id && a.enabled == b.enabled && text::canonicallyEqual(a.key, b.key) &&
           text::canonicallyEqual(a.value, b.value);
}

bool operator==(const FormField& a, const FormField& b) {
    // Two absent texts are equal, but an absent one differs from an empty one: no file name is not
    // the same as the file name "".
    const auto sameText = [](const std::optional<std::string>& x,
                             const std::optional<std::string>& y) {
        return x.has_value() == y.has_value() && (!x || text::canonicallyEqual(*x, *y));
    };
    // partHeaders is compared byte for byte by std::string, while the other texts compare
    // canonically.
    return a.id == b.id && a.isFile == b.isFile && a.enabled == b.enabled &&
           text::canonicallyEqual(a.name, b.name) && text::canonicallyEqual(a.value, b.value) &&
           sameText(a.contentType, b.contentType) && sameText(a.fileName, b.fileName) &&
           a.partHeaders == b.partHeaders && sameText(a.encoder, b.encoder) &&
           a.joinsPrevious == b.joinsPrevious;
}

// The flag alone isn't enough: a row marked as joining still stands by itself when either row is
// text or the names differ. Names are compared by bytes here, not canonically as in operator==.
bool nestsWithPrevious(const FormField& previous, const FormField& row) {
    return row.joinsPrevious && row.isFile && previous.isFile && previous.name == row.name;
}

// Row ids take part through the rows' own operators, so two drafts with the same texts but freshly
// made rows are unequal.
bool operator==(const RequestDraft& a, const RequestDraft& b) {
    return text::canonicallyEqual(a.method, b.method) && text::canonicallyEqual(a.url, b.url) &&
           a.params == b.params && a.headers == b.headers && a.bodyMode == b.bodyMode &&
           text::canonicallyEqual(a.rawBody, b.rawBody) && a.formFields == b.formFields &&
           a.followRedirects == b.followRedirects && a.allowInsecure == b.allowInsecure &&
           a.timeout == b.timeout && a.credentials == b.credentials &&
           a.transferOptions == b.transferOptions;
}

bool sameFieldName(std::string_view a, std::string_view b) {
    return text::equalsIgnoringASCIICase(a, b);
}

void setHeader(RequestDraft& draft, std::string_view name, std::string_view value) {
    for (KeyValue& row : draft.headers) {
        if (sameFieldName(row.key, name)) {
            row.value = std::string(value);
            row.enabled = true;
            return;
        }
    }
    // The fields not named here take their defaults, so the new row gets a random id and is
    // enabled.
    draft.headers.push_back(KeyValue{.key = std::string(name), .value = std::string(value)});
}

std::optional<std::string> declaredContentType(const RequestDraft& draft) {
    for (const KeyValue& row : draft.headers) {
        // An enabled row with an empty value still counts and yields "", which callers can tell
        // from no declaration at all.
        if (row.enabled && sameFieldName(row.key, "Content-Type")) {
            return row.value;
        }
    }
    return std::nullopt;
}

namespace {

// "+" means a space in a query; a part that does not percent-decode stays as written.
std::string decodeQueryPart(std::string_view part) {
    // Plus signs are replaced before percent-decoding, so an escaped plus survives: "a+b%2Bc"
    // becomes "a b+c". In the other order the decoded "+" would turn into a space as well.
    std::string spaced(part);
    for (char& c : spaced) {
        if (c == '+') {
            c = ' ';
        }
    }
    if (auto decoded = text::percentDecode(spaced)) {
        return *std::move(decoded);
    }
    // Returns the untouched part and not the spaced copy, so its plus signs are kept too.
    return std::string(part);
}

}  // namespace

void syncParamsFromURL(RequestDraft& draft) {
    std::vector<KeyValue> enabled;
    std::vector<KeyValue> disabled;
    // Rows are moved out, which leaves draft.params holding emptied rows until the assignment at
    // the end. Each group keeps its own order.
    for (KeyValue& row : draft.params) {
        (row.enabled ? enabled : disabled).push_back(std::move(row));
    }
    std::vector<KeyValue> rows;
    const std::size_t question = draft.url.find('?');
    // With no "?" the URL has no parameters, so the enabled rows are dropped and only the disabled
    // ones remain.
    if (question != std::string::npos) {
        std::string_view query = std::string_view(draft.url).substr(question + 1);
        // Cuts the fragment off. Without a "#", find gives npos and substr keeps the whole query.
        query = query.substr(0, query.find('#'));
        std::size_t index = 0;
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            std::string_view piece = query.substr(0, amp);
            // The rest is advanced before the empty-piece check, since the continue below would
            // otherwise loop forever on "a=1&&b=2".
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            if (piece.empty()) {
                continue;
            }
            // Splits at the first "=" only: "a=b=c" gives the name "a" and the value "b=c", and
            // "flag" gives the name "flag" with an empty value.
            const std::size_t eq = piece.find('=');
            std::string_view name = piece.substr(0, eq);
            std::string_view value =
                eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            KeyValue row{.key = decodeQueryPart(name), .value = decodeQueryPart(value)};
            // Ids are matched by position, not by name. With two enabled rows and three
            // parameters, the first two take the old ids and the third keeps its random one;
            // surplus enabled rows vanish. Empty pieces don't advance the index.
            if (index < enabled.size()) {
                row.id = enabled[index].id;
            }
            rows.push_back(std::move(row));
            ++index;
        }
    }
    for (KeyValue& row : disabled) {
        rows.push_back(std::move(row));
    }
    draft.params = std::move(rows);
}

// ---- keyed serialised form ----

namespace {

using nlohmann::json;

// The JSON library would dump a non-finite number as null, which timeoutMember refuses. The
// strings written here are the ones it reads back.
json timeoutJSON(double timeout) {
    if (std::isnan(timeout)) {
        return "NaN";
    }
    if (std::isinf(timeout)) {
        return timeout > 0 ? "Infinity" : "-Infinity";
    }
    return timeout;
}

// Readers report trouble by throwing; readOrError turns the exception into the error value the
// public functions return.
[[noreturn]] void fail(std::string message) {
    throw std::runtime_error(std::move(message));
}

// Gives a reference into the object, valid only as long as the caller's JSON lives. The type name
// serves the error messages alone.
const json& member(const json& object, const char* type, const char* key) {
    // Checked first because find on a non-object just returns end, and the message would then
    // wrongly speak of a missing key.
    if (!object.is_object()) {
        fail(std::string("expected an object for ") + type + ", found " + object.type_name());
    }
    auto it = object.find(key);
    if (it == object.end()) {
        fail(std::string("missing key \"") + key + "\" in " + type);
    }
    return *it;
}

const json& memberOfKind(const json& object, const char* type, const char* key, json::value_t kind,
                         const char* kindName) {
    const json& value = member(object, type, key);
    bool ok = value.type() == kind;
    if (kind == json::value_t::number_float) {
        ok = value.is_number();
    }
    if (!ok) {
        fail(std::string("key \"") + key + "\" in " + type + " must be " + kindName + ", found " +
             value.type_name());
    }
    return value;
}

std::string stringMember(const json& o, const char* type, const char* key) {
    return memberOfKind(o, type, key, json::value_t::string, "a string").get<std::string>();
}

bool boolMember(const json& o, const char* type, const char* key) {
    return memberOfKind(o, type, key, json::value_t::boolean, "a boolean").get<bool>();
}

UUID idMember(const json& o, const char* type) {
    std::string text = stringMember(o, type, "id");
    auto id = UUID::parse(text);
    if (!id) {
        fail(std::string("key \"id\" in ") + type + " is not a UUID: \"" + text + "\"");
    }
    return *id;
}

double timeoutMember(const json& o) {
    const json& value = member(o, "RequestDraft", "timeout");
    // Any JSON number will do: a timeout written as 60 is stored as an integer and comes out as
    // 60.0.
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == "Infinity")
            return INFINITY;
        if (s == "-Infinity")
            return -INFINITY;
        if (s == "NaN")
            return NAN;
    }
    // A string other than the three above ends up here as well, and is reported as "found string".
    fail(std::string("key \"timeout\" in RequestDraft must be a number, found ") +
         value.type_name());
}

KeyValue readKeyValue(const json& o) {
    return KeyValue{.id = idMember(o, "KeyValue"),
                    .key = stringMember(o, "KeyValue", "key"),
                    .value = stringMember(o, "KeyValue", "value"),
                    .enabled = boolMember(o, "KeyValue", "enabled")};
}

// A text member that drafts written before it lack: absent or null means none.
std::optional<std::string> optionalStringMember(const json& o, const char* type, const char* key) {
    const auto found = o.find(key);
    if (found == o.end() || found->is_null()) {
        return std::nullopt;
    }
    return stringMember(o, type, key);
}

FormField readFormField(const json& o) {
    std::vector<std::string> partHeaders;
    // These lookups come before any check that the value is an object. On another kind find
    // returns end, and idMember below then reports the wrong kind.
    if (const auto found = o.find("partHeaders"); found != o.end() && !found->is_null()) {
        if (!found->is_array()) {
            throw std::runtime_error("FormField.partHeaders is not a list.");
        }
        for (const json& line : *found) {
            if (!line.is_string()) {
                throw std::runtime_error("FormField.partHeaders holds a non-text line.");
            }
            partHeaders.push_back(line.get<std::string>());
        }
    }
    // Members are read in the order listed, so the first faulty one decides the message. An absent
    // joinsPrevious means false, but a present one must be a boolean: null is refused, unlike for
    // the optional texts.
    return FormField{.id = idMember(o, "FormField"),
                     .name = stringMember(o, "FormField", "name"),
                     .value = stringMember(o, "FormField", "value"),
                     .isFile = boolMember(o, "FormField", "isFile"),
                     .enabled = boolMember(o, "FormField", "enabled"),
                     .contentType = optionalStringMember(o, "FormField", "contentType"),
                     .fileName = optionalStringMember(o, "FormField", "fileName"),
                     .partHeaders = std::move(partHeaders),
                     .encoder = optionalStringMember(o, "FormField", "encoder"),
                     .joinsPrevious = o.contains("joinsPrevious") &&
                                      boolMember(o, "FormField", "joinsPrevious")};
}

// Row is named by the caller and the reader is deduced. One element that can't be read throws and
// gives up the whole list, so no shortened list is ever returned.
template <typename Row, typename Reader>
std::vector<Row> rowsMember(const json& o, const char* key, Reader read) {
    const json& array = memberOfKind(o, "RequestDraft", key, json::value_t::array, "an array");
    std::vector<Row> rows;
    rows.reserve(array.size());
    for (const json& element : array) {
        rows.push_back(read(element));
    }
    return rows;
}

// Fills a default draft member by member. The first throw discards it, so callers never see a
// half-read draft; only credentials and transferOptions may be left at their defaults.
RequestDraft readDraft(const json& o) {
    RequestDraft draft;
    draft.method = stringMember(o, "RequestDraft", "method");
    draft.url = stringMember(o, "RequestDraft", "url");
    draft.params = rowsMember<KeyValue>(o, "params", readKeyValue);
    draft.headers = rowsMember<KeyValue>(o, "headers", readKeyValue);
    std::string mode = stringMember(o, "RequestDraft", "bodyMode");
    auto bodyMode = bodyModeFromRawValue(mode);
    if (!bodyMode) {
        fail("key \"bodyMode\" in RequestDraft has an unknown value \"" + mode + "\"");
    }
    draft.bodyMode = *bodyMode;
    draft.rawBody = stringMember(o, "RequestDraft", "rawBody");
    draft.formFields = rowsMember<FormField>(o, "formFields", readFormField);
    draft.followRedirects = boolMember(o, "RequestDraft", "followRedirects");
    draft.allowInsecure = boolMember(o, "RequestDraft", "allowInsecure");
    draft.timeout = timeoutMember(o);
    // Null and absent both mean none, matching the null that toJSON writes. Once an object is
    // there, all three of its members are required.
    if (const auto found = o.find("credentials"); found != o.end() && !found->is_null()) {
        const json& c =
            memberOfKind(o, "RequestDraft", "credentials", json::value_t::object, "an object");
        const std::string scheme = stringMember(c, "Credentials", "scheme");
        const std::optional<AuthScheme> known = authSchemeFromRawValue(scheme);
        if (!known) {
            fail("key \"scheme\" in Credentials has an unknown value \"" + scheme + "\"");
        }
        draft.credentials = Credentials{*known, stringMember(c, "Credentials", "user"),
                                        stringMember(c, "Credentials", "password")};
    }
    // Only absence is allowed here: a null goes on to memberOfKind and fails as not being an
    // array.
    if (const auto found = o.find("transferOptions"); found != o.end()) {
        const json& list =
            memberOfKind(o, "RequestDraft", "transferOptions", json::value_t::array, "an array");
        for (const json& entry : list) {
            if (!entry.is_object()) {
                fail("an entry of \"transferOptions\" in RequestDraft isn't an object");
            }
            draft.transferOptions.push_back(
                TransferOption{stringMember(entry, "TransferOption", "option"),
                               stringMember(entry, "TransferOption", "value")});
        }
    }
    return draft;
}

// Catches every std::exception, so errors thrown by the JSON library become messages just like
// those from fail. T can't be deduced and is named by each caller.
template <typename T, typename Reader>
std::expected<T, std::string> readOrError(const json& j, Reader read) {
    try {
        return read(j);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

nlohmann::json toJSON(const KeyValue& row) {
    return json{
        {"id", row.id.text()}, {"key", row.key}, {"value", row.value}, {"enabled", row.enabled}};
}

nlohmann::json toJSON(const FormField& row) {
    // An absent contentType or fileName is written as null, not left out, which
    // optionalStringMember reads back as none.
    json out{{"id", row.id.text()},
             {"name", row.name},
             {"value", row.value},
             {"isFile", row.isFile},
             {"enabled", row.enabled},
             {"contentType", row.contentType ? json(*row.contentType) : json(nullptr)},
             {"fileName", row.fileName ? json(*row.fileName) : json(nullptr)}};
    // Written only when set, so rows without them keep their earlier form.
    if (!row.partHeaders.empty()) {
        out["partHeaders"] = row.partHeaders;
    }
    if (row.encoder) {
        out["encoder"] = *row.encoder;
    }
    if (row.joinsPrevious) {
        out["joinsPrevious"] = true;
    }
    return out;
}

nlohmann::json timeoutToJSON(double timeout) {
    return timeoutJSON(timeout);
}

nlohmann::json toJSON(const RequestDraft& draft) {
    // Overload resolution picks the toJSON for the row type, so one lambda serves parameters,
    // headers and form fields. Starting from json::array() makes an empty list come out as [] and
    // not null, which rowsMember would refuse.
    auto rows = [](const auto& list) {
        json array = json::array();
        for (const auto& row : list) {
            array.push_back(toJSON(row));
        }
        return array;
    };
    // nlohmann's ordered_json is not needed: key order in the object is the encoder's.
    json o = json::object();
    o["method"] = draft.method;
    o["url"] = draft.url;
    o["params"] = rows(draft.params);
    o["headers"] = rows(draft.headers);
    o["bodyMode"] = std::string(rawValue(draft.bodyMode));
    o["rawBody"] = draft.rawBody;
    o["formFields"] = rows(draft.formFields);
    o["followRedirects"] = draft.followRedirects;
    o["allowInsecure"] = draft.allowInsecure;
    o["timeout"] = timeoutJSON(draft.timeout);
    // Both branches must be json for the conditional to have one type, hence the explicit null.
    o["credentials"] = draft.credentials ? json{{"scheme", rawValue(draft.credentials->scheme)},
                                                {"user", draft.credentials->user},
                                                {"password", draft.credentials->password}}
                                         : json(nullptr);
    json transfer = json::array();
    for (const TransferOption& option : draft.transferOptions) {
        transfer.push_back(json{{"option", option.option}, {"value", option.value}});
    }
    o["transferOptions"] = std::move(transfer);
    return o;
}

std::expected<RequestDraft, std::string> draftFromJSON(const nlohmann::json& json) {
    return readOrError<RequestDraft>(json, readDraft);
}

std::expected<KeyValue, std::string> keyValueFromJSON(const nlohmann::json& json) {
    return readOrError<KeyValue>(json, readKeyValue);
}

std::expected<FormField, std::string> formFieldFromJSON(const nlohmann::json& json) {
    return readOrError<FormField>(json, readFormField);
}

}  // namespace sablewick

namespace {
// Mixes shifted copies of the seed into each step, so the order of fields counts and two equal
// values don't cancel out as they would under a bare XOR.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}
}  // namespace

std::size_t std::hash<sablewick::KeyValue>::operator()(
    const sablewick::KeyValue& row) const noexcept {
    using sablewick::text::canonicalHash;
    // Covers the same fields as operator==. Texts go through canonicalHash because canonically
    // equal texts make equal rows, and a hash over raw bytes could tell those rows apart.
    std::size_t h = std::hash<sablewick::UUID>{}(row.id);
    h = combine(h, canonicalHash(row.key));
    h = combine(h, canonicalHash(row.value));
    return combine(h, row.enabled ? 1 : 0);
}

std::size_t std::hash<sablewick::FormField>::operator()(
    const sablewick::FormField& row) const noexcept {
    using sablewick::text::canonicalHash;
    std::size_t h = std::hash<sablewick::UUID>{}(row.id);
    h = combine(h, canonicalHash(row.name));
    h = combine(h, canonicalHash(row.value));
    h = combine(h, row.isFile ? 1 : 0);
    // Absent adds 0 and present adds the hash plus one, so a present text whose hash is 0 still
    // differs from none.
    h = combine(h, row.contentType ? canonicalHash(*row.contentType) + 1 : 0);
    h = combine(h, row.fileName ? canonicalHash(*row.fileName) + 1 : 0);
    for (const std::string& line : row.partHeaders) {
        // Equality compares these lines by bytes, which is stricter than canonicalHash; identical
        // lines still hash alike, as the containers require.
        h = combine(h, canonicalHash(line));
    }
    h = combine(h, row.encoder ? canonicalHash(*row.encoder) + 1 : 0);
    h = combine(h, row.joinsPrevious ? 1 : 0);
    return combine(h, row.enabled ? 1 : 0);
}

std::size_t std::hash<sablewick::BodyMode>::operator()(sablewick::BodyMode mode) const noexcept {
    return std::hash<std::string_view>{}(sablewick::rawValue(mode));
}
