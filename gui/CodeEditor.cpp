// CodeEditor.cpp: the editor's make and update steps, its coordinator and the restyling pass.
#include "CodeEditor.h"

#include "Fonts.h"
#include "JSONColoring.h"
#include "Palette.h"
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_map>

namespace sablewick {

/// Ctrl+F opens it; Return finds the next match, Shift+Return the previous one,
/// both wrapping around; Escape closes it and returns focus to the text.
class FindBar : public QWidget {
  public:
    FindBar(QPlainTextEdit* textView, QWidget* parent) : QWidget(parent), m_textView(textView) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(4);
        m_field = new QLineEdit(this);
        m_field->setPlaceholderText(QStringLiteral("Find"));
        m_field->setClearButtonEnabled(true);
        row->addWidget(m_field, 1);
        auto* previous = new QToolButton(this);
        previous->setText(QStringLiteral("‹"));
        previous->setToolTip(QStringLiteral("Previous match"));
        auto* next = new QToolButton(this);
        next->setText(QStringLiteral("›"));
        next->setToolTip(QStringLiteral("Next match"));
        auto* done = new QToolButton(this);
        done->setText(QStringLiteral("Done"));
        row->addWidget(previous);
        row->addWidget(next);
        row->addWidget(done);
        connect(m_field, &QLineEdit::returnPressed, this, [this] { find(forward()); });
        connect(next, &QToolButton::clicked, this, [this] { find(true); });
        connect(previous, &QToolButton::clicked, this, [this] { find(false); });
        connect(done, &QToolButton::clicked, this, [this] { close(); });
        m_field->installEventFilter(this);
        hide();
    }

    void open() {
        show();
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    }

    void close() {
        hide();
        m_textView->setFocus(Qt::OtherFocusReason);
    }

    /// Selects the next (or previous) occurrence of the field's text.
    bool find(bool forwards) {
        const QString needle = m_field->text();
        if (needle.isEmpty())
            return false;
        const QTextDocument::FindFlags flags =
            forwards ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
        if (m_textView->find(needle, flags))
            return true;
        // Wrap around once from the other end.
        QTextCursor cursor = m_textView->textCursor();
        cursor.movePosition(forwards ? QTextCursor::Start : QTextCursor::End);
        m_textView->setTextCursor(cursor);
        return m_textView->find(needle, flags);
    }

    QLineEdit* field() const { return m_field; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_field && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    bool forward() const { return !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); }

    QPlainTextEdit* m_textView;
    QLineEdit* m_field;
};

namespace {

/// The plain-text view with the editor's fixed settings. Insets are viewport
/// margins, which only a subclass may set.
class EditorTextView : public QPlainTextEdit {
  public:
    explicit EditorTextView(QWidget* parent) : QPlainTextEdit(parent) {
        setViewportMargins(10, 12, 10, 12);
        document()->setDocumentMargin(0);
        setUndoRedoEnabled(true);
        // No background of its own: the enclosing view shows through.
        setFrameShape(QFrame::NoFrame);
        setBackgroundVisible(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        QPalette transparent = palette();
        transparent.setColor(QPalette::Base, Qt::transparent);
        setPalette(transparent);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setTabChangesFocus(false);
    }
};

/// One char format per colour and appearance, so that restyling a large text
/// shares formats instead of allocating one per token.
class FormatCache {
  public:
    explicit FormatCache(Appearance appearance) : m_appearance(appearance) {}

    const QTextCharFormat& format(const ColorRef& color) {
        const Key key{color.color, color.opacity};
        auto found = m_formats.find(key);
        if (found == m_formats.end()) {
            QTextCharFormat format;
            format.setForeground(qColor(color, m_appearance));
            found = m_formats.emplace(key, format).first;
        }
        return found->second;
    }

  private:
    struct Key {
        const NamedColor* color;
        double opacity;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.color) ^ std::hash<double>()(key.opacity);
        }
    };
    Appearance m_appearance;
    std::unordered_map<Key, QTextCharFormat, KeyHash> m_formats;
};

}  // namespace

QString textViewString(const QPlainTextEdit* textView) {
    // The raw text keeps no-break spaces that toPlainText would turn into spaces;
    // only the block separators become line feeds, which keeps every offset.
    QString text = textView->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void applyHighlighting(QPlainTextEdit* textView, bool on) {
    QTextDocument* document = textView ? textView->document() : nullptr;
    if (!document)
        return;
    const int length = document->characterCount() - 1;  // without the final separator

    StyledText colored;
    if (on && length > 0 && length <= editorHighlightLimit)
        colored = editorColoring(textViewString(textView));

    // Colours live in each block layout's format list rather than in the
    // document's character formats: that keeps restyling out of the undo stack
    // and out of the document's change signals. Every block gets its list
    // replaced (the reset to the plain text colour is an empty list), and one
    // markContentsDirty at the end makes the layout run once for the whole batch.
    FormatCache formats(appearanceOf(textView->palette()));
    // Runs in the plain text colour add nothing to the reset, so only token runs
    // become formats; that halves the ranges of a typical document.
    const ColorRef plain{&colors::text()};
    std::erase_if(colored.runs, [&](const StyleRun& r) { return r.color == plain; });
    auto run = colored.runs.cbegin();
    const auto runsEnd = colored.runs.cend();
    QList<QTextLayout::FormatRange> ranges;
    std::size_t blockStart = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const std::size_t blockLength = std::size_t(block.length());
        const std::size_t blockEnd = blockStart + blockLength - 1;  // without the separator
        ranges.clear();
        while (run != runsEnd && run->start + run->length <= blockStart) ++run;
        for (auto r = run; r != runsEnd && r->start < blockEnd; ++r) {
            const std::size_t from = std::max(blockStart, r->start);
            const std::size_t to = std::min(blockEnd, r->start + r->length);
            if (from < to)
                ranges.append({int(from - blockStart), int(to - from), formats.format(r->color)});
        }
        blockStart += blockLength;
        // A block whose list is already exactly this one is left as it is: the
        // outcome is the same, and most blocks are unchanged after one keystroke.
        QTextLayout* layout = block.layout();
        if (layout->formats() == ranges)
            continue;
        layout->setFormats(ranges);
    }
    document->markContentsDirty(0, length + 1);
}

QColor foregroundAt(const QPlainTextEdit* textView, int position) {
    const QTextBlock block = textView->document()->findBlock(position);
    if (block.isValid()) {
        const int offset = position - block.position();
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (offset >= range.start && offset < range.start + range.length &&
                range.format.hasProperty(QTextFormat::ForegroundBrush))
                return range.format.foreground().color();
        }
    }
    return textView->palette().color(QPalette::Text);
}

void CodeEditor::Coordinator::restyle(QPlainTextEdit* textView, bool on) {
    ++restyleCount;
    applyHighlighting(textView, on);
}

void CodeEditor::Coordinator::textDidChange(QPlainTextEdit* textView) {
    if (!textView)
        return;
    if (parent.text)
        parent.text->set(textViewString(textView));
    // With colouring off the text is left alone: new input takes the typing format.
    if (parent.highlightJSON)
        restyle(textView, true);
}

CodeEditor::CodeEditor(CodeEditorValue value, QWidget* parent)
    : QWidget(parent), m_coordinator(value), m_textView(new EditorTextView(this)) {
    m_findBar = new FindBar(m_textView, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_findBar);
    column->addWidget(m_textView, 1);

    auto* find =
        new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, m_findBar, &FindBar::open);

    m_textView->setFont(editorFont());
    m_textView->document()->setDefaultFont(editorFont());
    applyPalette();

    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            m_coordinator.textDidChange(m_textView);
    });

    m_settingText = true;
    m_textView->setPlainText(value.text ? value.text->get() : QString());
    m_settingText = false;
    adoptBinding(value.text);
    m_coordinator.lastHighlight = value.highlightJSON;
    m_coordinator.restyle(m_textView, value.highlightJSON);
}

QWidget* CodeEditor::findBar() const {
    return m_findBar;
}

void CodeEditor::updateView(CodeEditorValue value) {
    m_coordinator.parent = value;
    adoptBinding(value.text);
    const QString bound = value.text ? value.text->get() : QString();
    bool textChanged = false;
    if (textViewString(m_textView) != bound) {
        m_settingText = true;
        m_textView->setPlainText(bound);
        m_settingText = false;
        textChanged = true;
    }
    if (m_coordinator.lastHighlight == value.highlightJSON) {
        if (textChanged)
            m_coordinator.restyle(m_textView, value.highlightJSON);
    } else {
        m_coordinator.lastHighlight = value.highlightJSON;
        m_coordinator.restyle(m_textView, value.highlightJSON);
    }
}

void CodeEditor::setHighlightJSON(bool on) {
    updateView({m_coordinator.parent.text, on});
}

void CodeEditor::adoptBinding(TextBinding* binding) {
    if (m_connected == binding)
        return;
    if (m_connected)
        disconnect(m_connected, nullptr, this, nullptr);
    m_connected = binding;
    // A change made by the owner reaches the view as an update with the current value.
    if (binding)
        connect(binding, &TextBinding::changed, this, [this] { updateView(m_coordinator.parent); });
}

void CodeEditor::applyPalette() {
    // The plain text colour and the token colours are resolved for the palette in
    // force; a theme switch re-resolves them.
    m_appearance = appearanceOf(palette());
    QPalette textPalette = m_textView->palette();
    textPalette.setColor(QPalette::Text, qColor(colors::text(), m_appearance));
    m_textView->setPalette(textPalette);
    QTextCharFormat typing;
    typing.setFont(editorFont());
    m_textView->setCurrentCharFormat(typing);
}

void CodeEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_textView)
        return;
    const Appearance before = m_appearance;
    applyPalette();
    if (m_appearance != before)
        m_coordinator.restyle(m_textView, m_coordinator.lastHighlight);
}

}  // namespace sablewick
