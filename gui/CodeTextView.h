// CodeTextView.h: a read-only view of styled text, as the result card's preview uses it.
#pragma once

#include "presentation/StyledText.h"

#include <QFont>
#include <QWidget>

namespace sablewick {

/// Shows `text` read-only: line feeds break lines, each run drawn in its colour
/// (resolved for the palette at paint time) and its font, or `baseFont()` when
/// the run carries none. When `wraps`, lines wrap at the view's width and the
/// view grows in height to show every line; otherwise lines are clipped.
class CodeTextView : public QWidget {
  public:
    CodeTextView(StyledText text, bool wraps, QWidget* parent = nullptr);

    const StyledText& text() const { return m_text; }
    bool wraps() const { return m_wraps; }

    /// The font of runs that carry none (and of uncovered text).
    void setBaseFont(const QFont& font);
    /// Extra space between lines, in pixels (0 by default).
    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }

    /// The colour drawn at UTF-16 `position`, resolved for the current palette.
    QColor colorAt(std::size_t position) const;

    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    /// Lays out every line at `width` (unbounded when not wrapping); draws them
    /// when `painter` is given. Returns the size taken.
    QSizeF layOut(qreal width, class QPainter* painter) const;

    StyledText m_text;
    bool m_wraps;
    qreal m_lineSpacing = 0;
};

}  // namespace sablewick
