// JSONColoring.cpp: token colouring for the desktop views.
#include "JSONColoring.h"

#include "Fonts.h"
#include <QRegularExpression>

#include <array>
#include <cstdint>
#include <vector>

namespace sablewick {
namespace {

// Stand-in until the shared colouring lands: same four patterns, same order,
// later rules win per code unit.
enum Kind : std::uint8_t { base, number, keyword, string, key };

struct TokenColors {
    ColorRef base, number, keyword, string, key;
    ColorRef of(Kind kind) const {
        switch (kind) {
            case Kind::base:
                return this->base;
            case Kind::number:
                return this->number;
            case Kind::keyword:
                return this->keyword;
            case Kind::string:
                return this->string;
            case Kind::key:
                return this->key;
        }
        return this->base;
    }
};

const std::array<std::pair<Kind, QRegularExpression>, 4>& rules() {
    static const std::array<std::pair<Kind, QRegularExpression>, 4> compiled = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        std::array<std::pair<Kind, QRegularExpression>, 4> list{{
            {number,
             QRegularExpression(R"((?<=[\s\[:,])-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)", options)},
            {keyword, QRegularExpression(R"(\b(?:true|false|null)\b)", options)},
            {string, QRegularExpression(R"("(?:[^"\\]|\\.)*")", options)},
            {key, QRegularExpression(R"("(?:[^"\\]|\\.)*"(?=\s*:))", options)},
        }};
        for (auto& [kind, pattern] : list) pattern.optimize();
        return list;
    }();
    return compiled;
}

StyledText colored(const QString& text, const TokenColors& palette, std::optional<FontSpec> font) {
    std::vector<Kind> kinds(static_cast<std::size_t>(text.size()), base);
    for (const auto& [kind, pattern] : rules()) {
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            std::fill_n(kinds.begin() + match.capturedStart(), match.capturedLength(), kind);
        }
    }
    StyledText styled;
    styled.text.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<std::size_t>(text.size()));
    std::size_t start = 0;
    for (std::size_t i = 1; i <= kinds.size(); ++i) {
        if (i == kinds.size() || kinds[i] != kinds[start]) {
            styled.runs.push_back({start, i - start, palette.of(kinds[start]), font});
            start = i;
        }
    }
    return styled;
}

}  // namespace

StyledText editorColoring(const QString& text) {
    static const TokenColors palette{{&colors::text()},
                                     {&colors::orange()},
                                     {&colors::pink()},
                                     {&colors::green()},
                                     {&colors::blue()}};
    return colored(text, palette, FontSpec{});
}

StyledText previewColoring(const QString& text) {
    static const TokenColors palette{{&colors::primaryLabel(), 0.85},
                                     {&colors::orange()},
                                     {&colors::pink()},
                                     {&colors::green()},
                                     {&colors::blue()}};
    return colored(text, palette, std::nullopt);
}

StyledText plainPreview(const QString& text) {
    StyledText styled;
    styled.text.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<std::size_t>(text.size()));
    if (!text.isEmpty())
        styled.runs.push_back({0, styled.text.size(), {&colors::primaryLabel()}});
    return styled;
}

}  // namespace sablewick
