// MethodBadgeView.h: the desktop widget that draws a MethodBadge.
#pragma once

#include "presentation/MethodBadge.h"

#include <QString>
#include <QWidget>

namespace sablewick {

/// Draws `badge`: the method upper-cased in its method colour on the same colour
/// at 0.14 opacity, filling a rounded rectangle of radius 5, with the badge's
/// font and padding. Fixed size on both axes; colours follow the palette.
class MethodBadgeView : public QWidget {
  public:
    explicit MethodBadgeView(MethodBadge badge, QWidget* parent = nullptr);

    const MethodBadge& badge() const { return m_badge; }
    /// The shown text: the method upper-cased.
    const QString& text() const { return m_text; }
    /// The text colour for the current palette: the method colour, darkened or
    /// lightened until it reads on the tint (4.5:1).
    QColor foregroundColor() const;
    /// The fill colour for the current palette.
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MethodBadge m_badge;
    MethodBadgeLayout m_layout;
    QString m_text;
};

}  // namespace sablewick
