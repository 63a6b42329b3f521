// RunResultSummary.cpp: the summary of a run, computed so that a large body is read
// once: one validating scan answers the JSON test and the item count, and the
// preview is built from the first lines only, never from the whole body.
#include "actions/RunResultSummary.h"

#include "actions/BackgroundJSONCheck.h"
#include "actions/BodyKind.h"
#include "actions/LargeBuffer.h"
#include "http/HostNames.h"
#include "json/JSONFormatter.h"
#include "json/JSONScan.h"
#include "json/JSONStreamScan.h"
#include "json/UTF8Check.h"
#include "model/Charsets.h"
#include "model/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace sablewick {
namespace {

constexpr std::size_t previewLineLimit = 14;
constexpr std::size_t previewCharacterLimit = 44;
constexpr std::string_view ellipsis = "\u2026";

struct ReasonPhrase {
    std::int64_t code;
    std::string_view phrase;
};

// Sorted by code for the binary search.
constexpr std::array<ReasonPhrase, 43> reasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {418, "I'm a Teapot"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
}};

// The generic phrase of a code's class, for codes the table does not list.
std::string_view genericPhrase(std::int64_t code) {
    if (code >= 100 && code <= 199) {
        return "informational";
    }
    if (code >= 200 && code <= 299) {
        return "success";
    }
    if (code >= 300 && code <= 399) {
        return "redirection";
    }
    if (code >= 400 && code <= 499) {
        return "client error";
    }
    if (code >= 500 && code <= 599) {
        return "server error";
    }
    return "unknown status";
}

// Words are runs of characters between spaces, tabs and line breaks; each starts
// upper-case and goes on lower-case.
std::string capitalizedWords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wordStart = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = text::decodeUTF8(text, pos);
        const std::string_view character = text.substr(start, pos - start);
        if (text::isWhitespaceOrNewline(c)) {
            out += character;
            wordStart = true;
        } else {
            out += wordStart ? text::uppercased(character) : text::lowercased(character);
            wordStart = false;
        }
    }
    return out;
}

// A number of whole or fractional units: `scaled` counts units / 10^decimals.
// Trailing zeros of the fraction are dropped ("2 MB", "1.5 MB", "3.25 GB").
std::string unitText(std::uint64_t scaled, unsigned decimals, std::string_view unit) {
    std::uint64_t power = 1;
    for (unsigned i = 0; i < decimals; ++i) {
        power *= 10;
    }
    std::uint64_t fraction = scaled % power;
    unsigned digits = decimals;
    while (digits > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    if (digits == 0) {
        return fmt::format("{} {}", scaled / power, unit);
    }
    return fmt::format("{}.{:0{}} {}", scaled / power, fraction, digits, unit);
}

// ---- Preview ----

// A line cut to at most 44 user-perceived characters. The line is read only as far
// as needed, so a body that is one long line costs no more than a short one.
class LineClipper {
  public:
    /// `raw` may hold ill-formed UTF-8, which shows as U+FFFD.
    std::string clip(std::string_view raw) {
        // Every character takes a byte at least: a line this short can't reach the
        // limit, and needs no segmenting into characters.
        if (raw.size() <= previewCharacterLimit) {
            return text::isValidUTF8(raw) ? std::string(raw) : text::repairUTF8(raw);
        }
        std::size_t want = 256;
        for (;;) {
            std::size_t cut = raw.size();
            if (want < raw.size()) {
                // A byte that is not a continuation byte starts a new sequence, so
                // decoding the prefix gives a prefix of the decoded line.
                cut = want;
                while (cut < raw.size() && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) {
                    ++cut;
                }
            }
            const std::string_view prefix = raw.substr(0, cut);
            const bool complete = cut == raw.size();
            std::optional<std::string> clipped;
            if (text::isValidUTF8(prefix)) {
                clipped = clipKnown(prefix, complete);
            } else {
                clipped = clipKnown(text::repairUTF8(prefix), complete);
            }
            if (clipped) {
                return std::move(*clipped);
            }
            want *= 4;
        }
    }

  private:
    // Clips `text`, which is either the whole line (`complete`) or a prefix of it.
    // No answer when the prefix is too short to tell.
    std::optional<std::string> clipKnown(std::string_view text, bool complete) {
        // Grapheme boundaries strictly inside the text cannot move when more text
        // follows; only the extent of the last cluster can. So once the 45th cluster
        // has started, the line is known to be too long and the first 43 are final.
        std::array<std::size_t, previewCharacterLimit + 1> ends{};  // end of each cluster
        std::size_t clusters = 0;
        text::forEachGrapheme(text, [&](std::size_t, std::size_t end) {
            ends[clusters++] = end;
            return clusters < ends.size();
        });
        if (clusters > previewCharacterLimit && ends[previewCharacterLimit - 1] < text.size()) {
            std::string out(text.substr(0, ends[previewCharacterLimit - 2]));
            out += ellipsis;
            return out;
        }
        if (complete) {
            return std::string(text);
        }
        return std::nullopt;
    }
};

struct Preview {
    std::string text;
    bool truncated = false;
};

// The next line feed at or after `from` that is not the second half of a carriage
// return and line feed pair (that pair is one character and does not split).
std::size_t nextLineBreak(std::string_view text, std::size_t from) {
    while (from < text.size()) {
        const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const auto pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (pos == 0 || text[pos - 1] != '\r') {
            return pos;
        }
        from = pos + 1;
    }
    return std::string_view::npos;
}

// The first 14 lines of `source`, each clipped; only the line breaks up to the
// 14th are looked for. Line feeds are ASCII and never part of an ill-formed
// sequence, so splitting the raw bytes splits the decoded text the same way.
Preview previewOf(std::string_view source) {
    Preview preview;
    LineClipper clipper;
    std::size_t start = 0;
    for (std::size_t line = 0; line < previewLineLimit; ++line) {
        const std::size_t end = nextLineBreak(source, start);
        if (line > 0) {
            preview.text.push_back('\n');
        }
        if (end == std::string_view::npos) {
            preview.text += clipper.clip(source.substr(start));
            return preview;
        }
        preview.text += clipper.clip(source.substr(start, end - start));
        start = end + 1;
    }
    // A 14th line break means there is a 15th line.
    preview.truncated = true;
    return preview;
}

// ---- Body analysis ----

bool isJSONSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool onlyJSONSpace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isJSONSpace);
}

bool startsLikeJSON(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}

// A Content-Type that says its body is JSON: "json" in its media type, in any case.
bool typeSaysJSON(const std::optional<std::string>& contentType) {
    const std::optional<std::string> mediaType = mediaTypeOfField(contentType);
    return mediaType && mediaType->find("json") != std::string::npos;
}

// What a scan found of a text that may be JSON: everything the JSON decision reads.
struct JSONEvidence {
    bool typeSaysJSON = false;
    /// The first character that isn't white space is "{" or "[".
    bool startsLikeJSON = false;
    /// The scan of the text trimmed of white space and line breaks; none was needed
    /// (left invalid) when neither the type nor the first character says JSON.
    JSONScan scan;
    /// The text is well-formed UTF-8.
    bool isUTF8 = true;
    /// What the trim took off both ends is JSON white space alone.
    bool endsAreJSONSpace = true;
};

struct JSONDecision {
    bool isJSON = false;
    /// The text is valid JSON, to be shown re-indented (the repaired text when
    /// `repaired`).
    bool isValid = false;
    /// The decision is about the text with its ill-formed UTF-8 replaced.
    bool repaired = false;
    std::optional<std::int64_t> itemCount;
};

// The JSON decision, the one for a body in memory and for one checked as it streamed.
// `repairedIsValid` answers whether the repaired text is valid JSON; it is asked only
// when the bytes are ill-formed and no valid JSON as they are.
template <typename RepairedIsValid>
JSONDecision decideJSON(const JSONEvidence& evidence, RepairedIsValid repairedIsValid) {
    JSONDecision decision;
    JSONScan scan = evidence.scan;
    if (!scan.isValid && !evidence.isUTF8) {
        // The body's text differs from its bytes: the test runs on the repaired text,
        // and the raw bytes, being ill-formed, hold no JSON to count.
        scan.isValid = repairedIsValid();
        scan.arrayCount.reset();
        decision.repaired = true;
    } else if (scan.isValid && !evidence.endsAreJSONSpace) {
        // The raw bytes allow only JSON white space around the value.
        scan.arrayCount.reset();
    }
    decision.isJSON = evidence.typeSaysJSON || (evidence.startsLikeJSON && scan.isValid);
    if (decision.isJSON) {
        decision.isValid = scan.isValid;
        decision.itemCount = scan.arrayCount;
    }
    return decision;
}

// The decision when the text could not be scanned: what its type says.
JSONDecision unscannedJSON(bool typeSaysJSON) {
    return decideJSON(JSONEvidence{.typeSaysJSON = typeSaysJSON}, [] { return false; });
}

// Everything the JSON test, the item count and the preview need from the body,
// from one validating scan. The body is used in place unless it is ill-formed
// UTF-8 and looks like JSON; then the repaired text is kept here, so the object
// is neither copied nor moved.
class BodyAnalysis {
  public:
    BodyAnalysis(std::string_view body, bool typeSaysJSON) {
        try {
            analyse(body, typeSaysJSON);
        } catch (const std::bad_alloc&) {
            // The check needs memory that grows with the nesting (or a repaired
            // copy of the body): without it the card still shows the raw body.
            m_repaired = std::string();
            json = unscannedJSON(typeSaysJSON);
            jsonText = {};
        }
    }
    BodyAnalysis(const BodyAnalysis&) = delete;
    BodyAnalysis& operator=(const BodyAnalysis&) = delete;

    JSONDecision json;
    /// The trimmed text the decision is about; when `json.isValid`, the preview is it
    /// re-indented, not the body.
    std::string_view jsonText;

  private:
    void analyse(std::string_view body, bool typeSaysJSON) {
        const std::string_view trimmed = text::trimWhitespaceAndNewlines(body);
        JSONEvidence evidence{.typeSaysJSON = typeSaysJSON,
                              .startsLikeJSON = startsLikeJSON(trimmed)};
        if (typeSaysJSON || evidence.startsLikeJSON) {
            // A valid scan has also proved the trimmed text well-formed UTF-8, and the
            // trimmed ends are white-space characters, so the body is its own text.
            evidence.scan = scanJSON(trimmed);
            evidence.isUTF8 = evidence.scan.isValid || isUTF8(body);
            if (evidence.scan.isValid) {
                const auto before = static_cast<std::size_t>(trimmed.data() - body.data());
                evidence.endsAreJSONSpace = onlyJSONSpace(body.substr(0, before)) &&
                                            onlyJSONSpace(body.substr(before + trimmed.size()));
            }
        }
        std::string_view repairedText;
        json = decideJSON(evidence, [&] {
            m_repaired = text::repairUTF8(body);
            repairedText = text::trimWhitespaceAndNewlines(m_repaired);
            return scanJSON(repairedText).isValid;
        });
        jsonText = json.repaired ? repairedText : trimmed;
    }

    std::string m_repaired;
};

}  // namespace

std::string reasonPhrase(std::int64_t statusCode) {
    const auto* found = std::lower_bound(
        reasonPhrases.begin(), reasonPhrases.end(), statusCode,
        [](const ReasonPhrase& entry, std::int64_t code) { return entry.code < code; });
    if (found != reasonPhrases.end() && found->code == statusCode) {
        return std::string(found->phrase);
    }
    return capitalizedWords(genericPhrase(statusCode));
}

std::string timeText(double seconds) {
    if (seconds < 1.0 && seconds > -1e15) {
        // std::round rounds halves away from zero; adding 0.0 turns -0 into 0.
        return fmt::format("{:.0f} ms", std::round(seconds * 1000.0) + 0.0);
    }
    return fmt::format("{:.2f} s", seconds);
}

std::string sizeText(std::uint64_t byteCount) {
    if (byteCount == 0) {
        return "0 bytes";
    }
    if (byteCount == 1) {
        return "1 byte";
    }
    if (byteCount < 1000) {
        return fmt::format("{} bytes", byteCount);
    }
    struct Unit {
        std::string_view name;
        unsigned decimals;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    std::uint64_t divisor = 1000;
    std::size_t u = 0;
    while (u + 1 < units.size() && byteCount / 1000 >= divisor) {
        divisor *= 1000;
        ++u;
    }
    // Round half up in exact integer arithmetic; a value that rounds up to 1000 of
    // a unit is shown in the next unit ("999,999 bytes" reads "1 MB").
    for (;;) {
        std::uint64_t power = 1;
        for (unsigned i = 0; i < units[u].decimals; ++i) {
            power *= 10;
        }
        const std::uint64_t step = divisor / power;  // bytes per last shown digit
        const std::uint64_t scaled = byteCount / step + (byteCount % step >= step / 2 ? 1 : 0);
        if (scaled < 1000 * power || u + 1 == units.size()) {
            return unitText(scaled, units[u].decimals, units[u].name);
        }
        divisor *= 1000;
        ++u;
    }
}

std::string bodyText(const HTTPResult& result) {
    return text::repairUTF8(result.body);
}

bool looksLikeJSON(const HTTPResult& result) {
    return BodyAnalysis(result.body, typeSaysJSON(contentTypeField(result.fieldsInOrder)))
        .json.isJSON;
}

namespace {

/// How much of a streamed body's text is kept for the preview. The preview needs only
/// its first lines; a body whose first lines take more than this shows those that fit.
constexpr std::size_t keptTextBytes = std::size_t(1) << 20;

/// The offset of the first character of `text` that isn't white space or a line break.
std::size_t leadingSpaceEnd(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!text::isWhitespaceOrNewline(text::decodeUTF8(text, next))) {
            break;
        }
        pos = next;
    }
    return pos;
}

/// How much of the kept text is looked at for what the preview will need.
constexpr std::size_t previewSpan = 16 * 1024;

/// The text a streamed summary keeps. A short one is an ordinary string; one that
/// grows past `largeFrom` moves, once, into a LargeBuffer with room for all that is
/// kept, so that a kept megabyte neither reallocates as it grows nor costs a first
/// touch of each of its pages.
class KeptText {
  public:
    explicit KeptText(std::size_t capacity) : m_capacity(capacity) {}
    std::size_t size() const { return m_large.data() != nullptr ? m_size : m_small.size(); }
    std::string_view view() const {
        return m_large.data() != nullptr ? std::string_view(m_large.data(), m_size)
                                         : std::string_view(m_small);
    }
    /// Appends what fits of `bytes` within the capacity; how much that was.
    std::size_t append(std::string_view bytes) {
        bytes = bytes.substr(0, m_capacity - size());
        if (m_large.data() == nullptr) {
            if (m_small.size() + bytes.size() <= largeFrom) {
                m_small.append(bytes);
                return bytes.size();
            }
            m_large = LargeBuffer(m_capacity);
            std::memcpy(m_large.data(), m_small.data(), m_small.size());
            m_size = m_small.size();
            m_small = std::string();
        }
        std::memcpy(m_large.data() + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
        return bytes.size();
    }

  private:
    static constexpr std::size_t largeFrom = 64 * 1024;
    std::size_t m_capacity;
    std::string m_small;
    LargeBuffer m_large;
    std::size_t m_size = 0;  // of m_large
};

}  // namespace

struct BodySummary::State {
    explicit State(std::size_t keep) : keep(keep), text(keep) {}

    std::size_t keep;
    /// The Content-Type the body's kind is decided by: the response's field, given to
    /// `begin` or, without it, read from the result's fields.
    std::optional<std::string> contentType;
    bool begun = false;
    /// The body when it is read in place (the one-shot summary of a kept body).
    std::optional<std::string_view> borrowed;
    std::uint64_t size = 0;

    // A streamed body: its first bytes until they decide its kind, then its text (decoded
    // from its charset, without a byte order mark) up to `keep` bytes, and the JSON
    // check of all of it.
    std::string head;
    std::optional<BodyKind> kind;
    std::unique_ptr<CharsetDecoder> decoder;
    KeptText text;             ///< the first `keep` bytes of the text
    bool textComplete = true;  ///< `text` holds all of it
    std::string decodedPiece;  ///< reused for each decoded piece
    /// The file the body also goes into (followFile), when there is one, and where in
    /// the body the bytes given to `addText` end.
    FileDescriptor file;
    std::uint64_t textEnd = 0;
    /// The JSON check of a text that outgrows what is kept, on a thread of its own.
    std::unique_ptr<BackgroundJSONCheck> checker;
    /// Loads ICU while the body arrives, when the preview will need it.
    std::thread icuLoader;
    bool checkFailed = false;  ///< the scan ran out of memory
    bool finished = false;
    std::optional<JSONStreamVerdict> verdict;

    void decide(bool last) {
        kind = classifyBody(
            contentType ? std::optional<std::string_view>(*contentType) : std::nullopt, head);
        if (!kind->binary && kind->charset) {
            decoder = CharsetDecoder::open(*kind->charset);
        }
        std::string bytes = std::move(head);
        head = std::string();
        if (!kind->binary) {
            addText(std::string_view(bytes).substr(std::min(bytes.size(), kind->byteOrderMark)),
                    last);
        }
    }

    void addText(std::string_view bytes, bool last) {
        if (decoder) {
            decodedPiece.clear();
            decoder->decode(bytes, last, decodedPiece);
            bytes = decodedPiece;
        }
        if (textComplete) {
            const std::size_t room = keep - text.size();
            text.append(bytes);
            if (bytes.size() <= room) {
                return;  // all of it is kept: the one-shot summary reads it at the end
            }
            // The text outgrows what is kept: from here it is checked as it comes,
            // from its start.
            textComplete = false;
            checker = std::make_unique<BackgroundJSONCheck>(typeSaysJSON(contentType));
            // `text` no longer changes: the check reads it where it is.
            checker->feedInPlace(text.view());
            loadICUForPreview();
            bytes.remove_prefix(room);
            if (file.get() >= 0 && !decoder) {
                // The rest is read back from the file.
                checker->followFile(file.get(), textEnd - bytes.size());
            }
        }
        checker->feedWritten(bytes);
    }

    ~State() {
        if (icuLoader.joinable()) {
            icuLoader.join();
        }
    }

    /// Loading ICU takes milliseconds that the summary would otherwise wait for after
    /// a long transfer: when the kept text's first lines aren't ASCII, a thread loads it
    /// while the body still arrives.
    void loadICUForPreview() {
        const std::string_view first = text.view().substr(0, previewSpan);
        if (std::all_of(first.begin(), first.end(),
                        [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
            return;
        }
        try {
            icuLoader = std::thread([] { text::loadICUAhead(); });
        } catch (const std::system_error&) {
            // Loaded when the preview needs it.
        }
    }

    void finish() {
        if (finished) {
            return;
        }
        finished = true;
        textEnd = size;
        if (!kind) {
            decide(true);
        } else if (decoder) {
            addText({}, true);
        }
        if (kind->binary || textComplete) {
            return;
        }
        BackgroundJSONCheck::Outcome outcome = checker->finish();
        if (icuLoader.joinable()) {
            icuLoader.join();
        }
        checker.reset();
        verdict = std::move(outcome.verdict);
        checkFailed = !verdict;
    }
};

BodySummary::BodySummary() : m_state(std::make_unique<State>(keptTextBytes)) {}
BodySummary::BodySummary(std::size_t keptText) : m_state(std::make_unique<State>(keptText)) {}
BodySummary::~BodySummary() = default;

void BodySummary::begin(const ResponseHead& head) {
    m_state->contentType = head.contentType;
    m_state->begun = true;
}

bool BodySummary::write(std::string_view bytes) {
    State& state = *m_state;
    state.size += bytes.size();
    if (!state.kind) {
        const std::size_t wanted = bodySniffBytes - state.head.size();
        state.head.append(bytes.substr(0, wanted));
        bytes.remove_prefix(std::min(bytes.size(), wanted));
        if (state.head.size() < bodySniffBytes) {
            return true;
        }
        state.textEnd = state.size - bytes.size();
        state.decide(false);
    }
    state.textEnd = state.size;
    if (!state.kind->binary) {
        state.addText(bytes, false);
    }
    return true;
}

void BodySummary::followFile(int fd) {
    m_state->file = FileDescriptor::copyOf(fd);
}

void BodySummary::readInPlace(std::string_view body) {
    m_state->borrowed = body;
    m_state->size = body.size();
}

std::uint64_t BodySummary::size() const {
    return m_state->size;
}

RunResultSnippet makeRunResultSnippet(std::string_view command, const RequestDraft& draft,
                                      const HTTPResult& result) {
    BodySummary body;
    body.readInPlace(result.body);
    return makeRunResultSnippet(command, draft, result, body);
}

namespace {

// The summary's JSON facts and preview of a body's text. `text` is all of it, or only its
// first bytes when `verdict` (the streamed check of all of it) is given.
void summariseText(RunResultSnippet& snippet, std::string_view text, bool typeSaysJSON,
                   const std::optional<JSONStreamVerdict>& verdict) {
    Preview preview;
    bool previewed = false;
    if (!verdict) {
        const BodyAnalysis body(text, typeSaysJSON);
        snippet.isJSON = body.json.isJSON;
        snippet.itemCount = body.json.itemCount;
        if (body.json.isValid) {
            try {
                // Only the lines the preview shows are re-indented.
                PrettyJSONHead head = prettyJSONHead(body.jsonText, 2, previewLineLimit);
                preview = previewOf(head.text);
                preview.truncated = head.hasMore;
                previewed = true;
            } catch (const std::bad_alloc&) {
                // Re-indenting keeps the open containers: the raw lines need nothing.
            }
        }
    } else {
        const JSONDecision json = decideJSON(
            JSONEvidence{.typeSaysJSON = typeSaysJSON,
                         .startsLikeJSON =
                             verdict->firstCharacter &&
                             (*verdict->firstCharacter == '{' || *verdict->firstCharacter == '['),
                         .scan = verdict->scan,
                         .isUTF8 = verdict->isUTF8,
                         .endsAreJSONSpace = verdict->trimmedEndsAreJSONSpace},
            [&] { return verdict->isValidRepaired; });
        snippet.isJSON = json.isJSON;
        snippet.itemCount = json.itemCount;
        if (json.isValid) {
            try {
                const std::string repairedText =
                    json.repaired ? text::repairUTF8(text) : std::string();
                std::string_view source = json.repaired ? std::string_view(repairedText) : text;
                source.remove_prefix(leadingSpaceEnd(source));
                const PrettyJSONHead head = prettyJSONHeadOfPrefix(source, 2, previewLineLimit);
                preview = previewOf(head.text);
                const std::size_t shown =
                    head.text.empty()
                        ? 0
                        : std::size_t(std::count(head.text.begin(), head.text.end(), '\n')) + 1;
                preview.truncated = head.hasMore || verdict->prettyLineCount > int(shown);
                previewed = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (!previewed) {
        preview = previewOf(text);
        // Kept text that ends before its 15th line: more of it followed.
        preview.truncated = preview.truncated || verdict.has_value();
    }
    snippet.preview = text::withVisibleFormatCharacters(preview.text);
    snippet.truncated = preview.truncated;
}

}  // namespace

RunResultSnippet makeRunResultSnippet(std::string_view command, const RequestDraft& draft,
                                      const HTTPResult& result, const BodySummary& bodySummary) {
    BodySummary::State& state = *bodySummary.m_state;
    if (!state.begun) {
        state.contentType = contentTypeField(result.fieldsInOrder);
    }
    const std::optional<std::string> mediaType = mediaTypeOfField(state.contentType);
    const bool typeSaysJSONText = typeSaysJSON(state.contentType);
    std::optional<BodyKind> kind;
    std::string_view text;
    std::optional<std::string> decoded;
    if (state.borrowed) {
        // A whole body in memory: decided as a streamed one is, from its first bytes.
        text = *state.borrowed;
        kind =
            classifyBody(state.contentType, text.substr(0, std::min(text.size(), bodySniffBytes)));
        // Text in another charset is summed up as the UTF-8 it decodes to.
        if (!kind->binary) {
            text.remove_prefix(kind->byteOrderMark);
            if (kind->charset) {
                decoded = decodedText(text, *kind->charset);
                if (decoded) {
                    text = *decoded;
                }
            }
        }
    } else {
        state.finish();
        kind = state.kind;
        text = state.text.view();
    }
    RunResultSnippet snippet;
    snippet.command = std::string(command);
    // The summary names what was requested; after a redirect it also says where the
    // answer came from and with which method: a DELETE answered 303 and then 200 by
    // GET /items did not delete with a 200.
    const bool redirected = result.redirectCount > 0 && result.finalURL;
    snippet.method = draft.method;
    snippet.url = draft.url;
    snippet.redirectCount = redirected ? static_cast<std::int64_t>(result.redirectCount) : 0;
    if (redirected) {
        snippet.finalURL = readableURL(*result.finalURL);
        if (result.finalMethod != draft.method) {
            snippet.finalMethod = result.finalMethod;
        }
    }
    snippet.statusCode = result.statusCode;
    snippet.statusText = reasonPhrase(result.statusCode);
    snippet.time = timeText(result.duration);
    snippet.size = sizeText(bodySummary.size());
    // A server chooses these texts: no bidirectional control or other invisible
    // format character of theirs may reorder or hide what the card shows.
    if (mediaType) {
        snippet.contentType = text::withVisibleFormatCharacters(*mediaType);
    }
    if (kind->binary) {
        snippet.isBinary = true;
        snippet.preview = binaryAnnouncement(mediaType, bodySummary.size());
        return snippet;
    }
    // How every output reads the body's text: the charset and byte order mark decided here.
    snippet.textCharset = kind->charset;
    snippet.byteOrderMark = kind->byteOrderMark;
    if (state.checkFailed) {
        // As for a whole body whose check ran out of memory: the raw text.
        snippet.isJSON = unscannedJSON(typeSaysJSONText).isJSON;
        const Preview preview = previewOf(text);
        snippet.preview = text::withVisibleFormatCharacters(preview.text);
        snippet.truncated = preview.truncated || !state.textComplete;
        return snippet;
    }
    summariseText(snippet, text, typeSaysJSONText, state.borrowed ? std::nullopt : state.verdict);
    return snippet;
}

std::optional<std::string> bodyTextOf(const RunResultSnippet& snippet, std::string_view body) {
    if (snippet.isBinary) {
        return std::nullopt;
    }
    const std::string_view bytes = body.substr(std::min(body.size(), snippet.byteOrderMark));
    if (snippet.textCharset) {
        if (auto decoded = decodedText(bytes, *snippet.textCharset)) {
            return decoded;
        }
    }
    return text::isValidUTF8(bytes) ? std::string(bytes) : text::repairUTF8(bytes);
}

}  // namespace sablewick
