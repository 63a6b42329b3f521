// JSONColoring.cpp: the desktop views' calls into the shared token colouring.
#include "JSONColoring.h"

#include "presentation/Highlighting.h"

namespace sablewick {
namespace {

// Hands a QString's UTF-16 storage to the shared highlighters as a view, without copying it, so
// the string must outlive each use of that view.
std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

StyledText editorColoring(const QString& text) {
    return highlightedJSON(utf16(text));
}

StyledText previewColoring(const QString& text) {
    return highlightedPreview(utf16(text));
}

StyledText plainPreview(const QString& text) {
    StyledText styled;
    styled.text = utf16(text);
    // Empty text gets no run at all, so no zero-length run is made.
    if (!text.isEmpty())
        styled.runs.push_back({0, styled.text.size(), {&colors::primaryLabel()}});
    return styled;
}

}  // namespace sablewick
