// ResultCardView.cpp: layout and drawing of the desktop result card.
#include "ResultCardView.h"

#include "card/ResultCard.h"
#include "card/StatusColor.h"
#include "model/Text.h"

#include "AppIcon.h"
#include "CodeTextView.h"
#include "Fonts.h"
#include "JSONColoring.h"
#include "MethodBadgeView.h"
#include "Palette.h"
#include "ResponseBody.h"
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace sablewick {
namespace {

// cardPadding and previewPadding are counted twice: as layout margins here in the card, and in
// fitToScreen, which adds them to a width in code columns. Spacing that changes without going
// through these constants would make the window's starting width wrong.
constexpr int cardPadding = 12;
constexpr int cardSpacing = 10;
constexpr int rowSpacing = 7;
constexpr int previewPadding = 10;
constexpr int previewSpacing = 6;
constexpr qreal previewLineSpacing = 1.5;
// Both column counts are measured with the letter M in the 11-point code font, so they follow the
// font actually in use rather than a pixel width.
constexpr int previewLineLength = 44;  // the width a window starts at, in code columns
constexpr int widestStart = 100;       // the widest a window starts, in code columns

QString qString(const std::string& text) {
    return QString::fromStdString(text);
}

/// One line of text in a named colour, elided where it does not fit.
class TextLine : public QWidget {
  public:
    // The font is stored on the widget itself, so the size hints, the elision and the painting all
    // measure with the same metrics.
    TextLine(QString text, const QFont& font, ColorRef color, Qt::TextElideMode elide,
             QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_color(color), m_elide(elide) {
        setFont(font);
        // The width may shrink below the hint, down to minimumSizeHint, so a long text is elided
        // instead of forcing the window wider. The height stays one line.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    const QString& text() const { return m_text; }
    /// The text as drawn at the line's width.
    QString shownText() const { return QFontMetrics(font()).elidedText(m_text, m_elide, width()); }

    /// The background the line is drawn on, when it isn't the window's.
    void setBackgroundColor(const QColor& background) { m_background = background; }
    /// The colour the text is drawn in: its named colour, as dark or light as it
    /// takes to read on its background.
    QColor ink() const {
        // An invalid colour, the state of m_background until setBackgroundColor is called, stands
        // for the window's own background. Reading the palette here, on each call, makes the ink
        // follow a change between light and dark.
        const QColor background =
            m_background.isValid() ? m_background : palette().color(QPalette::Window);
        return readableColor(qColor(m_color, palette()), background);
    }

    /// Makes the line selectable as a whole: a click selects it (drawn highlighted),
    /// and Ctrl+C or the context menu copies `copied`, the whole of what the line
    /// may show shortened.
    void setCopiedText(QString copied) {
        // A non-empty m_copied is what the mouse, key and menu handlers test before they act. The
        // focus policy belongs with it: without focus no Ctrl+C would arrive, and no focusOutEvent
        // would clear the selection.
        m_copied = std::move(copied);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
    }
    bool isSelected() const { return m_selected; }
    void copy() const { QGuiApplication::clipboard()->setText(m_copied); }

    QSize sizeHint() const override {
        // One pixel is added to the measured advance so that a line given its preferred width has
        // room to spare and isn't elided. The highlight in paintEvent adds the same pixel.
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(m_text) + 1, metrics.height());
    }
    QSize minimumSizeHint() const override {
        // Three ellipses wide is the narrowest a layout may make the line. It doesn't depend on
        // the text, so a very long address can't raise the window's minimum width.
        return QSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3,
                     QFontMetrics(font()).height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const QString shown = metrics.elidedText(m_text, m_elide, width());
        if (m_selected) {
            // The highlight covers the text as elided, not the whole widget, and is cut at the
            // widget's edge.
            painter.fillRect(
                QRect(0, 0, std::min(width(), metrics.horizontalAdvance(shown) + 1), height()),
                palette().brush(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(ink());
        }
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
            // An outline drawn with a one-pixel pen reaches one pixel past a rectangle's width and
            // height, so the right and bottom edges are pulled in to stay visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons, and lines with nothing to copy, go to the base class, which ignores the
        // press and so lets the parent widget have it.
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
        // Copying doesn't need a selection first: focus is enough, and the whole of m_copied goes
        // to the clipboard even when the drawn text is shortened.
        if (!m_copied.isEmpty() && event->matches(QKeySequence::Copy))
            return copy();
        if (!m_copied.isEmpty() && event->matches(QKeySequence::SelectAll))
            return setSelected(true);
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (m_copied.isEmpty())
            return QWidget::contextMenuEvent(event);
        // The menu can live on the stack because exec returns only after it has closed, and the
        // action's signal is delivered before that.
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
    // Empty on a line that only displays its text.
    QString m_copied;
    QColor m_background;
    bool m_selected = false;
    ColorRef m_color;
    Qt::TextElideMode m_elide;
};

/// The coloured status capsule: dot, code and reason phrase, never stretched.
class StatusPill : public QWidget {
  public:
    // The pill keeps the address of the colour statusColor returns, not a copy, so that colour has
    // to outlive the pill. The two fonts are members because the size hint and the painting must
    // measure with the same ones.
    StatusPill(std::int64_t code, QString phrase, QWidget* parent)
        : QWidget(parent),
          m_color(&statusColor(code)),
          m_code(QString::number(code)),
          m_phrase(std::move(phrase)),
          m_codeFont(systemFont(17, QFont::Bold)),
          m_phraseFont(systemFont(14, QFont::DemiBold)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The text is painted by hand, so a screen reader gets it only from this name, for example
        // "404 Not Found".
        setAccessibleName(m_code + QLatin1Char(' ') + m_phrase);
    }

    QSize sizeHint() const override {
        const QFontMetrics code(m_codeFont);
        const QFontMetrics phrase(m_phraseFont);
        // These are the pieces paintEvent lays out, in the same order, and the two must change
        // together. The fixed part is 8 + 7 + 7 for the dot and the two gaps plus 2 * 11 for the
        // padding: 44 pixels on top of the two text widths.
        const int width = dot + rowSpacing + code.horizontalAdvance(m_code) + rowSpacing +
                          phrase.horizontalAdvance(m_phrase);
        const int height = std::max({dot, code.height(), phrase.height()});
        return QSize(width + 2 * horizontalPadding, height + 2 * verticalPadding);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// The tint the capsule is filled with, over the window.
    QColor tint() const {
        // Contrast has to be measured against the colour that ends up on screen, so the 16% tint
        // is blended with the window's colour here. paintEvent fills with the same 0.16 as a
        // translucent colour; changing one without the other would make ink() judge the wrong
        // background.
        return composited(palette().color(QPalette::Window),
                          qColor(ColorRef{m_color, 0.16}, appearanceOf(palette())));
    }
    /// The status colour of the dot and the text, as dark or light as bold text
    /// needs to read on the tint.
    QColor ink() const {
        return readableColor(qColor(*m_color, appearanceOf(palette())), tint(), badgeContrast);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(palette());
        const QColor color = qColor(*m_color, appearance);
        const QRectF bounds(rect());
        QPainterPath capsule;
        // A corner radius of half the height turns both ends into half circles.
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, qColor(ColorRef{m_color, 0.16}, appearance));

        const QRect content = rect().adjusted(horizontalPadding, verticalPadding,
                                              -horizontalPadding, -verticalPadding);
        int x = content.left();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // QRect::center() names a row of pixels, and the added half moves to the middle of that
        // row. With content starting at y = 5 and 25 pixels high, the centre row is 17, so the
        // 8-pixel dot spans 13.5 to 21.5.
        painter.drawEllipse(QRectF(x, content.center().y() + 0.5 - dot / 2.0, dot, dot));
        x += dot + rowSpacing;

        painter.setPen(ink());
        painter.setFont(m_codeFont);
        const int codeWidth = QFontMetrics(m_codeFont).horizontalAdvance(m_code);
        painter.drawText(QRect(x, content.top(), codeWidth, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_code);
        x += codeWidth + rowSpacing;
        painter.setFont(m_phraseFont);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the width
        // that remains for the phrase.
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
        // followPalette repeats this 0.07 to work out the opaque colour behind the preview text,
        // so the two values must stay equal.
        painter.fillPath(box, qColor(ColorRef{primary.color, 0.07}, appearance));
        // Stroked inside the border: the pen's centre line sits half a pixel in.
        painter.setPen(QPen(qColor(ColorRef{primary.color, 0.08}, appearance), 1));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same half pixel as the rectangle, from 10 to 9.5, which keeps
        // the outline's corners parallel to the fill's.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    }
};

/// The "arrow.up.forward.app" pictogram: an arrow leaving a rounded square.
QIcon openIcon(const QColor& color) {
    // Drawn on a 64-unit square so that QIcon has pixels to scale down from at the button's icon
    // size. The coordinates below are in these units.
    constexpr int side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath frame;
    // The frame is one open path from the top edge around the left and bottom sides to the right
    // edge. It stops at (56, 34), which leaves the upper right corner free for the arrow.
    frame.moveTo(30, 8);
    frame.lineTo(18, 8);
    frame.quadTo(8, 8, 8, 18);
    frame.lineTo(8, 46);
    frame.quadTo(8, 56, 18, 56);
    frame.lineTo(46, 56);
    frame.quadTo(56, 56, 56, 46);
    frame.lineTo(56, 34);
    painter.drawPath(frame);
    // The shaft runs at 45 degrees to the corner at (56, 8); the two 18-unit strokes that meet it
    // there form the head.
    painter.drawLine(QPointF(28, 36), QPointF(56, 8));
    painter.drawLine(QPointF(38, 8), QPointF(56, 8));
    painter.drawLine(QPointF(56, 8), QPointF(56, 26));
    return QIcon(pixmap);
}

/// The preview's scrolling area: as tall as what it holds, so the window starts
/// showing all of it where the screen has room, and as short as one line.
class PreviewScroll : public QScrollArea {
  public:
    explicit PreviewScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // The content is always given the viewport's width. With the horizontal bar off, a wider
        // content would be cut with no way to reach it; this way the preview lines are elided to
        // fit.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // The card's background shows through.
        viewport()->setAutoFillBackground(false);
    }
    // QScrollArea's own hint is capped at a multiple of the font height, which would hide part of
    // a long preview even on a tall screen. This one passes on the content's full height, and
    // fitToScreen does the limiting.
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return QSize(content.width(), content.height());
    }
    QSize minimumSizeHint() const override {
        return QSize(QFontMetrics(font()).averageCharWidth() * 12,
                     QFontMetrics(font()).height() + 2 * previewPadding);
    }
};

QPushButton* actionButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFont(systemFont(12, QFont::Normal));
    // A dialog's push buttons would otherwise become the default button while focused. With this
    // off, Return still presses the open button, and Space presses the focused one.
    button->setAutoDefault(false);
    return button;
}

/// The status line's text colour: the tertiary label, readable on the window.
QString noticeStyle(const QPalette& palette, bool problem) {
    const QColor ink = readableColor(problem ? qColor(colors::red(), appearanceOf(palette))
                                             : qColor(ColorRef{&colors::secondaryLabel()}, palette),
                                     palette.color(QPalette::Window));
    // name() writes the colour as #rrggbb without its alpha, so the style sheet gets an opaque
    // colour.
    return QStringLiteral("color: %1;").arg(ink.name());
}

/// "Name: value" lines of the response's fields.
QString headerLines(const HeaderFields& headers) {
    QStringList lines;
    for (const auto& [name, value] : headers) {
        // Format characters in a name or value are made visible before display. The fields keep
        // their order, and a name that occurs twice gets two lines.
        lines << QString::fromStdString(text::withVisibleFormatCharacters(name + ": " + value));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Builds the rows from top to bottom and connects the buttons. Creation order matters beyond
// looks, because Qt's default tab order follows it. The parameters are moved into the members
// first, so the body must read m_snippet, m_extras and m_open, never the parameters.
ResultCardView::ResultCardView(RunResultSnippet snippet, CardExtras extras, OpenAction open,
                               QWidget* parent)
    : QWidget(parent),
      m_snippet(std::move(snippet)),
      m_extras(std::move(extras)),
      m_open(std::move(open)) {
    const ColorRef secondary{&colors::secondaryLabel()};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(cardSpacing);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(rowSpacing);
    m_pill = new StatusPill(m_snippet.statusCode, qString(m_snippet.statusText), this);
    statusRow->addWidget(m_pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (m_extras.count > 1) {
        // One of several requests of a paste: which one.
        const QString which =
            QStringLiteral("%1 of %2").arg(m_extras.index + 1).arg(m_extras.count);
        auto* line =
            new TextLine(which, systemFont(12, QFont::Medium), secondary, Qt::ElideRight, this);
        line->setAccessibleName(which);
        statusRow->addWidget(line, 0, Qt::AlignVCenter);
    }
    statusRow->addStretch(1);
    column->addLayout(statusRow);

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
    // How the request went when that isn't plain: the proxy, an HTTP version other than 1.1.
    if (!m_extras.route.empty()) {
        const QString route = qString(text::withVisibleFormatCharacters(m_extras.route));
        auto* line =
            new TextLine(route, codeFont(11, QFont::Normal), secondary, Qt::ElideRight, this);
        line->setAccessibleName(route);
        column->addWidget(line);
    }

    // The preview box and the folded header fields scroll together; the rows above
    // and the actions below always show.
    m_scroll = new PreviewScroll(this);
    auto* scrolled = new QWidget(m_scroll);
    scrolled->setAutoFillBackground(false);
    auto* scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->setContentsMargins(0, 0, 0, 0);
    scrolledColumn->setSpacing(cardSpacing);
    auto* box = new PreviewBox(scrolled);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(previewPadding, previewPadding, previewPadding, previewPadding);
    boxColumn->setSpacing(previewSpacing);
    const QString preview = widePreview(m_snippet, m_extras.bodyFd);
    // The lines go in at full length and the view elides them at its current width, so widening
    // the window shows more of each. Colouring as JSON depends on the summary's isJSON flag, not
    // on a look at the text.
    m_preview = new CodeTextView(
        m_snippet.isJSON ? previewColoring(preview) : plainPreview(preview), false, box);
    m_preview->setBaseFont(codeFont(11, QFont::Normal));
    m_preview->setLineSpacing(previewLineSpacing);
    m_preview->setElidesLines(true);
    // Ignored keeps long lines from pushing the card wider through the layout. The layout then no
    // longer sees the preview's preferred width, which is why fitToScreen asks the view for it
    // directly.
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    boxColumn->addWidget(m_preview);
    // m_caption is set only in this branch, so code that uses it has to test it first.
    if (m_snippet.truncated) {
        m_caption =
            new TextLine(QStringLiteral("Showing the first lines"), systemFont(10.5, QFont::Normal),
                         ColorRef{&colors::tertiaryLabel()}, Qt::ElideRight, box);
        boxColumn->addWidget(m_caption);
    }
    scrolledColumn->addWidget(box);
    m_headers = new QPlainTextEdit(scrolled);
    m_headers->setReadOnly(true);
    m_headers->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_headers->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_headers->setFont(codeFont(11, QFont::Normal));
    m_headers->setPlainText(headerLines(m_extras.headers));
    m_headers->setAccessibleName(QStringLiteral("Header fields"));
    {
        const QFontMetrics metrics(m_headers->font());
        // No fields still get one line's height, 5 fields get five, and 40 get twelve with the
        // rest reached by scrolling inside the box.
        const int lines = std::clamp(int(m_extras.headers.size()), 1, 12);
        // A text edit's height isn't derived from its text, so it is summed here: the lines, the
        // frame and document margin on both sides, and 2 pixels to spare. With 5 lines of 15
        // pixels, a frame of 1 and a margin of 4, that is 75 + 2 + 8 + 2 = 87.
        m_headers->setFixedHeight(metrics.lineSpacing() * lines + 2 * m_headers->frameWidth() +
                                  int(m_headers->document()->documentMargin() * 2) + 2);
    }
    // A hidden widget takes no room in its layout, so the window starts at the height without the
    // fields.
    m_headers->setVisible(false);
    scrolledColumn->addWidget(m_headers);
    scrolledColumn->addStretch(1);
    // Done after the content's layout is in place, because QScrollArea doesn't show a content
    // widget whose layout is added later. The scroll area takes ownership of it here.
    m_scroll->setWidget(scrolled);
    // The stretch factor gives the scrolling area the extra height when the window is made taller.
    column->addWidget(m_scroll, 1);

    // The response's own actions, in two rows.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(rowSpacing);
    // The ampersands make Alt+C, Alt+S and Alt+U press these buttons, and Alt+E the edit button
    // below. The letters must differ: Qt only moves the focus between buttons that share one.
    m_copyBody = actionButton(QStringLiteral("&Copy body"), this);
    m_saveBody = actionButton(QStringLiteral("&Save body\u2026"), this);
    m_copyCurl = actionButton(QStringLiteral("Copy as c&URL"), this);
    actions->addWidget(m_copyBody);
    actions->addWidget(m_saveBody);
    actions->addWidget(m_copyCurl);
    actions->addStretch(1);
    column->addLayout(actions);
    auto* more = new QHBoxLayout;
    more->setSpacing(rowSpacing);
    m_headersButton = new QToolButton(this);
    m_headersButton->setText(QStringLiteral("Headers (%1)").arg(m_extras.headers.size()));
    m_headersButton->setFont(systemFont(12, QFont::Normal));
    m_headersButton->setCheckable(true);
    m_headersButton->setArrowType(Qt::RightArrow);
    m_headersButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_headersButton->setAutoRaise(true);
    m_headersButton->setEnabled(!m_extras.headers.empty());
    more->addWidget(m_headersButton);
    more->addStretch(1);
    m_edit = actionButton(QStringLiteral("&Edit and run again"), this);
    more->addWidget(m_edit);
    column->addLayout(more);

    // A negative descriptor means there is no body to read. Both body buttons are then disabled,
    // and their tooltips give the reason from bodyNote, or a general sentence when that is empty.
    const bool hasBody = m_extras.bodyFd >= 0;
    const QString noBody = m_extras.bodyNote.empty() ? QStringLiteral("The body wasn't kept.")
                                                     : qString(m_extras.bodyNote);
    // Copying needs a body that is also text, while saving works on bytes and so needs only the
    // descriptor.
    m_copyBody->setEnabled(hasBody && !m_snippet.isBinary);
    m_copyBody->setToolTip(!hasBody ? noBody
                           : m_snippet.isBinary
                               ? QStringLiteral("The body is binary data: save it instead.")
                               : QStringLiteral("Copy the whole body as text"));
    m_saveBody->setEnabled(hasBody);
    m_saveBody->setToolTip(hasBody ? QStringLiteral("Save the whole body in a file") : noBody);
    m_copyCurl->setEnabled(!m_extras.curlCommand.empty());
    m_copyCurl->setToolTip(QStringLiteral("Copy the command as a clean cURL command"));

    connect(m_copyBody, &QPushButton::clicked, this, [this] { copyBody(); });
    connect(m_saveBody, &QPushButton::clicked, this, [this] {
        auto* dialog = new QFileDialog(this, QStringLiteral("Save Body"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        connect(dialog, &QFileDialog::fileSelected, this,
                [this](const QString& path) { saveBodyTo(path); });
        // open() returns at once and leaves the dialog modal to this window. The dialog must
        // therefore be on the heap and delete itself on closing, and the saving happens later, in
        // the fileSelected handler, which runs only if a file was chosen.
        dialog->open();
    });
    connect(m_headersButton, &QToolButton::toggled, this, [this](bool shown) {
        m_headersButton->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        // The fields are shown or hidden before the window is fitted, because fitToScreen works
        // from the layout's new height. Folding them away fits the window again too, so it gets
        // shorter.
        m_headers->setVisible(shown);
        if (shown)
            m_scroll->ensureWidgetVisible(m_headers);
        // The card may be placed in some other kind of window; the cast then gives null and the
        // resizing is skipped.
        if (auto* cardWindow = dynamic_cast<ResultCardWindow*>(this->window()))
            cardWindow->fitToScreen();
    });
    connect(m_copyCurl, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(qString(m_extras.curlCommand));
        say(QStringLiteral("Copied the cURL command."));
    });
    // The callback is looked up at the click, not when connecting, so the window can set it after
    // this constructor has finished.
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (onEdit)
            onEdit();
    });

    m_notice = new QLabel(this);
    m_notice->setFont(systemFont(12, QFont::Normal));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setVisible(false);
    m_copyCommand = actionButton(QStringLiteral("Copy command"), this);
    // Shown only once the open action has failed, when running the command by hand is the way left
    // to go on. Later messages leave it visible.
    m_copyCommand->setVisible(false);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(rowSpacing);
    noticeRow->addWidget(m_notice, 1);
    noticeRow->addWidget(m_copyCommand, 0, Qt::AlignTop);
    column->addLayout(noticeRow);
    connect(m_copyCommand, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(qString(m_snippet.command));
        say(QStringLiteral("Copied the command."));
    });

    m_openButton =
        new QPushButton(qString(std::string(openButtonLabel(handedOverMethod(m_snippet)))), this);
    m_openButton->setFont(systemFont(12, QFont::DemiBold));
    m_openButton->setIcon(openIcon(palette().color(QPalette::HighlightedText)));
    m_openButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Together with the auto-default turned off in actionButton, this makes the open button the
    // one Return presses from the card's other buttons.
    m_openButton->setDefault(true);
    m_openButton->setAutoDefault(true);
    // The prominent style: the desktop's accent fill with its matching text colour,
    // and a ring in the text colour while it has the keyboard's focus.
    m_openButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text);"
        " border: 2px solid palette(highlight); border-radius: 6px; padding: 3px 10px; }"
        "QPushButton:focus { border: 2px solid palette(window-text); }"
        "QPushButton:pressed { background-color: palette(dark); }"));
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        // The command's own method decides, whatever a redirect made of it.
        const OpenButtonAction action = openButtonAction(m_snippet);
        if (!m_open)
            return;
        // An empty result is success and changes nothing on the card. A failure shows its message
        // and the copy button before the window is fitted, so that the height of the new row is
        // counted.
        if (const std::optional<std::string> failure = m_open(action.command, action.sendNow)) {
            say(qString(*failure), true);
            m_copyCommand->setVisible(true);
            if (auto* cardWindow = dynamic_cast<ResultCardWindow*>(this->window()))
                cardWindow->fitToScreen();
        }
    });
    column->addWidget(m_openButton);
    // Last, because it uses the preview and the caption created above.
    followPalette();
}

void ResultCardView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        followPalette();
    QWidget::changeEvent(event);
}

// The lines and the pill work out their colours while painting, but the preview and the caption
// hold a stored background that has to be set again when the palette changes. Text in them is
// drawn on the tinted box, so the stored colour is the tint blended over the window.
void ResultCardView::followPalette() {
    const QColor boxFill =
        composited(palette().color(QPalette::Window),
                   qColor(ColorRef{&colors::primaryLabel(), 0.07}, appearanceOf(palette())));
    m_preview->setBackgroundColor(boxFill);
    if (m_caption)
        static_cast<TextLine*>(m_caption)->setBackgroundColor(boxFill);
}

// There is one notice line, so each message replaces the one before it. The window isn't resized
// here; a caller that needs the room calls fitToScreen afterwards.
void ResultCardView::say(const QString& text, bool problem) {
    m_notice->setStyleSheet(noticeStyle(palette(), problem));
    m_notice->setText(text);
    m_notice->setVisible(true);
}

void ResultCardView::copyBody() {
    QString problem;
    // The body is read from the file at each click instead of being kept in memory by the card.
    // problem is used only when nothing was read.
    const std::optional<std::string> body = readBody(m_extras.bodyFd, &problem);
    if (!body)
        return say(problem, true);
    const std::optional<QString> text = bodyText(m_snippet, *body);
    // The button is already disabled when the summary calls the body binary; this covers bodyText
    // finding no text in the bytes themselves.
    if (!text)
        return say(QStringLiteral("The body is binary data: save it instead."), true);
    QGuiApplication::clipboard()->setText(*text);
    // The size reported is that of the body in bytes, not the number of characters put on the
    // clipboard.
    say(QStringLiteral("Copied the body (%1).").arg(qString(sizeText(body->size()))));
}

void ResultCardView::saveBodyTo(const QString& path) {
    // An empty string means success, so any text returned is shown as the reason for the failure.
    const QString problem = saveBody(m_extras.bodyFd, path);
    if (!problem.isEmpty())
        return say(problem, true);
    say(QStringLiteral("Saved the body in \u201C%1\u201D.").arg(path));
}

ResultCardWindow::ResultCardWindow(RunResultSnippet snippet, CardExtras extras, OpenAction open,
                                   QWidget* parent)
    : QDialog(parent),
      m_card(new ResultCardView(std::move(snippet), std::move(extras), std::move(open), this)) {
    // "GET api.example.org — Sablewick": which of several card windows is which.
    const RunResultSnippet& shown = m_card->snippet();
    // The summary is read back from the card because the snippet parameter was moved from in the
    // initialiser list.
    const std::string address = displayURL(shown.url);
    // The title keeps what comes before the first slash: in "api.example.org/v1/users" that is at
    // position 15, leaving "api.example.org". Without a slash, find returns npos and substr keeps
    // the whole address.
    setWindowTitle(qString(shown.method + " " + address.substr(0, address.find('/'))) +
                   QStringLiteral(" \u2014 Sablewick"));
    setWindowIcon(appIcon());
    // Esc closes a dialog already; Ctrl+W and Ctrl+Q close this one too.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
        // Rejecting leaves m_editRequested unset, so these keys end the window as a plain close.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::reject);
    }
    // The flag is what tells an edit from a plain close once exec has returned. Capturing this is
    // sound because the card is a child of the window and is destroyed with it.
    m_card->onEdit = [this] {
        m_editRequested = true;
        accept();
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_card);
    // The keys start on the main action, as Return would press it.
    m_card->openButton()->setFocus();
    // Needs the layout installed above, which fitToScreen activates first.
    fitToScreen();
}

void ResultCardWindow::fitToScreen() {
    // Showing or hiding a row only marks the layout as outdated until the event loop runs.
    // Activating it now makes the size hints below include the change.
    layout()->activate();
    // As wide as the preview's lines want, from a full preview line of the summary
    // up to a hundred columns, as tall as the content; never past the screen.
    const QFontMetrics code(codeFont(11, QFont::Normal));
    // The pixels beside the code columns: 2 * (12 + 10) + 2 = 46.
    const int chrome = 2 * (cardPadding + previewPadding) + 2;
    const int start = code.horizontalAdvance(QString(previewLineLength, QLatin1Char('M'))) + chrome;
    const int widest = code.horizontalAdvance(QString(widestStart, QLatin1Char('M'))) + chrome;
    // If a column is 7 pixels wide, the start is 44 * 7 + 46 = 354 and the widest 746. Lines of 60
    // columns then ask for 466, lines of 20 are raised to 354, and lines of 200 stop at 746 and
    // are elided.
    const int wanted =
        std::clamp(m_card->previewText()->sizeHint().width() + chrome, start, widest);
    const QRect available =
        (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // Room for the window manager's frame around the window.
    const QMargins frame(0, 32, 0, 8);
    // An available area of 1920 by 1040 leaves 1920 by 1000, since the margins take height only.
    const QSize room = available.size().shrunkBy(frame);
    // Bounded by the room because resize won't go below the minimum: on a small screen the
    // content's own minimum could push the window past the edge.
    setMinimumSize(minimumSizeHint().boundedTo(room));
    // The preview isn't the only thing that needs width, so the minimum hint counts as well. Once
    // the window is visible its present width is a lower limit, so one the user widened to 900
    // stays at 900 when the fields are folded.
    const int width =
        std::min(std::max({wanted, minimumSizeHint().width(), isVisible() ? this->width() : 0}),
                 room.width());
    // The height, unlike the width, comes from the content each time, so it can shrink as well as
    // grow. When the content is taller than the room, the preview area scrolls.
    const int height = std::min(sizeHint().height(), room.height());
    resize(width, std::max(height, minimumHeight()));
}

}  // namespace sablewick
