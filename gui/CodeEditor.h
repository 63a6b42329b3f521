// CodeEditor.h: the editable plain-text code view with JSON colouring that follows every edit.
#pragma once

#include "presentation/Colors.h"

#include "TextBinding.h"
#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace sablewick {

class FindBar;

/// Longest text, in UTF-16 code units, that the editor colours after an edit.
inline constexpr int editorHighlightLimit = 299'999;

/// The editor value: the owner's text and whether it is coloured as JSON.
struct CodeEditorValue {
    TextBinding* text = nullptr;
    bool highlightJSON = false;
};

/// Restyles the whole text of `textView` in one batch: every colour is reset to
/// the editor text colour, then, when `on` and the text has 1 to 299,999 UTF-16
/// code units, the JSON token colours are applied. Layout runs once per call.
void applyHighlighting(QPlainTextEdit* textView, bool on);

/// The colour drawn at UTF-16 `position` of `textView`'s text.
QColor foregroundAt(const QPlainTextEdit* textView, int position);

/// The text view's string as the binding holds it (lines joined by line feeds).
QString textViewString(const QPlainTextEdit* textView);

/// An editor on screen: a plain-text view (rich text off, undo on, no automatic
/// substitutions, editor font, insets 10 by 12, no background) with a find bar
/// on Ctrl+F, kept in step with its binding both ways.
class CodeEditor : public QWidget {
  public:
    /// Links the editor to the value last handed to it and remembers which
    /// highlighting the text was last styled for.
    class Coordinator {
      public:
        explicit Coordinator(CodeEditorValue parent) : parent(parent) {}
        /// After each user edit: writes the text into the binding and, when
        /// colouring is on, restyles the text.
        void textDidChange(QPlainTextEdit* textView);

        CodeEditorValue parent;      ///< replaced on every update
        bool lastHighlight = false;  ///< the highlighting the text was last styled for
        int restyleCount = 0;        ///< calls to applyHighlighting so far

      private:
        friend class CodeEditor;
        void restyle(QPlainTextEdit* textView, bool on);
    };

    /// Makes the view for `value`: sets the bound text and styles it once.
    explicit CodeEditor(CodeEditorValue value, QWidget* parent = nullptr);

    /// Brings the view up to date with `value`: copies the bound text into the
    /// view when it differs, and restyles only when the text or the
    /// highlighting changed.
    void updateView(CodeEditorValue value);
    /// Shorthand for `updateView` with the current binding.
    void setHighlightJSON(bool on);

    QPlainTextEdit* textView() const { return m_textView; }
    const Coordinator& coordinator() const { return m_coordinator; }
    /// The find bar; hidden until Ctrl+F.
    QWidget* findBar() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void adoptBinding(TextBinding* binding);
    void applyPalette();

    Coordinator m_coordinator;
    QPlainTextEdit* m_textView;
    FindBar* m_findBar;
    QPointer<TextBinding> m_connected;
    Appearance m_appearance = Appearance::light;
    bool m_settingText = false;  ///< programmatic sets are not user edits
};

}  // namespace sablewick
