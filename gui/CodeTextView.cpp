// CodeTextView.cpp: line layout and painting of read-only styled text.
#include "CodeTextView.h"

#include "Fonts.h"
#include "Palette.h"
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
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
    // Focus by click or Tab, so that Ctrl+C reaches the view; an I-beam says the
    // text can be selected.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
}

QString CodeTextView::allText() const {
    return QString::fromUtf16(m_text.text.data(), qsizetype(m_text.text.size()));
}

QString CodeTextView::selectedText() const {
    const qsizetype from = std::min(m_anchor, m_cursor);
    return allText().mid(from, std::max(m_anchor, m_cursor) - from);
}

void CodeTextView::select(qsizetype start, qsizetype end) {
    const qsizetype size = qsizetype(m_text.text.size());
    m_anchor = std::clamp<qsizetype>(start, 0, size);
    m_cursor = std::clamp<qsizetype>(end, 0, size);
    update();
}

void CodeTextView::copy() const {
    const QString selected = selectedText();
    QGuiApplication::clipboard()->setText(selected.isEmpty() ? allText() : selected);
}

qsizetype CodeTextView::positionAt(const QPointF& point) const {
    qsizetype position = qsizetype(m_text.text.size());
    layOut(m_wraps || m_elides ? width() : QWIDGETSIZE_MAX, nullptr, &point, &position);
    return position;
}

void CodeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const qsizetype position = positionAt(event->position());
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : position, position);
}

void CodeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        select(m_anchor, positionAt(event->position()));
}

void CodeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        select(0, qsizetype(m_text.text.size()));
}

void CodeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select(0, qsizetype(m_text.text.size()));
        return;
    }
    QWidget::keyPressEvent(event);  // Escape and the rest go on to the window
}

void CodeTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    connect(menu.addAction(selectedText().isEmpty() ? QStringLiteral("Copy All")
                                                    : QStringLiteral("Copy")),
            &QAction::triggered, this, &CodeTextView::copy);
    connect(menu.addAction(QStringLiteral("Select All")), &QAction::triggered, this,
            [this] { select(0, qsizetype(m_text.text.size())); });
    menu.exec(event->globalPos());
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

void CodeTextView::setElidesLines(bool elides) {
    m_elides = elides;
    updateGeometry();
    update();
}

void CodeTextView::setBackgroundColor(const QColor& background) {
    m_background = background;
    update();
}

QColor CodeTextView::inkOf(const ColorRef& color) const {
    const QColor wanted = qColor(color, palette());
    return m_background.isValid() ? readableColor(wanted, m_background) : wanted;
}

QColor CodeTextView::colorAt(std::size_t position) const {
    for (const StyleRun& run : m_text.runs) {
        if (position >= run.start && position < run.start + run.length)
            return inkOf(run.color);
    }
    return palette().color(QPalette::WindowText);
}

QString CodeTextView::shownLine(int line) const {
    const QString text = allText().section(QLatin1Char('\n'), line, line);
    if (!m_elides || m_wraps)
        return text;
    return fontMetrics().elidedText(text, Qt::ElideRight, width());
}

void CodeTextView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void CodeTextView::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

QSizeF CodeTextView::layOut(qreal width, QPainter* painter, const QPointF* hit,
                            qsizetype* hitPosition) const {
    const QString all = allText();
    const qsizetype selectionStart = std::min(m_anchor, m_cursor);
    const qsizetype selectionEnd = std::max(m_anchor, m_cursor);
    bool hitFound = false;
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

        QString lineText = all.mid(start, end - start);
        // A line wider than the view ends in "…" at its edge; the runs keep their
        // colours over what is left, and "…" takes the colour of what it replaces.
        qsizetype kept = lineText.size();
        if (m_elides && !m_wraps && width < QWIDGETSIZE_MAX) {
            const QString elided = fontMetrics().elidedText(lineText, Qt::ElideRight, int(width));
            if (elided != lineText) {
                kept = std::max<qsizetype>(0, elided.size() - 1);
                lineText = lineText.left(kept) + QChar(0x2026);
            }
        }
        QTextLayout layout(lineText, font());
        layout.setTextOption(option);
        // Runs are sorted: skip those that end before this line, take those that overlap.
        QList<QTextLayout::FormatRange> formats;
        while (run != m_text.runs.end() && qsizetype(run->start + run->length) <= start) ++run;
        for (auto r = run; r != m_text.runs.end() && qsizetype(r->start) < end; ++r) {
            const qsizetype from = std::max(start, qsizetype(r->start));
            qsizetype to = std::min(end, qsizetype(r->start + r->length));
            if (kept < end - start) {
                // The ellipsis, at `kept`, is coloured by the run that covered it.
                const qsizetype ellipsis = start + kept;
                to = from <= ellipsis && ellipsis < to ? ellipsis + 1 : std::min(to, ellipsis);
            }
            if (to <= from)
                continue;
            QTextCharFormat format;
            format.setForeground(inkOf(r->color));
            if (r->font)
                format.setFont(codeFont(*r->font));
            formats.append({int(from - start), int(to - from), format});
        }
        layout.setFormats(formats);

        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Set on every line: a line is laid out, and has a height, only then.
            line.setLineWidth(m_wraps ? width : qreal(QWIDGETSIZE_MAX));
            if (!firstLine)
                y += m_lineSpacing;
            firstLine = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
            // The first line whose bottom (with the spacing after it) is below the point.
            if (hit && !hitFound && hit->y() < y + m_lineSpacing) {
                hitFound = true;
                *hitPosition = start + line.xToCursor(hit->x());
            }
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        if (painter) {
            QList<QTextLayout::FormatRange> selection;
            const qsizetype from = std::max(start, selectionStart);
            const qsizetype to = std::min(end, selectionEnd);
            if (to > from) {
                QTextCharFormat selected;
                selected.setBackground(palette().brush(QPalette::Highlight));
                selected.setForeground(palette().brush(QPalette::HighlightedText));
                selection.append({int(from - start), int(to - from), selected});
            }
            layout.draw(painter, QPointF(0, 0), selection);
        }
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
    layOut(m_wraps || m_elides ? width() : QWIDGETSIZE_MAX, &painter);
    if (hasFocus()) {
        // Where the keys go: a frame in the accent colour around the text.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace sablewick
