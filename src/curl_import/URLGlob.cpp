// URLGlob.cpp: the text is read once into plain pieces and patterns; the
// combinations are then counted before any is made.
#include "curl_import/URLGlob.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace sablewick {
namespace {

constexpr std::string_view globSpecials = "{}[],";

// One piece of a globbed text: plain text, or the values of one pattern.
struct GlobPiece {
    std::vector<std::string> values;  // one value for plain text; none past the limit
    std::size_t count = 1;            // how many values the piece stands for
};

struct Problem {
    std::string reason;
};

std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// The values of "[...]" with `inside` between the brackets; none when it is no range
// curl takes. Past `limit` values, only their count is given.
std::optional<GlobPiece> rangeValues(std::string_view inside, std::size_t limit) {
    std::uint64_t step = 1;
    if (const std::size_t colon = inside.find(':'); colon != std::string_view::npos) {
        const std::optional<std::uint64_t> parsed = number(inside.substr(colon + 1));
        if (!parsed || *parsed == 0) {
            return std::nullopt;
        }
        step = *parsed;
        inside = inside.substr(0, colon);
    }
    const std::size_t dash = inside.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view low = inside.substr(0, dash);
    const std::string_view high = inside.substr(dash + 1);
    GlobPiece piece;
    std::vector<std::string>& values = piece.values;
    const auto isLetter = [](std::string_view s) {
        return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
    };
    if (isLetter(low) && isLetter(high)) {
        if (low[0] > high[0] || (low[0] >= 'a') != (high[0] >= 'a')) {
            return std::nullopt;
        }
        piece.count = static_cast<std::size_t>((high[0] - low[0]) / step + 1);
        for (std::size_t k = 0; k < piece.count && piece.count <= limit; ++k) {
            values.emplace_back(1, static_cast<char>(low[0] + static_cast<char>(k * step)));
        }
        return piece;
    }
    const std::optional<std::uint64_t> from = number(low);
    const std::optional<std::uint64_t> to = number(high);
    if (!from || !to || *from > *to) {
        return std::nullopt;
    }
    const std::size_t width = low.starts_with('0') ? low.size() : 0;
    const std::uint64_t span = (*to - *from) / step;
    piece.count = span >= SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(span + 1);
    for (std::uint64_t n = *from; n <= *to && piece.count <= limit; n += step) {
        std::string digits = std::to_string(n);
        if (digits.size() < width) {
            digits.insert(0, width - digits.size(), '0');
        }
        values.push_back(std::move(digits));
        if (*to - n < step) {
            break;
        }
    }
    return piece;
}

// Whether "[...]" holds what curl leaves plain: nothing, or an IPv6 address.
bool plainBrackets(std::string_view inside) {
    if (inside.empty()) {
        return true;
    }
    if (inside.find(':') == std::string_view::npos) {
        return false;
    }
    for (const char c : inside) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.' && c != '%') {
            return false;
        }
    }
    return true;
}

// Reads `text` into pieces, or says why curl would refuse it.
std::vector<GlobPiece> readPieces(std::string_view text, std::size_t limit, Problem& problem) {
    std::vector<GlobPiece> pieces;
    std::string plain;
    const auto flushPlain = [&] {
        if (!plain.empty()) {
            pieces.push_back(GlobPiece{{std::move(plain)}, 1});
            plain.clear();
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() &&
            globSpecials.find(text[i + 1]) != std::string_view::npos) {
            plain.push_back(text[++i]);
        } else if (c == '{') {
            std::vector<std::string> values(1);
            std::size_t j = i + 1;
            for (; j < text.size() && text[j] != '}'; ++j) {
                if (text[j] == '{') {
                    problem.reason = "nested brace";
                    return {};
                }
                if (text[j] == '\\' && j + 1 < text.size() &&
                    globSpecials.find(text[j + 1]) != std::string_view::npos) {
                    values.back().push_back(text[++j]);
                } else if (text[j] == ',') {
                    values.emplace_back();
                } else {
                    values.back().push_back(text[j]);
                }
            }
            if (j == text.size()) {
                problem.reason = "unmatched brace";
                return {};
            }
            if (values.size() == 1 && values.front().empty()) {
                problem.reason = "empty string within braces";
                return {};
            }
            flushPlain();
            const std::size_t count = values.size();
            pieces.push_back(GlobPiece{std::move(values), count});
            i = j;
        } else if (c == '[') {
            const std::size_t close = text.find(']', i + 1);
            if (close == std::string_view::npos) {
                problem.reason = "unmatched bracket";
                return {};
            }
            const std::string_view inside = text.substr(i + 1, close - i - 1);
            if (plainBrackets(inside)) {
                plain.append(text.substr(i, close - i + 1));
                i = close;
                continue;
            }
            std::optional<GlobPiece> range = rangeValues(inside, limit);
            if (!range) {
                problem.reason = "bad range";
                return {};
            }
            flushPlain();
            pieces.push_back(*std::move(range));
            i = close;
        } else {
            plain.push_back(c);
        }
    }
    flushPlain();
    return pieces;
}

}  // namespace

bool mayHoldGlob(std::string_view text) {
    return text.find_first_of("{[\\") != std::string_view::npos;
}

GlobExpansion expandGlob(std::string_view text, std::size_t limit) {
    GlobExpansion expansion;
    Problem problem;
    const std::vector<GlobPiece> pieces = readPieces(text, limit, problem);
    if (!problem.reason.empty()) {
        expansion.outcome = GlobExpansion::Outcome::invalid;
        expansion.problem = std::move(problem.reason);
        expansion.texts.emplace_back(text);
        expansion.count = 1;
        return expansion;
    }
    std::size_t count = 1;
    for (const GlobPiece& piece : pieces) {
        // Saturates past the limit: the exact figure of a flood doesn't matter.
        count = count > SIZE_MAX / piece.count ? SIZE_MAX : count * piece.count;
    }
    expansion.count = count;
    if (count > limit) {
        expansion.outcome = GlobExpansion::Outcome::tooMany;
        return expansion;
    }
    expansion.texts.reserve(count);
    std::vector<std::size_t> at(pieces.size(), 0);
    for (std::size_t made = 0; made < count; ++made) {
        std::string out;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            out.append(pieces[p].values[at[p]]);
        }
        expansion.texts.push_back(std::move(out));
        // The last pattern changes fastest.
        for (std::size_t p = pieces.size(); p-- > 0;) {
            if (++at[p] < pieces[p].values.size()) {
                break;
            }
            at[p] = 0;
        }
    }
    return expansion;
}

}  // namespace sablewick
