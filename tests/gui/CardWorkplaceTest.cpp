// CardWorkplaceTest.cpp: the card as a place to work: it fits the screen, elides by
// width, gives the response back (copy, save, headers, cURL), says why Mirelet
// didn't open, and can go back to editing; its colours read and its focus shows.
#include "CodeTextView.h"
#include "MethodBadgeView.h"
#include "Palette.h"
#include "ResultCardView.h"
#include "support/SampleSummaries.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace sablewick {
namespace {

using test::objectArraySummary;

/// A body in an unnamed file, as the command line hands it over.
struct BodyFile {
    explicit BodyFile(const std::string& bytes) {
        fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    ~BodyFile() { ::close(fd); }
    int fd = -1;
};

/// A card with a kept body, its fields and its clean command, shown in its window.
struct Card {
    Card(RunResultSnippet snippet, CardExtras extras,
         std::optional<std::string> openFailure = std::nullopt)
        : window(std::move(snippet), std::move(extras),
                 [this, openFailure](const std::string& command, bool) {
                     opened.push_back(command);
                     return openFailure;
                 }) {
        window.show();
        QApplication::processEvents();
    }
    ResultCardView* view() const { return window.card(); }
    std::vector<std::string> opened;
    ResultCardWindow window;
};

RunResultSnippet htmlSummary() {
    RunResultSnippet snippet = objectArraySummary();
    snippet.isJSON = false;
    snippet.contentType = "text/html";
    snippet.itemCount.reset();
    snippet.truncated = true;
    snippet.preview.clear();
    for (int i = 0; i < 14; ++i)
        snippet.preview += (i ? "\n" : "") + std::string("<p>line ") + std::to_string(i) + "</p>";
    return snippet;
}

// Runs only inside the child that SizingTest starts: a card with every row in use
// on a screen 800 device pixels high, at the scale the child was given.
TEST(CardSizingChild, ButtonStaysOnTheScreen) {
    if (qgetenv("SABLEWICK_SIZING_CHILD").isEmpty())
        GTEST_SKIP() << "run by SizingTest";
    const double scale = qgetenv("QT_SCALE_FACTOR").toDouble();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().height(), qRound(800 / scale));
    CardExtras extras;
    for (int i = 0; i < 20; ++i)
        extras.headers.emplace_back("X-Field-" + std::to_string(i), "value");
    Card card(htmlSummary(), extras, "No application handles mirelet: links.");
    card.view()->headersButton()->click();
    card.view()->openButton()->click();  // the failure note adds a row
    QApplication::processEvents();
    const QRect available = screen->availableGeometry();
    const QRect frame = card.window.frameGeometry();
    EXPECT_LE(frame.height(), available.height());
    EXPECT_LE(card.window.minimumHeight(), available.height());
    for (QWidget* widget : {static_cast<QWidget*>(card.view()->openButton()),
                            static_cast<QWidget*>(card.view()->editButton()),
                            static_cast<QWidget*>(card.view()->copyBodyButton())}) {
        const QRect shown(widget->mapTo(&card.window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(card.window.rect().contains(shown)) << widget->metaObject()->className();
        EXPECT_GT(widget->height(), 10);
    }
    // What doesn't fit scrolls.
    EXPECT_GT(card.view()->previewArea()->verticalScrollBar()->maximum(), 0);
}

TEST(CardSizingTest, TheButtonIsInsideAScreen800PixelsHighAtScale1And2) {
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    std::ofstream(config.toStdString())
        << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800,)"
           R"( "logicalDpi": 96}]})";
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QStringLiteral("SABLEWICK_SIZING_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CardSizingChild.*")});
        ASSERT_TRUE(child.waitForFinished(-1));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

// With no room beyond the rows that must show, the preview scrolls instead.
TEST(CardSizingTest, NoMinimumHeightBeyondTheRowsAndNoEmptyBand) {
    Card card(htmlSummary(), {});
    const int full = card.window.height();
    EXPECT_LT(card.window.minimumHeight(), full - 100);
    card.window.resize(card.window.width(), card.window.minimumHeight());
    QApplication::processEvents();
    EXPECT_GT(card.view()->previewArea()->verticalScrollBar()->maximum(), 0);
    const QRect button(card.view()->openButton()->mapTo(&card.window, QPoint(0, 0)),
                       card.view()->openButton()->size());
    EXPECT_LE(button.bottom(), card.window.height());
    // At its own size, the button ends the card: no band of nothing below it.
    card.window.fitToScreen();
    QApplication::processEvents();
    const int below = card.window.height() -
                      card.view()->openButton()->mapTo(&card.window, QPoint(0, 0)).y() -
                      card.view()->openButton()->height();
    EXPECT_LE(below, 12 + 1);
}

TEST(CardSizingTest, LinesAreElidedByWidthAndAWiderWindowShowsMore) {
    RunResultSnippet snippet = objectArraySummary();
    const std::string body = R"([{"id": 1, "text": ")" + std::string(300, 'w') + R"("}])";
    BodyFile file(body);
    CardExtras extras;
    extras.bodyFd = file.fd;
    extras.headers = {{"Content-Type", "application/json"}};
    Card card(snippet, extras);
    CodeTextView* preview = card.view()->previewText();
    const int line = 3;  // "    "text": "www…"
    const QString narrow = preview->shownLine(line);
    ASSERT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_LE(preview->fontMetrics().horizontalAdvance(narrow), preview->width());
    card.window.resize(card.window.width() + 200, card.window.height());
    QApplication::processEvents();
    const QString wide = preview->shownLine(line);
    EXPECT_GT(wide.size(), narrow.size() + 10);
    EXPECT_TRUE(wide.endsWith(QChar(0x2026)));
    // The string's colour stops at its line's end: the next line's brace isn't green.
    const QString all =
        QString::fromUtf16(preview->text().text.data(), qsizetype(preview->text().text.size()));
    const qsizetype brace = all.indexOf(QLatin1Char('}'));
    EXPECT_NE(preview->colorAt(std::size_t(brace)),
              preview->colorAt(std::size_t(all.indexOf(QLatin1String("\"www")))));
}

TEST(CardActionsTest, CopyBodyCopiesTheWholeBodyDecoded) {
    // windows-1252 text longer than any preview: the clipboard gets all of it, decoded.
    std::string body;
    for (int i = 0; i < 40; ++i) body += "caf\xE9 line " + std::to_string(i) + "\n";
    BodyFile file(body);
    RunResultSnippet snippet = htmlSummary();
    snippet.textCharset = "windows-1252";  // as the summary reads the field below
    CardExtras extras;
    extras.bodyFd = file.fd;
    extras.headers = {{"Content-Type", "text/plain; charset=iso-8859-1"}};
    Card card(snippet, extras);
    ASSERT_TRUE(card.view()->copyBodyButton()->isEnabled());
    QTest::mouseClick(card.view()->copyBodyButton(), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.count(QStringLiteral("caf\u00E9 line")), 40);
    EXPECT_TRUE(card.view()->notice()->isVisible());
    EXPECT_TRUE(card.view()->notice()->text().startsWith(QStringLiteral("Copied the body")));
}

TEST(CardActionsTest, WithoutABodyCopyAndSaveSayWhy) {
    RunResultSnippet binary = objectArraySummary();
    binary.isBinary = true;
    BodyFile file(std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    CardExtras kept;
    kept.bodyFd = file.fd;
    kept.headers = {{"Content-Type", "image/png"}};
    Card image(binary, kept);
    EXPECT_FALSE(image.view()->copyBodyButton()->isEnabled());
    EXPECT_TRUE(image.view()->saveBodyButton()->isEnabled());

    CardExtras none;
    none.bodyNote = "The body went to out.json.";
    Card elsewhere(objectArraySummary(), none);
    EXPECT_FALSE(elsewhere.view()->copyBodyButton()->isEnabled());
    EXPECT_FALSE(elsewhere.view()->saveBodyButton()->isEnabled());
    EXPECT_EQ(elsewhere.view()->saveBodyButton()->toolTip(), "The body went to out.json.");
}

TEST(CardActionsTest, SaveBodyAsksForAFileAndWritesAllOfIt) {
    std::string body(3 << 20, '\0');  // larger than a block, binary
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7);
    BodyFile file(body);
    CardExtras extras;
    extras.bodyFd = file.fd;
    RunResultSnippet snippet = objectArraySummary();
    snippet.isBinary = true;
    Card card(snippet, extras);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("body.bin"));

    QTest::mouseClick(card.view()->saveBodyButton(), Qt::LeftButton);
    auto* dialog = card.view()->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog's own choice, as its Save button makes it.
    emit dialog->fileSelected(path);
    dialog->close();
    QApplication::processEvents();
    std::ifstream saved(path.toStdString(), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_TRUE(written == body) << written.size();
    EXPECT_TRUE(card.view()->notice()->text().startsWith(QStringLiteral("Saved the body")));

    // A folder that can't be written: said on the card, nothing else happens.
    card.view()->saveBodyTo(QStringLiteral("/proc/no-such-folder/body.bin"));
    EXPECT_TRUE(card.view()->notice()->text().startsWith(QStringLiteral("Couldn't save")));
}

TEST(CardActionsTest, HeadersFoldOutSelectableAndCopyAsCurl) {
    CardExtras extras;
    extras.headers = {{"Content-Type", "application/json"}, {"X-Request-Id", "abc-123"}};
    extras.curlCommand = "curl --header 'Authorization: Bearer *****' https://h.test/x";
    Card card(objectArraySummary(), extras);
    QToolButton* headers = card.view()->headersButton();
    EXPECT_EQ(headers->text(), "Headers (2)");
    EXPECT_FALSE(card.view()->headersView()->isVisible());
    QTest::mouseClick(headers, Qt::LeftButton);
    EXPECT_TRUE(card.view()->headersView()->isVisible());
    EXPECT_EQ(card.view()->headersView()->toPlainText(),
              "Content-Type: application/json\nX-Request-Id: abc-123");
    EXPECT_TRUE(card.view()->headersView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(headers, Qt::LeftButton);
    EXPECT_FALSE(card.view()->headersView()->isVisible());

    QTest::mouseClick(card.view()->copyCurlButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), extras.curlCommand);
    // Without a command that can be written, there is nothing to copy.
    Card bare(objectArraySummary(), {});
    EXPECT_FALSE(bare.view()->copyCurlButton()->isEnabled());
}

TEST(CardActionsTest, EditAndRunAgainClosesAskingToEdit) {
    Card card(objectArraySummary(), {});
    EXPECT_FALSE(card.window.editRequested());
    QTest::mouseClick(card.view()->editButton(), Qt::LeftButton);
    EXPECT_FALSE(card.window.isVisible());
    EXPECT_TRUE(card.window.editRequested());
    EXPECT_EQ(card.window.result(), QDialog::Accepted);
}

TEST(CardActionsTest, AFailedOpenSaysWhyAndOffersTheCommand) {
    const std::string why = "No application handles mirelet: links. Is Mirelet installed?";
    RunResultSnippet snippet = objectArraySummary();
    snippet.command = "curl https://h.test/items";
    Card card(snippet, {}, why);
    EXPECT_FALSE(card.view()->copyCommandButton()->isVisible());
    QTest::mouseClick(card.view()->openButton(), Qt::LeftButton);
    ASSERT_EQ(card.opened.size(), 1u);
    EXPECT_EQ(card.view()->notice()->text().toStdString(), why);
    ASSERT_TRUE(card.view()->copyCommandButton()->isVisible());
    QTest::mouseClick(card.view()->copyCommandButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "curl https://h.test/items");
}

/// A palette as a dark desktop theme gives it.
QPalette darkPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return palette;
}

QPalette lightPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::WindowText, QColor(0x1a, 0x1a, 0x1a));
    return palette;
}

TEST(CardReadabilityTest, EveryTextReadsOnItsBackgroundInLightAndDark) {
    for (const bool dark : {false, true}) {
        for (const std::int64_t status : {200, 302, 404, 503}) {
            for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
                SCOPED_TRACE(::testing::Message() << dark << " " << status << " " << method);
                RunResultSnippet snippet = objectArraySummary();
                snippet.statusCode = status;
                snippet.method = method;
                snippet.truncated = true;
                ResultCardWindow window(snippet, {});
                window.setPalette(dark ? darkPalette() : lightPalette());
                const QColor background = window.palette().color(QPalette::Window);
                const MethodBadgeView* badge = window.card()->methodBadge();
                const QColor tint = composited(background, badge->backgroundColor());
                EXPECT_GE(contrastRatio(badge->foregroundColor(), tint), textContrast);
                // The preview's tokens, on the box's fill.
                const CodeTextView* preview = window.card()->previewText();
                const QColor fill =
                    composited(background, qColor(ColorRef{&colors::primaryLabel(), 0.07},
                                                  appearanceOf(window.palette())));
                for (std::size_t i = 0; i < preview->text().text.size(); ++i)
                    ASSERT_GE(contrastRatio(preview->colorAt(i), fill), textContrast - 0.3) << i;
            }
        }
    }
}

TEST(CardReadabilityTest, ReadableColorReachesTheRatioAndKeepsReadableOnes) {
    struct Case {
        QColor text, background;
        double minimum;
    };
    const Case cases[] = {
        {QColor(0x28, 0xCD, 0x41), QColor(0xD3, 0xEA, 0xD6), textContrast},  // green on its tint
        {QColor(0x28, 0xCD, 0x41), QColor(0xD3, 0xEA, 0xD6), badgeContrast},
        {QColor(0x30, 0xD1, 0x58), QColor(0x1e, 0x1e, 0x1e), textContrast},
        {QColor(0, 0, 0, 80), QColor(0xff, 0xff, 0xff), textContrast},  // a faint label
        {QColor(0xff, 0xff, 0xff, 60), QColor(0x20, 0x20, 0x20), textContrast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.name(QColor::HexArgb).toStdString());
        const QColor readable = readableColor(c.text, c.background, c.minimum);
        EXPECT_GE(contrastRatio(readable, c.background), c.minimum);
        // No darker (or lighter) than needed; a colour that reads already stays.
        if (contrastRatio(composited(c.background, c.text), c.background) < c.minimum)
            EXPECT_LT(contrastRatio(readable, c.background), c.minimum + 0.5);
        else
            EXPECT_EQ(readable, composited(c.background, c.text));
    }
    const QColor black(Qt::black);
    EXPECT_EQ(readableColor(black, Qt::white), black);
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
}

TEST(CardReadabilityTest, FocusIsVisible) {
    Card card(objectArraySummary(), {});
    QWidget* widgets[] = {card.view()->previewText(), card.view()->address(),
                          card.view()->openButton()};
    for (QWidget* widget : widgets) {
        SCOPED_TRACE(widget->metaObject()->className());
        card.view()->editButton()->setFocus();
        QApplication::processEvents();
        const QImage before = widget->grab().toImage();
        widget->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus());
        EXPECT_NE(widget->grab().toImage(), before);
    }
}

TEST(CardReadabilityTest, OneOfSeveralRequestsSaysWhich) {
    CardExtras extras;
    extras.index = 1;
    extras.count = 3;
    Card card(objectArraySummary(), extras);
    int found = 0;
    for (const QWidget* child : card.view()->findChildren<QWidget*>())
        found += child->accessibleName() == "2 of 3" ? 1 : 0;
    EXPECT_EQ(found, 1);
}

// The line under the address says how the request went, as the terminal card does;
// a direct HTTP/1.1 request has none.
TEST(CardReadabilityTest, TheRouteLineSaysHowTheRequestWent) {
    const QString route = QStringLiteral("via proxy 127.0.0.1:3128 \u00B7 HTTP/2");
    for (const bool routed : {true, false}) {
        CardExtras extras;
        if (routed)
            extras.route = route.toStdString();
        Card card(objectArraySummary(), extras);
        int found = 0;
        for (const QWidget* child : card.view()->findChildren<QWidget*>())
            found += child->accessibleName() == route ? 1 : 0;
        EXPECT_EQ(found, routed ? 1 : 0);
    }
}

}  // namespace
}  // namespace sablewick
