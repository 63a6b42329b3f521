// ResultCardViewTest.cpp: the desktop card rendered offscreen: pill, caption, badge, button.
#include "CodeTextView.h"
#include "MethodBadgeView.h"
#include "Palette.h"
#include "ResultCardView.h"
#include "support/SampleSummaries.h"
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace sablewick {
namespace {

using test::objectArraySummary;

/// `over` composited onto `under` at `over`'s alpha, as the painter blends.
QColor blend(const QColor& under, const QColor& over) {
    // The two weights add up to 1 and `under` is taken as opaque, so the result is opaque too.
    // Black at alpha 0.16 over white leaves 0.84 in each channel, about 214 of 255.
    const double a = over.alphaF();
    return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
                            float(under.greenF() * (1 - a) + over.greenF() * a),
                            float(under.blueF() * (1 - a) + over.blueF() * a));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    // The distance is the largest difference in a single channel, with alpha left out. (100, 100,
    // 100) against (103, 98, 100) gives 3, which still passes at the default tolerance; the slack
    // absorbs rounding and antialiasing.
    const int d = std::max({std::abs(actual.red() - expected.red()),
                            std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

/// A card in its window, laid out at a fixed width and rendered to an image.
struct RenderedCard {
    // The callback captures `this` and writes to `opened`, so a RenderedCard must stay where it
    // was built: a copy or a move would leave the window calling into the old object.
    explicit RenderedCard(RunResultSnippet snippet, QPalette palette = QApplication::palette())
        : window(std::move(snippet),
                 [this](const std::string& command, bool sendNow) -> std::optional<std::string> {
                     opened.emplace_back(command, sendNow);
                     return std::nullopt;
                 }) {
        // The palette goes in before the window is shown, and pending events run before the grab,
        // so that the image has the final colours and layout. The grab happens once: whatever a
        // test does to the window later isn't in `image`.
        window.setPalette(palette);
        window.show();
        QApplication::processEvents();
        image = window.card()->grab().toImage();
    }
    /// `widget`'s rectangle in card coordinates.
    QRect rectOf(const QWidget* widget) const {
        // `mapTo` needs an ancestor as its target, so `widget` must lie somewhere inside the card.
        return QRect(widget->mapTo(window.card(), QPoint(0, 0)), widget->size());
    }
    // Card coordinates are used directly as image pixels, which holds at a device pixel ratio of
    // 1.
    QColor pixel(QPoint point) const { return image.pixelColor(point); }
    QColor background() const { return window.card()->palette().color(QPalette::Window); }

    // Declared before `window`, so that it exists before the callback can run and is destroyed
    // only after the window is gone.
    std::vector<std::pair<std::string, bool>> opened;
    ResultCardWindow window;
    QImage image;
};

TEST(ResultCardViewTest, StatusPillIsACapsuleInTheStatusColour) {
    struct Case {
        std::int64_t code;
        const NamedColor* color;
        bool dark;
    };
    // 200 and 299 are both ends of the green range; 600 lies past the last known class and falls
    // back to the secondary label colour. Dark cases are mixed in so that colours are resolved for
    // both appearances.
    const Case cases[] = {
        {200, &colors::brandGreen(), false}, {299, &colors::brandGreen(), true},
        {302, &colors::blue(), false},       {404, &colors::orange(), false},
        {503, &colors::red(), true},         {600, &colors::secondaryLabel(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RunResultSnippet snippet = objectArraySummary();
        snippet.statusCode = c.code;
        snippet.statusText = "Some Phrase";
        QPalette palette = QApplication::palette();
        if (c.dark) {
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
        }
        RenderedCard card(snippet, palette);
        const Appearance appearance = c.dark ? Appearance::dark : Appearance::light;
        const QRect pill = card.rectOf(card.window.card()->statusPill());
        const QColor background = card.background();

        // 12 from the card's edges; a capsule: rounded ends leave the corners bare.
        EXPECT_EQ(pill.topLeft(), QPoint(12, 12));
        // `bottomRight` of a QRect is the last pixel inside it, not one past it, so both samples
        // lie within the pill's rectangle and show the card only because the ends are round.
        EXPECT_TRUE(near(card.pixel(pill.topLeft()), background));
        EXPECT_TRUE(near(card.pixel(pill.bottomRight()), background));
        const QColor tint = blend(background, qColor(ColorRef{c.color, 0.16}, appearance));
        // Two samples where the capsule is filled but has neither dot nor text: near the left end
        // at mid-height, and just under the top edge at the middle.
        EXPECT_TRUE(near(card.pixel(QPoint(pill.left() + 2, pill.center().y())), tint));
        EXPECT_TRUE(near(card.pixel(QPoint(pill.center().x(), pill.top() + 1)), tint));
        // The 8 by 8 dot, 11 in from the left, in the full status colour over the tint.
        const QPoint dot(pill.left() + 11 + 4, pill.center().y());
        EXPECT_TRUE(near(card.pixel(dot), blend(tint, qColor(*c.color, appearance)), 6));
        // Six pixels right of the dot's centre is two past its radius of 4, so the dot must have
        // ended there: the pixel is the tint, or at least no longer the dot's colour.
        EXPECT_TRUE(near(card.pixel(dot + QPoint(6, 0)), tint) ||
                    card.pixel(dot + QPoint(6, 0)) != card.pixel(dot));
    }
}

TEST(ResultCardViewTest, CaptionAppearsOnlyWhenTruncated) {
    for (bool truncated : {false, true}) {
        SCOPED_TRACE(truncated);
        RunResultSnippet snippet = objectArraySummary();
        snippet.truncated = truncated;
        // A line too long for the card's width, so that it is elided.
        snippet.preview += "\n\"" + std::string(120, 'x') + "\"";
        RenderedCard card(snippet);
        const ResultCardView* view = card.window.card();
        const QRect text = card.rectOf(view->previewText());
        const QRect box = card.rectOf(view->previewText()->parentWidget());
        // Every line shows, each ended at the card's width.
        EXPECT_EQ(view->previewText()->height(), view->previewText()->sizeHint().height());
        // Below the preview text: only the padding, or the caption, then the padding.
        const int below = box.bottom() - text.bottom();
        if (!truncated) {
            EXPECT_EQ(view->caption(), nullptr);
            EXPECT_EQ(below, 10);
            continue;
        }
        // An assertion that ends the test here, because the next lines dereference the caption.
        ASSERT_NE(view->caption(), nullptr);
        const QRect caption = card.rectOf(view->caption());
        // The extra 1 makes up for the inclusive bottom: with the text ending at row 99 and the
        // caption starting at row 106, rows 100 to 105 are the gap of 6.
        EXPECT_EQ(caption.top() - text.bottom() - 1, 6);
        EXPECT_EQ(box.bottom() - caption.bottom(), 10);
        // The caption's glyphs are drawn: some pixel differs from the box fill.
        const QColor fill = card.pixel(QPoint(caption.right() - 1, caption.center().y()));
        // Walks along the caption's middle row for up to 60 pixels and stops at the first one that
        // stands out. The fill is sampled at the caption's right end, which the text must not
        // reach; the tolerance of 10 keeps slight shading from counting as ink.
        bool inked = false;
        for (int x = caption.left(); x < caption.left() + 60 && !inked; ++x)
            inked = !near(card.pixel(QPoint(x, caption.center().y())), fill, 10);
        EXPECT_TRUE(inked);
    }
}

TEST(ResultCardViewTest, ButtonLabelAndOpenActionFollowTheMethod) {
    struct Case {
        const char* method;
        const char* label;
        bool sendNow;
    };
    // The lower-case entries check that the method is matched without regard to case. "get" and
    // the last "GET" expect different labels, so the shown method alone can't decide the action.
    const Case cases[] = {
        {"get", "Open full response in Mirelet", true},
        {"HEAD", "Open full response in Mirelet", true},
        {"OPTIONS", "Open full response in Mirelet", true},
        {"POST", "Open in Mirelet", false},
        {"delete", "Open in Mirelet", false},
        {"TRACE", "Open in Mirelet", false},
        // A POST answered 303 shows GET, but the command handed over is the POST.
        {"GET", "Open in Mirelet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        RunResultSnippet snippet = objectArraySummary();
        snippet.method = c.method;
        snippet.command = std::string("curl -X ") + c.method + " https://example.org";
        // The last case is recognised by its address, which works because `c` is a reference into
        // the array; a loop by value would never match. That entry must stay last.
        if (&c == &cases[std::size(cases) - 1]) {
            snippet.requestMethod = "POST";
            snippet.command = "curl -d a=1 https://example.org";
        }
        RenderedCard card(snippet);
        QPushButton* button = card.window.card()->openButton();
        EXPECT_EQ(button->text(), c.label);
        // The button spans the card between its paddings.
        EXPECT_EQ(card.rectOf(button).left(), 12);
        // `right` is inclusive as well: in a card 400 wide the button's last pixel is 387, which
        // leaves 388 to 399, the same 12 as on the left.
        EXPECT_EQ(card.rectOf(button).right(), card.window.card()->width() - 13);
        // Checked before the click, so that the single entry found afterwards can come only from
        // the button and not from showing the card.
        EXPECT_TRUE(card.opened.empty());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(card.opened.size(), 1u);
        EXPECT_EQ(card.opened[0].first, snippet.command);
        EXPECT_EQ(card.opened[0].second, c.sendNow);
        EXPECT_EQ(card.window.card()->methodBadge()->text(), QString(c.method).toUpper());
    }
}

TEST(ResultCardViewTest, EscapeCtrlWAndCtrlQCloseTheWindow) {
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Q)}) {
        // Each key gets a card of its own, since the one before has been closed.
        RenderedCard card(objectArraySummary());
        ASSERT_TRUE(card.window.isVisible());
        QTest::keyClick(&card.window, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(card.window.isVisible()) << QKeySequence(keys).toString().toStdString();
        EXPECT_TRUE(card.opened.empty());
    }
}

TEST(ResultCardViewTest, TitleNamesTheRequestAndTheAddressHasItsWholeTextAsATooltip) {
    RunResultSnippet snippet = objectArraySummary();
    snippet.method = "DELETE";
    snippet.url = "https://api.example.org:8443/v1/items/5?force=1";
    RenderedCard card(snippet);
    EXPECT_EQ(card.window.windowTitle(),
              QStringLiteral("DELETE api.example.org:8443 \u2014 Sablewick"));
    // The address widget isn't named here: one descendant at any depth with the full URL as its
    // tooltip is enough. The title, by contrast, keeps host and port but drops scheme, path and
    // query.
    bool tooltip = false;
    for (const QWidget* child : card.window.findChildren<QWidget*>()) {
        tooltip = tooltip || child->toolTip() == QString::fromStdString(snippet.url);
    }
    EXPECT_TRUE(tooltip);
}

TEST(ResultCardViewTest, PreviewIsColouredOnlyWhenJSON) {
    for (bool isJSON : {true, false}) {
        SCOPED_TRACE(isJSON);
        RunResultSnippet snippet = objectArraySummary();
        snippet.isJSON = isJSON;
        RenderedCard card(snippet);
        const CodeTextView* preview = card.window.card()->previewText();
        // Offsets into the snippet's bytes serve as positions in the view's UTF-16 text, which
        // agree as long as the text before them is ASCII. The sample must contain an "id" key, and
        // its first '1' must belong to a number.
        const std::size_t key = snippet.preview.find("\"id\"");
        const std::size_t number = snippet.preview.find('1');
        // Each colour as dark as it must be to read on the box's fill.
        const QColor fill = composited(
            card.background(), qColor(ColorRef{&colors::primaryLabel(), 0.07}, Appearance::light));
        // Expected colours go through the same contrast adjustment against the same fill, so the
        // comparisons can be exact instead of using `near`.
        const auto ink = [&](const QColor& named) { return readableColor(named, fill); };
        const QColor primary = ink(qColor(colors::primaryLabel(), Appearance::light));
        EXPECT_EQ(preview->colorAt(key),
                  isJSON ? ink(qColor(colors::blue(), Appearance::light)) : primary);
        EXPECT_EQ(preview->colorAt(number),
                  isJSON ? ink(qColor(colors::orange(), Appearance::light)) : primary);
        // The first character has a third colour in JSON, the label colour at 0.85; as plain text
        // all three positions share one ink.
        EXPECT_EQ(preview->colorAt(0),
                  isJSON ? ink(qColor(ColorRef{&colors::primaryLabel(), 0.85}, Appearance::light))
                         : primary);
    }
}

TEST(ResultCardViewTest, MethodBadgeSizesAndColours) {
    struct Case {
        const char* method;
        bool compact;
        const NamedColor* color;
    };
    const Case cases[] = {
        {"post", true, &colors::orange()},
        {"Get", false, &colors::green()},
        {"QUERY", true, &colors::secondaryLabel()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        QWidget host;
        // Without a filled background the grab would have no known colour behind the translucent
        // tint.
        host.setAutoFillBackground(true);
        MethodBadgeView badge(MethodBadge{c.method, c.compact}, &host);
        // No layout is at work, so both sizes are set by hand. The host is exactly as large as the
        // badge, which makes image coordinates badge coordinates.
        badge.resize(badge.sizeHint());
        host.resize(badge.size());
        EXPECT_EQ(badge.text(), QString(c.method).toUpper());
        const QFontMetricsF metrics(badge.font());
        EXPECT_EQ(badge.font().pixelSize(), c.compact ? 10 : 11);
        // Fractional font heights are rounded up: a compact badge with a height of 12.4 comes to
        // 16.4 and so is 17 high.
        EXPECT_EQ(badge.sizeHint().height(), std::ceil(metrics.height() + (c.compact ? 4 : 6)));
        const QImage image = host.grab().toImage();
        const QColor background = host.palette().color(QPalette::Window);
        const QColor tint = blend(background, qColor(ColorRef{c.color, 0.14}, Appearance::light));
        // Rounded corners stay bare; the padding area carries the tint.
        EXPECT_TRUE(near(image.pixelColor(0, 0), background));
        EXPECT_TRUE(near(image.pixelColor(1, image.height() / 2), tint));
        // The method colour, darkened only as far as it must be to read on the tint.
        EXPECT_EQ(badge.foregroundColor(),
                  readableColor(qColor(*c.color, Appearance::light), tint));
    }
}

TEST(ResultCardViewTest, ClosingKeysReachTheWindowFromTheFocusedPreview) {
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Q)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        RenderedCard card(objectArraySummary());
        // From the preview, which takes keys of its own (Ctrl+C, Ctrl+A).
        card.window.card()->previewText()->setFocus();
        // The key goes to the preview and not to the window, so the test passes only if the
        // focused child lets it through.
        QTest::keyClick(card.window.card()->previewText(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(card.window.isVisible());
    }
}

TEST(ResultCardViewTest, PreviewAndAddressCopyWithCtrlC) {
    RenderedCard card(objectArraySummary());
    CodeTextView* preview = card.window.card()->previewText();
    const QString all =
        QString::fromUtf16(preview->text().text.data(), qsizetype(preview->text().text.size()));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Nothing selected: the whole preview; a selection: just that.
    QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), all);
    // The end position is exclusive: 2 to 9 covers seven characters, hence `mid(2, 7)`.
    preview->select(2, 9);
    QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), all.mid(2, 7));
    // A drag selects from where it started to where it ends.
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(0, 1));
    QTest::mouseMove(preview, QPoint(preview->width() - 1, preview->height() - 1));
    QTest::mouseRelease(preview, Qt::LeftButton, {},
                        QPoint(preview->width() - 1, preview->height() - 1));
    EXPECT_EQ(preview->selectedText().size(), all.size());

    // The address copies whole, even when the line shows it shortened.
    QWidget* address = card.window.card()->address();
    // Clearing the tooltip first shows that the copied address comes from the widget's own text
    // and not from its tooltip.
    address->setToolTip({});
    QTest::mouseClick(address, Qt::LeftButton);
    QTest::keyClick(address, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QString::fromStdString(objectArraySummary().url));
}

TEST(ResultCardViewTest, WindowHasTheAppIcon) {
    RenderedCard card(objectArraySummary());
    // Asks for actual pixels, because an icon can be set and still have no image to draw.
    EXPECT_FALSE(card.window.windowIcon().pixmap(32, 32).isNull());
}

// At its minimum size the window keeps every row but the preview, which scrolls.
TEST(ResultCardViewTest, MinimumSizeScrollsThePreview) {
    RunResultSnippet snippet = objectArraySummary();
    snippet.preview =
        std::string(44, 'x') + "\n" + std::string(44, 'y') + "\n" + std::string(30, 'z');
    snippet.isJSON = false;
    RenderedCard card(std::move(snippet));
    card.window.resize(card.window.minimumSize());
    // Lets the layout settle at the new size before anything is measured.
    QApplication::processEvents();
    CodeTextView* preview = card.window.card()->previewText();
    // The preview keeps its full height even in the smallest window; it is scrolled, not squeezed.
    EXPECT_EQ(preview->height(), preview->sizeHint().height());
    QPushButton* button = card.window.card()->openButton();
    // The button's bottom edge in window coordinates: it must not lie below the window's own.
    EXPECT_LE(button->mapTo(&card.window, QPoint(0, button->height())).y(), card.window.height());
}

}  // namespace
}  // namespace sablewick
