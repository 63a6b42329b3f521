// CodeTextView.h: a read-only view of styled text, as the result card's preview uses it.
#pragma once

#include "presentation/StyledText.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace sablewick {

/// Shows `text` read-only: line feeds break lines, each run drawn in its colour
/// (resolved for the palette at paint time) and its font, or `baseFont()` when
/// the run carries none. When `wraps`, lines wrap at the view's width and the
/// view grows in height to show every line; otherwise lines are clipped.
/// The text can be selected with the mouse (a double click selects it all) or
/// Ctrl+A, and Ctrl+C copies the selection, or all of the text when none.
class CodeTextView : public QWidget {
  public:
    CodeTextView(StyledText text, bool wraps, QWidget* parent = nullptr);

    const StyledText& text() const { return m_text; }
    bool wraps() const { return m_wraps; }

    /// The font of runs that carry none (and of uncovered text).
    void setBaseFont(const QFont& font);
    /// Makes a view that doesn't wrap end each line that is wider than the view with
    /// "…" at the view's width, measured in pixels, so a wider view shows more.
    void setElidesLines(bool elides);
    bool elidesLines() const { return m_elides; }
    /// The background the text is drawn on: each run's colour is darkened or
    /// lightened as far as it takes to read on it (`readableColor`). None by default.
    void setBackgroundColor(const QColor& background);
    /// Line `line` as drawn at the current width (with "…" when cut).
    QString shownLine(int line) const;

    /// Extra space between lines, in pixels (0 by default).
    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }

    /// The selected text; empty when nothing is selected.
    QString selectedText() const;
    /// Selects the UTF-16 range [`start`, `end`), clamped to the text.
    void select(qsizetype start, qsizetype end);
    /// Copies the selection, or all of the text when none, to the clipboard.
    void copy() const;

    /// The colour drawn at UTF-16 `position`, resolved for the current palette.
    QColor colorAt(std::size_t position) const;

    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    /// Lays out every line at `width` (unbounded when not wrapping); draws them
    /// when `painter` is given. Returns the size taken. When `hit` is given, sets
    /// `*hitPosition` to the text position nearest to that point.
    QSizeF layOut(qreal width, class QPainter* painter, const QPointF* hit = nullptr,
                  qsizetype* hitPosition = nullptr) const;
    qsizetype positionAt(const QPointF& point) const;
    QString allText() const;

    StyledText m_text;
    qsizetype m_anchor = 0;  ///< where the selection started
    qsizetype m_cursor = 0;  ///< where it ends; equal to m_anchor when nothing is selected
    /// The colour run `color` is drawn in.
    QColor inkOf(const ColorRef& color) const;

    bool m_wraps;
    bool m_elides = false;
    QColor m_background;
    qreal m_lineSpacing = 0;
};

}  // namespace sablewick
