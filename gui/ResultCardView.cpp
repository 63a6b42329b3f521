// ResultCardView.cpp: layout and drawing of the desktop result card.
#include "ResultCardView.h"

#include "AppIcon.h"
#include "CodeTextView.h"
#include "Fonts.h"
#include "JSONColoring.h"
#include "MethodBadgeView.h"
#include "Palette.h"
#include "card/ResultCard.h"
#include "card/StatusColor.h"
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtMath>

namespace sablewick {
namespace {

constexpr int cardPadding = 12;
constexpr int cardSpacing = 10;
constexpr int rowSpacing = 7;
constexpr int previewPadding = 10;
constexpr int previewSpacing = 6;
constexpr qreal previewLineSpacing = 1.5;
constexpr int previewLineLength = 44;  // the summary never makes preview lines longer

QString qString(const std::string& text) {
    return QString::fromStdString(text);
}

/// One line of text in a named colour, elided where it does not fit.
class TextLine : public QWidget {
  public:
    TextLine(QString text, const QFont& font, ColorRef color, Qt::TextElideMode elide,
             QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_color(color), m_elide(elide) {
        setFont(font);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const QString& text() const { return m_text; }

    /// Makes the line selectable as a whole: a click selects it (drawn highlighted),
    /// and Ctrl+C or the context menu copies `copied`, the whole of what the line
    /// may show shortened.
    void setCopiedText(QString copied) {
        m_copied = std::move(copied);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
    }
    bool isSelected() const { return m_selected; }
    void copy() const { QGuiApplication::clipboard()->setText(m_copied); }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(m_text) + 1, metrics.height());
    }
    QSize minimumSizeHint() const override {
        return QSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3,
                     QFontMetrics(font()).height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QString shown = metrics.elidedText(m_text, m_elide, width());
        if (m_selected) {
            painter.fillRect(
                QRect(0, 0, std::min(width(), metrics.horizontalAdvance(shown) + 1), height()),
                palette().brush(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(qColor(m_color, palette()));
        }
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (m_copied.isEmpty() || event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        setSelected(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        // A right click keeps the selection for the context menu.
        if (event->reason() != Qt::PopupFocusReason)
            setSelected(false);
        QWidget::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_copied.isEmpty() && event->matches(QKeySequence::Copy))
            return copy();
        if (!m_copied.isEmpty() && event->matches(QKeySequence::SelectAll))
            return setSelected(true);
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (m_copied.isEmpty())
            return QWidget::contextMenuEvent(event);
        QMenu menu(this);
        connect(menu.addAction(QStringLiteral("Copy Address")), &QAction::triggered, this,
                [this] { copy(); });
        menu.exec(event->globalPos());
    }

  private:
    void setSelected(bool selected) {
        m_selected = selected;
        update();
    }

    QString m_text;
    QString m_copied;
    bool m_selected = false;
    ColorRef m_color;
    Qt::TextElideMode m_elide;
};

/// The coloured status capsule: dot, code and reason phrase, never stretched.
class StatusPill : public QWidget {
  public:
    StatusPill(std::int64_t code, QString phrase, QWidget* parent)
        : QWidget(parent),
          m_color(&statusColor(code)),
          m_code(QString::number(code)),
          m_phrase(std::move(phrase)),
          m_codeFont(systemFont(17, QFont::Bold)),
          m_phraseFont(systemFont(14, QFont::DemiBold)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(m_code + QLatin1Char(' ') + m_phrase);
    }

    QSize sizeHint() const override {
        const QFontMetrics code(m_codeFont);
        const QFontMetrics phrase(m_phraseFont);
        const int width = dot + rowSpacing + code.horizontalAdvance(m_code) + rowSpacing +
                          phrase.horizontalAdvance(m_phrase);
        const int height = std::max({dot, code.height(), phrase.height()});
        return QSize(width + 2 * horizontalPadding, height + 2 * verticalPadding);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(palette());
        const QColor color = qColor(*m_color, appearance);
        const QRectF bounds(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, qColor(ColorRef{m_color, 0.16}, appearance));

        const QRect content = rect().adjusted(horizontalPadding, verticalPadding,
                                              -horizontalPadding, -verticalPadding);
        int x = content.left();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, content.center().y() + 0.5 - dot / 2.0, dot, dot));
        x += dot + rowSpacing;

        painter.setPen(color);
        painter.setFont(m_codeFont);
        const int codeWidth = QFontMetrics(m_codeFont).horizontalAdvance(m_code);
        painter.drawText(QRect(x, content.top(), codeWidth, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_code);
        x += codeWidth + rowSpacing;
        painter.setFont(m_phraseFont);
        painter.drawText(QRect(x, content.top(), content.right() - x + 1, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_phrase);
    }

  private:
    static constexpr int dot = 8;
    static constexpr int horizontalPadding = 11;
    static constexpr int verticalPadding = 5;

    const NamedColor* m_color;
    QString m_code;
    QString m_phrase;
    QFont m_codeFont;
    QFont m_phraseFont;
};

/// The preview's tinted, outlined rounded box; its children are laid out inside.
class PreviewBox : public QWidget {
  public:
    explicit PreviewBox(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(palette());
        const ColorRef primary{&colors::primaryLabel()};
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(box, qColor(ColorRef{primary.color, 0.07}, appearance));
        // Stroked inside the border: the pen's centre line sits half a pixel in.
        painter.setPen(QPen(qColor(ColorRef{primary.color, 0.08}, appearance), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
};

/// The "arrow.up.forward.app" pictogram: an arrow leaving a rounded square.
QIcon openIcon(const QColor& color) {
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath frame;
    frame.moveTo(30, 8);
    frame.lineTo(18, 8);
    frame.quadTo(8, 8, 8, 18);
    frame.lineTo(8, 46);
    frame.quadTo(8, 56, 18, 56);
    frame.lineTo(46, 56);
    frame.quadTo(56, 56, 56, 46);
    frame.lineTo(56, 34);
    painter.drawPath(frame);
    painter.drawLine(QPointF(28, 36), QPointF(56, 8));
    painter.drawLine(QPointF(38, 8), QPointF(56, 8));
    painter.drawLine(QPointF(56, 8), QPointF(56, 26));
    return QIcon(pixmap);
}

}  // namespace

ResultCardView::ResultCardView(RunResultSnippet snippet, OpenAction open, QWidget* parent)
    : QWidget(parent), m_snippet(std::move(snippet)), m_open(std::move(open)) {
    const ColorRef secondary{&colors::secondaryLabel()};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(cardSpacing);

    m_pill = new StatusPill(m_snippet.statusCode, qString(m_snippet.statusText), this);
    column->addWidget(m_pill, 0, Qt::AlignLeft);

    column->addWidget(new TextLine(qString(summaryLine(m_snippet)), systemFont(12, QFont::Medium),
                                   secondary, Qt::ElideRight, this));

    auto* request = new QHBoxLayout;
    request->setSpacing(rowSpacing);
    m_badge = new MethodBadgeView(MethodBadge{m_snippet.method, true}, this);
    request->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto* address = new TextLine(qString(displayURL(m_snippet.url)), codeFont(11, QFont::Normal),
                                 secondary, Qt::ElideMiddle, this);
    // The line may be shortened in the middle: the whole address is a hover away.
    address->setToolTip(qString(m_snippet.url));
    address->setCopiedText(qString(m_snippet.url));
    address->setAccessibleName(QStringLiteral("Address"));
    m_address = address;
    request->addWidget(address, 1, Qt::AlignVCenter);
    column->addLayout(request);
    // The address is what was requested; after redirects a line says where they ended.
    if (const std::string redirects = redirectLine(m_snippet); !redirects.empty()) {
        column->addWidget(new TextLine(qString(redirects), codeFont(11, QFont::Normal), secondary,
                                       Qt::ElideMiddle, this));
    }

    auto* box = new PreviewBox(this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(previewPadding, previewPadding, previewPadding, previewPadding);
    boxColumn->setSpacing(previewSpacing);
    const QString preview = qString(m_snippet.preview);
    m_preview = new CodeTextView(
        m_snippet.isJSON ? previewColoring(preview) : plainPreview(preview), true, box);
    m_preview->setBaseFont(codeFont(11, QFont::Normal));
    m_preview->setLineSpacing(previewLineSpacing);
    boxColumn->addWidget(m_preview);
    if (m_snippet.truncated) {
        m_caption =
            new TextLine(QStringLiteral("Showing the first lines"), systemFont(10.5, QFont::Normal),
                         ColorRef{&colors::tertiaryLabel()}, Qt::ElideRight, box);
        boxColumn->addWidget(m_caption);
    }
    column->addWidget(box);

    m_openButton =
        new QPushButton(qString(std::string(openButtonLabel(handedOverMethod(m_snippet)))), this);
    m_openButton->setFont(systemFont(12, QFont::DemiBold));
    m_openButton->setIcon(openIcon(palette().color(QPalette::HighlightedText)));
    m_openButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_openButton->setDefault(true);
    m_openButton->setAutoDefault(true);
    // The prominent style: the desktop's accent fill with its matching text colour.
    m_openButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text);"
        " border: none; border-radius: 6px; padding: 5px 12px; }"
        "QPushButton:pressed { background-color: palette(dark); }"));
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        // The command's own method decides, whatever a redirect made of it.
        const OpenButtonAction action = openButtonAction(m_snippet);
        if (m_open)
            m_open(action.command, action.sendNow);
    });
    column->addWidget(m_openButton);
    // A window taller than the card keeps the rows together at the top.
    column->addStretch(1);
}

ResultCardWindow::ResultCardWindow(RunResultSnippet snippet, OpenAction open, QWidget* parent)
    : QDialog(parent), m_card(new ResultCardView(std::move(snippet), std::move(open), this)) {
    // "GET api.example.org — Sablewick": which of several card windows is which.
    const RunResultSnippet& shown = m_card->snippet();
    const std::string address = displayURL(shown.url);
    setWindowTitle(qString(shown.method + " " + address.substr(0, address.find('/'))) +
                   QStringLiteral(" \u2014 Sablewick"));
    setWindowIcon(appIcon());
    // Esc closes a dialog already; Ctrl+W and Ctrl+Q close this one too.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::reject);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
    // Wide enough that a full-length preview line does not wrap.
    const QFontMetrics code(codeFont(11, QFont::Normal));
    const int width = code.horizontalAdvance(QString(previewLineLength, QLatin1Char('M'))) +
                      2 * (cardPadding + previewPadding) + 2;
    const int height = heightForWidth(width);
    resize(width, height > 0 ? height : sizeHint().height());
    // The narrowest window wraps the preview the most: as tall as that needs, so the
    // preview is never cut, whatever the width. (The layout's own minimum counts one
    // line for the preview, whose height depends on its width.)
    const int narrowest = minimumSizeHint().width();
    setMinimumSize(narrowest, std::max(heightForWidth(narrowest), minimumSizeHint().height()));
}

}  // namespace sablewick
