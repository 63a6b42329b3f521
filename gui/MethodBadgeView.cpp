// MethodBadgeView.cpp: sizing and drawing of the method badge.
#include "MethodBadgeView.h"

#include "Fonts.h"
#include "Palette.h"
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace sablewick {
namespace {

// Sizes and paints a badge whose text and layout are fixed in the constructor. The size hint adds
// the padding to the measured text and painting takes the same padding off the widget's rectangle,
// so both must keep using this helper. Colours are worked out from the palette on each call, so a
// theme change leaves no stored colour to update.
QMarginsF padding(const MethodBadgeLayout& layout) {
    return QMarginsF(layout.horizontalPadding, layout.verticalPadding, layout.horizontalPadding,
                     layout.verticalPadding);
}

}  // namespace

// The later initialisers read m_badge after the argument was moved into it, so m_badge must stay
// declared before m_layout and m_text.
MethodBadgeView::MethodBadgeView(MethodBadge badge, QWidget* parent)
    : QWidget(parent),
      m_badge(std::move(badge)),
      m_layout(methodBadgeLayout(m_badge)),
      m_text(QString::fromStdString(methodBadgeText(m_badge))) {
    setFont(codeFont(m_layout.font));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MethodBadgeView::foregroundColor() const {
    // The method colour, as dark (or light) as its small text needs on the tint.
    const QColor tint = composited(palette().color(QPalette::Window), backgroundColor());
    return readableColor(qColor(methodBadgeForeground(m_badge), palette()), tint);
}

QColor MethodBadgeView::backgroundColor() const {
    return qColor(methodBadgeBackground(m_badge), palette());
}

QSize MethodBadgeView::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QSizeF text(metrics.horizontalAdvance(m_text), metrics.height());
    const QMarginsF pad = padding(m_layout);
    // Rounded up so that a fraction of a pixel isn't cut off the text: 30.2 wide with 6 on each
    // side gives 43.
    return QSize(qCeil(text.width() + pad.left() + pad.right()),
                 qCeil(text.height() + pad.top() + pad.bottom()));
}

void MethodBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_layout.cornerRadius, m_layout.cornerRadius);
    painter.fillPath(shape, backgroundColor());

    painter.setPen(foregroundColor());
    painter.setFont(font());
    painter.drawText(QRectF(rect()).marginsRemoved(padding(m_layout)), Qt::AlignCenter, m_text);
}

}  // namespace sablewick
