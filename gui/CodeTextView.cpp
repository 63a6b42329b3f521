// CodeTextView.cpp: line layout and painting of read-only styled text.
#include "CodeTextView.h"

#include "Fonts.h"
#include "Palette.h"
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace sablewick {

CodeTextView::CodeTextView(StyledText text, bool wraps, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_wraps(wraps) {
    // Preferred, not Fixed, vertically: a fixed policy would cap the height at the
    // unwrapped size hint, cutting wrapped lines off.
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void CodeTextView::setBaseFont(const QFont& font) {
    setFont(font);
    updateGeometry();
    update();
}

void CodeTextView::setLineSpacing(qreal spacing) {
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

QColor CodeTextView::colorAt(std::size_t position) const {
    for (const StyleRun& run : m_text.runs) {
        if (position >= run.start && position < run.start + run.length)
            return qColor(run.color, palette());
    }
    return palette().color(QPalette::WindowText);
}

QSizeF CodeTextView::layOut(qreal width, QPainter* painter) const {
    const QString all = QString::fromUtf16(m_text.text.data(), qsizetype(m_text.text.size()));
    const Appearance appearance = appearanceOf(palette());
    QTextOption option;
    option.setWrapMode(m_wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

    qreal y = 0;
    qreal widest = 0;
    bool firstLine = true;
    auto run = m_text.runs.begin();
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();

        QTextLayout layout(all.mid(start, end - start), font());
        layout.setTextOption(option);
        // Runs are sorted: skip those that end before this line, take those that overlap.
        QList<QTextLayout::FormatRange> formats;
        while (run != m_text.runs.end() && qsizetype(run->start + run->length) <= start) ++run;
        for (auto r = run; r != m_text.runs.end() && qsizetype(r->start) < end; ++r) {
            const qsizetype from = std::max(start, qsizetype(r->start));
            const qsizetype to = std::min(end, qsizetype(r->start + r->length));
            if (to <= from)
                continue;
            QTextCharFormat format;
            format.setForeground(qColor(r->color, appearance));
            if (r->font)
                format.setFont(codeFont(*r->font));
            formats.append({int(from - start), int(to - from), format});
        }
        layout.setFormats(formats);

        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (m_wraps)
                line.setLineWidth(width);
            if (!firstLine)
                y += m_lineSpacing;
            firstLine = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, QPointF(0, 0));
        start = end + 1;
    }
    return QSizeF(widest, y);
}

int CodeTextView::heightForWidth(int width) const {
    return qCeil(layOut(width, nullptr).height());
}

QSize CodeTextView::sizeHint() const {
    const QSizeF natural = layOut(QWIDGETSIZE_MAX, nullptr);
    return QSize(qCeil(natural.width()), qCeil(natural.height()));
}

QSize CodeTextView::minimumSizeHint() const {
    if (!m_wraps)
        return sizeHint();
    // The real height comes from heightForWidth once the width is known; asking
    // for it at the unlaid-out default width would demand a very tall minimum.
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * 8, metrics.height());
}

void CodeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layOut(width(), &painter);
}

}  // namespace sablewick
