// DataOptions.cpp: data and form options, the body decision, query percent-encoding.
#include "curl_import/DataOptions.h"

#include "model/Text.h"
#include "presentation/JSONFormatter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sablewick {

namespace {

// One flag per byte; built once and shared by every caller, the import URL included.
const std::array<bool, 256>& queryValueAllowed() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> allowed{};
        for (char c = 'A'; c <= 'Z'; ++c) allowed[static_cast<unsigned char>(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c) allowed[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c) allowed[static_cast<unsigned char>(c)] = true;
        for (char c : std::string_view("-._~!$'()*,;:@/?"))
            allowed[static_cast<unsigned char>(c)] = true;
        return allowed;
    }();
    return table;
}

std::string joinedWithAmpersands(std::vector<std::string>&& parts) {
    if (parts.size() == 1) {
        return std::move(parts.front());
    }
    std::size_t size = parts.empty() ? 0 : parts.size() - 1;
    for (const std::string& part : parts) {
        size += part.size();
    }
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            joined.push_back('&');
        }
        joined.append(parts[i]);
    }
    return joined;
}

bool hasHeaderNamed(const RequestDraft& draft, std::string_view lowerName) {
    for (const KeyValue& row : draft.headers) {
        if (text::lowercased(row.key) == lowerName) {
            return true;
        }
    }
    return false;
}

constexpr int indentWidth = 2;

// Re-indenting puts every value on a line of its own, indented by its depth, so
// deeply nested text grows quadratically: a megabyte of nested arrays would
// become hundreds of gigabytes. Real JSON grows a few times at most; beyond
// this bound the body stays as written.
constexpr std::size_t maxGrowthFactor = 16;
constexpr std::size_t minGrowthAllowance = std::size_t{64} << 10;

// What one byte outside strings adds to the re-indented text: `base` bytes, plus a
// line break's indentation when `newLine`, after the depth changed by `depth`.
struct ByteCost {
    std::int8_t depth = 0;
    std::uint8_t base = 1;
    std::uint8_t newLine = 0;
};

const std::array<ByteCost, 256>& byteCosts() {
    static const std::array<ByteCost, 256> table = [] {
        std::array<ByteCost, 256> costs;
        // Filled explicitly: g++ 12 zero-fills "costs{}" and skips the member defaults.
        costs.fill(ByteCost{});
        costs['['] = costs['{'] = {1, 2, 1};
        costs[']'] = costs['}'] = {-1, 2, 1};
        costs[','] = {0, 2, 1};
        costs[':'] = {0, 2, 0};
        costs[' '] = costs['\t'] = costs['\n'] = costs['\r'] = {0, 0, 0};
        return costs;
    }();
    return table;
}

// The running state of the size bound between blocks.
struct BoundState {
    std::int64_t size = 0;
    std::int64_t depth = 0;
    bool inString = false;
    bool escaped = false;  // the next byte follows an odd run of backslashes
};

void addBytesOneByOne(BoundState& state, const char* p, const char* end, int width) {
    const auto& costs = byteCosts();
    for (; p < end; ++p) {
        const char c = *p;
        const bool isEscaped = state.escaped;
        state.escaped = c == '\\' && !isEscaped;
        if (c == '"' && !isEscaped) {
            state.inString = !state.inString;
            ++state.size;
        } else if (state.inString) {
            ++state.size;
        } else {
            const ByteCost cost = costs[static_cast<unsigned char>(c)];
            state.depth += cost.depth;
            state.size += cost.base + cost.newLine * width * state.depth;
        }
    }
}

#if defined(__SSE2__)
struct Block {
    __m128i part[4];
};

std::uint64_t bytesEqual(const Block& block, char c, char orBits = 0) {
    const __m128i needle = _mm_set1_epi8(c);
    const __m128i bits = _mm_set1_epi8(orBits);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_or_si128(block.part[i], bits);
        const auto found =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
        mask |= static_cast<std::uint64_t>(found) << (16 * i);
    }
    return mask;
}

// Without -mpopcnt, std::popcount is a library call; this stays inline.
int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The bytes that follow an odd-length run of backslashes (the escaped bytes), with
// `carry` saying whether the block before ended in such a run. The carry
// arithmetic is the well-known one of SIMD JSON scanners.
std::uint64_t escapedBytes(std::uint64_t backslashes, std::uint64_t& carry) {
    constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
    constexpr std::uint64_t oddBits = ~evenBits;
    const std::uint64_t startEdges = backslashes & ~(backslashes << 1);
    const std::uint64_t evenStartMask = evenBits ^ carry;
    const std::uint64_t evenStarts = startEdges & evenStartMask;
    const std::uint64_t oddStarts = startEdges & ~evenStartMask;
    const std::uint64_t evenCarries = backslashes + evenStarts;
    std::uint64_t oddCarries = 0;
    const bool endsOdd = __builtin_add_overflow(backslashes, oddStarts, &oddCarries);
    oddCarries |= carry;
    carry = endsOdd ? 1 : 0;
    const std::uint64_t evenCarryEnds = evenCarries & ~backslashes;
    const std::uint64_t oddCarryEnds = oddCarries & ~backslashes;
    return (evenCarryEnds & oddBits) | (oddCarryEnds & evenBits);
}

// Bit i set when an odd number of bits at or below i are set in `x`.
std::uint64_t prefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}
#endif

}  // namespace

std::size_t reindentedSizeBound(std::string_view json, int indentWidth, std::size_t limit,
                                SizeBound precision) {
    const auto cap = static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX / 2));
    BoundState state;
    const char* p = json.data();
    const char* const end = p + json.size();
#if defined(__SSE2__)
    // 64 bytes at a time: masks of quotes, escapes and structural bytes, strings by
    // a prefix XOR of the unescaped quotes; only brackets and commas are visited.
    // Outside the blocks white space counts nothing, inside them one byte.
    std::uint64_t escapeCarry = 0;
    std::uint64_t stringCarry = 0;
    while (end - p >= 64 && state.size <= cap) {
        Block block;
        for (int i = 0; i < 4; ++i) {
            block.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        }
        const std::uint64_t escaped = escapedBytes(bytesEqual(block, '\\'), escapeCarry);
        const std::uint64_t quotes = bytesEqual(block, '"') & ~escaped;
        const std::uint64_t inString = prefixXor(quotes) ^ stringCarry;
        stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
        const std::uint64_t outside = ~inString;
        // "[" and "{" differ only in the 0x20 bit, and so do "]" and "}".
        const std::uint64_t opens = bytesEqual(block, '{', 0x20) & outside;
        const std::uint64_t closes = bytesEqual(block, '}', 0x20) & outside;
        const std::uint64_t commas = bytesEqual(block, ',') & outside;
        const std::uint64_t colons = bytesEqual(block, ':') & outside;
        // White space outside strings counts as one byte here (it is dropped when
        // re-indenting): a little over the exact figure, and cheaper.
        state.size += 64 + bitCount(opens | closes | commas | colons);
        if (precision == SizeBound::blockwise) {
            // No line of the block is deeper than its depth at the start plus its
            // opening brackets.
            const int opened = bitCount(opens);
            state.size += static_cast<std::int64_t>(indentWidth) *
                          bitCount(opens | closes | commas) * (state.depth + opened);
            state.depth += opened - bitCount(closes);
        } else {
            for (std::uint64_t events = opens | closes | commas; events != 0;
                 events &= events - 1) {
                const int i = std::countr_zero(events);
                state.depth += static_cast<std::int64_t>((opens >> i) & 1) -
                               static_cast<std::int64_t>((closes >> i) & 1);
                state.size += indentWidth * state.depth;
            }
        }
        p += 64;
    }
    state.escaped = escapeCarry != 0;
    state.inString = stringCarry != 0;
#endif
    // The rest in slices, so that a hostile text stops soon after passing the cap.
    while (p < end && state.size <= cap) {
        const char* sliceEnd = end - p > 4096 ? p + 4096 : end;
        addBytesOneByOne(state, p, sliceEnd, indentWidth);
        p = sliceEnd;
    }
    return static_cast<std::size_t>(std::clamp<std::int64_t>(state.size, 0, cap + 1));
}

namespace {

// The cheaper blockwise figure settles real JSON; only when it passes the limit
// is the exact one worth its price.
bool reindentationFits(std::string_view json, int width) {
    const std::size_t limit = json.size() * maxGrowthFactor + minGrowthAllowance;
    return reindentedSizeBound(json, width, limit, SizeBound::blockwise) <= limit ||
           reindentedSizeBound(json, width, limit, SizeBound::exact) <= limit;
}

}  // namespace

void applyBodyOption(CurlBodyState& state, std::string_view option,
                     std::optional<std::string> value, std::vector<std::string>& warnings) {
    if (option == "-d" || option == "--data" || option == "--data-ascii" ||
        option == "--data-binary") {
        state.sawData = true;
        if (value) {
            if (value->starts_with('@')) {
                warnings.push_back("Body is read from file \u201C" + value->substr(1) +
                                   "\u201D \u2014 paste the file's content into the Body tab.");
            }
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "--data-raw") {
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "--data-urlencode") {
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(encodeDataURLArgument(*value));
        }
    } else if (option == "--json") {
        state.jsonMode = true;
        state.sawData = true;
        if (value) {
            state.dataParts.push_back(*std::move(value));
        }
    } else if (option == "-F" || option == "--form") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::no));
        }
    } else if (option == "--form-string") {
        if (value) {
            state.formRows.push_back(parseFormArgument(*value, FormLiteral::yes));
        }
    }
}

FinishedBody finishBody(CurlBodyState&& state, RequestDraft& draft, std::string urlText,
                        GetMode getMode) {
    // GET mode applies only to data that has values; a form, or a data option
    // without a value, still gives a body.
    if (getMode == GetMode::on && !state.dataParts.empty()) {
        urlText.push_back(urlText.find('?') == std::string::npos ? '?' : '&');
        urlText.append(joinedWithAmpersands(std::move(state.dataParts)));
        return {std::move(urlText), "GET"};
    }
    if (!state.formRows.empty()) {
        draft.bodyMode = BodyMode::multipart;
        draft.formFields = std::move(state.formRows);
        // The request builder writes its own multipart type with its own boundary.
        std::erase_if(draft.headers, [](const KeyValue& row) {
            return text::lowercased(row.key) == "content-type" &&
                   text::lowercased(row.value).starts_with("multipart/");
        });
        return {std::move(urlText), "POST"};
    }
    if (!state.sawData) {
        return {std::move(urlText), "GET"};
    }
    draft.bodyMode = BodyMode::raw;
    draft.rawBody = joinedWithAmpersands(std::move(state.dataParts));
    const bool declared = declaredContentType(draft).has_value();
    // Set when the body was just checked as JSON, so re-indenting need not check it again.
    bool checkedValid = false;
    if (state.jsonMode) {
        if (!declared) {
            setHeader(draft, "Content-Type", "application/json");
        }
        if (!hasHeaderNamed(draft, "accept")) {
            setHeader(draft, "Accept", "application/json");
        }
    } else if (!declared) {
        checkedValid = isJSONText(draft.rawBody);
        setHeader(draft, "Content-Type",
                  checkedValid ? "application/json" : "application/x-www-form-urlencoded");
    }
    // Re-indentation follows the type actually declared, the user's own included.
    const std::optional<std::string> contentType = declaredContentType(draft);
    if (contentType && text::lowercased(*contentType).find("json") != std::string::npos) {
        if (reindentationFits(draft.rawBody, indentWidth)) {
            if (checkedValid) {
                const std::string_view trimmed = text::trimWhitespaceAndNewlines(draft.rawBody);
                draft.rawBody = prettyJSONHead(trimmed, indentWidth, SIZE_MAX).text;
            } else if (std::optional<std::string> pretty = prettyJSON(draft.rawBody, indentWidth)) {
                draft.rawBody = *std::move(pretty);
            }
        }
    }
    return {std::move(urlText), "POST"};
}

FormField parseFormArgument(std::string_view argument, FormLiteral literal) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::string_view rest =
        equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    if (literal == FormLiteral::no && (rest.starts_with('@') || rest.starts_with('<'))) {
        // ";type=..." and ";filename=..." after the path are dropped.
        const std::string_view path = rest.substr(1, rest.find(';') - 1);
        return FormField{.name = std::string(name), .value = std::string(path), .isFile = true};
    }
    return FormField{.name = std::string(name), .value = std::string(rest), .isFile = false};
}

std::string encodeDataURLArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return percentEncodeQueryValue(argument);
    }
    const std::string_view name = argument.substr(0, equals);
    std::string encoded = percentEncodeQueryValue(argument.substr(equals + 1));
    if (name.empty()) {
        return encoded;
    }
    std::string out;
    out.reserve(name.size() + 1 + encoded.size());
    out.append(name).append("=").append(encoded);
    return out;
}

bool isJSONText(std::string_view text) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
    if (!trimmed.starts_with('{') && !trimmed.starts_with('[')) {
        return false;
    }
    // The same check prettyJSON makes, so that a body typed as JSON here is also
    // re-indented.
    return isValidJSON(trimmed);
}

std::string percentEncodeQueryValue(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    const auto& allowed = queryValueAllowed();
    std::size_t escapes = 0;
    for (unsigned char byte : text) escapes += allowed[byte] ? 0 : 1;
    std::string out;
    out.resize(text.size() + 2 * escapes);
    char* cursor = out.data();
    for (unsigned char byte : text) {
        if (allowed[byte]) {
            *cursor++ = static_cast<char>(byte);
        } else {
            *cursor++ = '%';
            *cursor++ = hexDigits[byte >> 4];
            *cursor++ = hexDigits[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace sablewick
