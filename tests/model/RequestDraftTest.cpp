// RequestDraftTest.cpp: defaults, equality, the keyed form and the three edit operations.
#include "model/RequestDraft.h"
#include "model/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace sablewick {
namespace {

using nlohmann::json;

RequestDraft sampleDraft() {
    RequestDraft draft;
    draft.method = "POST";
    draft.url = "https://h.test/a?x=1";
    draft.params = {KeyValue{.key = "x", .value = "1"}};
    draft.headers = {KeyValue{.key = "Accept", .value = "*/*", .enabled = false},
                     KeyValue{.key = "X-Émoji", .value = "😀"}};
    draft.bodyMode = BodyMode::multipart;
    draft.rawBody = "{}";
    draft.formFields = {FormField{.name = "f", .value = "~/a.png", .isFile = true}};
    draft.followRedirects = false;
    draft.allowInsecure = true;
    draft.timeout = 2.5;
    return draft;
}

TEST(RequestDraftTest, NewDraftHasTheDocumentedDefaults) {
    RequestDraft draft;
    EXPECT_EQ(draft.method, "GET");
    EXPECT_EQ(draft.url, "");
    EXPECT_TRUE(draft.params.empty() && draft.headers.empty() && draft.formFields.empty());
    EXPECT_EQ(draft.bodyMode, BodyMode::noBody);
    EXPECT_EQ(draft.rawBody, "");
    EXPECT_TRUE(draft.followRedirects);
    EXPECT_FALSE(draft.allowInsecure);
    EXPECT_EQ(draft.timeout, 60.0);
}

TEST(RequestDraftTest, BodyModeRawValuesMatchExactly) {
    EXPECT_EQ(bodyModeFromRawValue("raw"), BodyMode::raw);
    EXPECT_EQ(bodyModeFromRawValue("multipart"), BodyMode::multipart);
    EXPECT_EQ(bodyModeFromRawValue("Raw"), std::nullopt);
    EXPECT_EQ(bodyModeFromRawValue("form"), std::nullopt);
}

TEST(RequestDraftTest, EqualityComparesIdsAndCanonicalText) {
    RequestDraft a = sampleDraft();
    RequestDraft copy = a;
    EXPECT_EQ(a, copy);

    RequestDraft fresh = sampleDraft();  // same fields, fresh row ids
    EXPECT_NE(a, fresh);

    // "é" precomposed and as "e" + combining acute are the same text.
    KeyValue composed{.key = "caf\u00E9", .value = "v"};
    KeyValue decomposed = composed;
    decomposed.key = "cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<KeyValue>{}(composed), std::hash<KeyValue>{}(decomposed));
    decomposed.enabled = false;
    EXPECT_NE(composed, decomposed);
}

TEST(RequestDraftTest, KeyedFormRoundTripsWithIds) {
    RequestDraft draft = sampleDraft();
    json written = toJSON(draft);
    for (const char* key : {"method", "url", "params", "headers", "bodyMode", "rawBody",
                            "formFields", "followRedirects", "allowInsecure", "timeout"}) {
        EXPECT_TRUE(written.contains(key)) << key;
    }
    EXPECT_EQ(written["headers"][0]["id"], draft.headers[0].id.text());
    EXPECT_EQ(written["bodyMode"], "multipart");

    auto read = draftFromJSON(json::parse(written.dump()));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, draft);

    // An empty draft writes every key too.
    EXPECT_EQ(toJSON(RequestDraft{}).size(), 12u);
    EXPECT_TRUE(toJSON(RequestDraft{})["credentials"].is_null());
}

TEST(RequestDraftTest, FormFieldsCarryTheirPartTypeAndFileName) {
    RequestDraft draft = sampleDraft();
    draft.formFields[0].contentType = "application/json";
    draft.formFields[0].fileName = "r.pdf";
    const json written = toJSON(draft);
    EXPECT_EQ(written["formFields"][0]["contentType"], "application/json");
    auto read = draftFromJSON(json::parse(written.dump()));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, draft);
    RequestDraft other = draft;
    other.formFields[0].fileName.reset();
    EXPECT_NE(other, draft);

    // Drafts written before these keys existed read back unchanged: absent is none.
    const RequestDraft original = sampleDraft();
    json older = toJSON(original);
    for (json& field : older["formFields"]) {
        field.erase("contentType");
        field.erase("fileName");
    }
    read = draftFromJSON(older);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, original);
    json wrongKind = toJSON(sampleDraft());
    wrongKind["formFields"][0]["contentType"] = 1;
    EXPECT_FALSE(draftFromJSON(wrongKind).has_value());
}

TEST(RequestDraftTest, FormFieldsCarryTheirHeaderLinesAndEncoding) {
    RequestDraft draft = sampleDraft();
    // Unset, neither is written: rows keep the form they had.
    EXPECT_FALSE(toJSON(draft)["formFields"][0].contains("partHeaders"));
    EXPECT_FALSE(toJSON(draft)["formFields"][0].contains("encoder"));
    EXPECT_FALSE(toJSON(draft)["formFields"][0].contains("joinsPrevious"));
    draft.formFields[0].partHeaders = {"X-A: 1", "X-B: 2"};
    draft.formFields[0].encoder = "base64";
    draft.formFields[0].joinsPrevious = true;
    const json written = toJSON(draft);
    auto read = draftFromJSON(json::parse(written.dump()));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, draft);
    for (const auto change : {+[](FormField& f) { f.partHeaders.pop_back(); },
                              +[](FormField& f) { std::swap(f.partHeaders[0], f.partHeaders[1]); },
                              +[](FormField& f) { f.encoder.reset(); },
                              +[](FormField& f) { f.joinsPrevious = false; }}) {
        RequestDraft other = draft;
        change(other.formFields[0]);
        EXPECT_NE(other, draft);
    }
    for (const json& bad : {json(1), json("X-A: 1"), json::array({1})}) {
        json wrongKind = written;
        wrongKind["formFields"][0]["partHeaders"] = bad;
        EXPECT_FALSE(draftFromJSON(wrongKind).has_value()) << bad.dump();
    }
    json notABoolean = written;
    notABoolean["formFields"][0]["joinsPrevious"] = 1;
    EXPECT_FALSE(draftFromJSON(notABoolean).has_value());
}

TEST(RequestDraftTest, CredentialsRoundTripAndOlderDraftsHaveNone) {
    RequestDraft draft = sampleDraft();
    draft.credentials = Credentials{AuthScheme::ntlm, "ada", "p:w"};
    const json written = toJSON(draft);
    EXPECT_EQ(written["credentials"],
              (json{{"scheme", "ntlm"}, {"user", "ada"}, {"password", "p:w"}}));
    auto read = draftFromJSON(json::parse(written.dump()));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, draft);

    const RequestDraft original = sampleDraft();
    json older = toJSON(original);
    older.erase("credentials");
    read = draftFromJSON(older);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, original);

    json unknown = written;
    unknown["credentials"]["scheme"] = "basic";
    EXPECT_FALSE(draftFromJSON(unknown).has_value());
}

TEST(RequestDraftTest, ReadingIsStrict) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* messagePart;
    };
    const Case cases[] = {
        {"missing timeout", [](json& j) { j.erase("timeout"); }, "timeout"},
        {"missing headers", [](json& j) { j.erase("headers"); }, "headers"},
        {"bodyMode Raw", [](json& j) { j["bodyMode"] = "Raw"; }, "bodyMode"},
        {"bodyMode form", [](json& j) { j["bodyMode"] = "form"; }, "bodyMode"},
        {"flag as number", [](json& j) { j["allowInsecure"] = 1; }, "allowInsecure"},
        {"timeout as text", [](json& j) { j["timeout"] = "60"; }, "timeout"},
        {"malformed id", [](json& j) { j["headers"][0]["id"] = "not-a-uuid"; }, "id"},
        {"row without enabled", [](json& j) { j["headers"][0].erase("enabled"); }, "enabled"},
        {"field isFile missing", [](json& j) { j["formFields"][0].erase("isFile"); }, "isFile"},
        {"params not an array", [](json& j) { j["params"] = json::object(); }, "params"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = toJSON(sampleDraft());
        c.change(j);
        auto read = draftFromJSON(j);
        ASSERT_FALSE(read.has_value());
        EXPECT_NE(read.error().find(c.messagePart), std::string::npos) << read.error();
    }

    json withExtra = toJSON(sampleDraft());
    withExtra["somethingNew"] = 1;
    EXPECT_TRUE(draftFromJSON(withExtra).has_value());
}

TEST(RequestDraftTest, NonFiniteTimeoutsStayReadable) {
    for (double timeout : {INFINITY, -INFINITY, NAN}) {
        RequestDraft draft;
        draft.timeout = timeout;
        json written = json::parse(toJSON(draft).dump());
        auto read = draftFromJSON(written);
        ASSERT_TRUE(read.has_value()) << written.dump();
        if (std::isnan(timeout)) {
            EXPECT_TRUE(std::isnan(read->timeout));
        } else {
            EXPECT_EQ(read->timeout, timeout);
        }
    }
}

TEST(RequestDraftTest, SetHeaderReusesTheFirstRowInAnyCase) {
    RequestDraft draft;
    draft.headers = {KeyValue{.key = "Content-Type", .value = "text/plain", .enabled = false}};
    const UUID id = draft.headers[0].id;
    setHeader(draft, "content-type", "application/json");
    ASSERT_EQ(draft.headers.size(), 1u);
    EXPECT_EQ(draft.headers[0].key, "Content-Type");
    EXPECT_EQ(draft.headers[0].value, "application/json");
    EXPECT_TRUE(draft.headers[0].enabled);
    EXPECT_EQ(draft.headers[0].id, id);

    draft.headers = {KeyValue{.key = "Accept", .value = "a"},
                     KeyValue{.key = "Accept", .value = "b"}};
    setHeader(draft, "ACCEPT", "c");
    EXPECT_EQ(draft.headers[0].value, "c");
    EXPECT_EQ(draft.headers[1].value, "b");

    setHeader(draft, "X-New", "1");
    ASSERT_EQ(draft.headers.size(), 3u);
    EXPECT_EQ(draft.headers[2].key, "X-New");
}

TEST(RequestDraftTest, DeclaredContentTypeSkipsDisabledRows) {
    RequestDraft draft;
    draft.headers = {KeyValue{.key = "Content-Type", .value = "text/plain", .enabled = false}};
    EXPECT_EQ(declaredContentType(draft), std::nullopt);
    draft.headers.push_back(KeyValue{.key = "CONTENT-TYPE", .value = "application/json"});
    EXPECT_EQ(declaredContentType(draft), "application/json");
}

TEST(RequestDraftTest, SyncParamsFromURLDecodesTheQuery) {
    struct Case {
        const char* name;
        const char* url;
        std::vector<std::pair<std::string, std::string>> params;
    };
    const Case cases[] = {
        {"plain", "h.test/?a=1&b=x+y%21&c#frag", {{"a", "1"}, {"b", "x y!"}, {"c", ""}}},
        {"bad escape", "h.test?q=100%", {{"q", "100%"}}},
        {"half decodes", "h.test?a+b=c+%zz", {{"a b", "c+%zz"}}},
        {"value with equals", "h.test?k=a=b", {{"k", "a=b"}}},
        {"empty pieces", "h.test?a=1&&b=2", {{"a", "1"}, {"b", "2"}}},
        {"no query", "h.test/path", {}},
        {"bare question mark", "h.test?", {}},
        {"only ampersands", "h.test?&&", {}},
        {"escapes that are not UTF-8", "h.test?x=%FF", {{"x", "%FF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestDraft draft;
        draft.url = c.url;
        draft.params = {KeyValue{.key = "old", .value = "", .enabled = false}};
        syncParamsFromURL(draft);
        EXPECT_EQ(draft.url, c.url);
        ASSERT_EQ(draft.params.size(), c.params.size() + 1);
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(draft.params[i].key, c.params[i].first);
            EXPECT_EQ(draft.params[i].value, c.params[i].second);
            EXPECT_TRUE(draft.params[i].enabled);
        }
        EXPECT_EQ(draft.params.back().key, "old");  // disabled rows survive, last
    }
}

TEST(RequestDraftTest, SyncParamsFromURLReusesEnabledIdsByPosition) {
    RequestDraft draft;
    KeyValue e1{.key = "e1"};
    KeyValue e2{.key = "e2"};
    KeyValue d1{.key = "d1", .enabled = false};
    draft.params = {e1, d1, e2};
    draft.url = "h.test?x=1&y=2&z=3";
    syncParamsFromURL(draft);
    ASSERT_EQ(draft.params.size(), 4u);
    EXPECT_EQ(draft.params[0].id, e1.id);
    EXPECT_EQ(draft.params[1].id, e2.id);
    EXPECT_NE(draft.params[2].id, e1.id);
    EXPECT_NE(draft.params[2].id, e2.id);
    EXPECT_EQ(draft.params[3], d1);
}

TEST(TextTest, TrimmingClassesAndCaseMapping) {
    EXPECT_EQ(text::trimWhitespace("\t\u00A0 a b \u3000"), "a b");
    EXPECT_EQ(text::trimWhitespace("\na\n"), "\na\n");
    EXPECT_EQ(text::trimWhitespaceAndNewlines("\r\n\u2028 a \u0085"), "a");
    EXPECT_EQ(text::uppercased("patch"), "PATCH");
    EXPECT_EQ(text::uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(text::lowercased("\u00C9T\u00C9"), "\u00E9t\u00E9");
    EXPECT_EQ(text::repairUTF8("a\xFF"
                               "b"),
              "a\uFFFD"
              "b");
}

}  // namespace
}  // namespace sablewick
