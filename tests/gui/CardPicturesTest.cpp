// CardPicturesTest.cpp: the README's pictures of the cards, drawn when
// scripts/make-screenshots asks for them (SABLEWICK_PICTURES names the folder);
// skipped otherwise.
#include "card/TerminalCard.h"

#include "CommandDialog.h"
#include "ResultCardView.h"
#include "SendingWindow.h"
#include "support/SampleSummaries.h"
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace sablewick {
namespace {

QPalette paletteFor(bool dark) {
    QPalette palette = QApplication::palette();
    if (!dark)
        return palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

std::vector<std::pair<std::string, RunResultSnippet>> cards() {
    RunResultSnippet json = test::objectArraySummary();
    json.preview =
        "[\n  {\n    \"id\": 1,\n    \"name\": \"Ada Lovelace\",\n    \"email\": "
        "\"ada@example.org\",\n    \"active\": true\n  },\n  {\n    \"id\": 2,";
    json.truncated = true;
    RunResultSnippet html = json;
    html.contentType = "text/html";
    html.isJSON = false;
    html.itemCount.reset();
    html.size = "48 KB";
    html.preview =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
        "  <title>Example Domain</title>\n</head>\n<body>\n  <h1>Example</h1>";
    RunResultSnippet binary = json;
    binary.contentType = "image/png";
    binary.isJSON = false;
    binary.isBinary = true;
    binary.itemCount.reset();
    binary.truncated = false;
    binary.size = "34 KB";
    binary.preview = "Binary data \u00B7 image/png \u00B7 34 KB";
    binary.url = "https://example.org/logo.png";
    RunResultSnippet missing = json;
    missing.statusCode = 404;
    missing.statusText = "Not Found";
    missing.method = "DELETE";
    missing.url = "https://api.example.org/v1/items/42";
    missing.itemCount.reset();
    missing.truncated = false;
    missing.size = "38 bytes";
    missing.preview = "{\n  \"error\": \"No item with id 42\"\n}";
    return {{"json", json}, {"html", html}, {"binary", binary}, {"404", missing}};
}

/// The terminal card's colours and text drawn cell by cell, as a terminal would.
QImage terminalPicture(const std::string& ansi, const QFont& font, const QColor& background) {
    const QString text = QString::fromStdString(ansi);
    const QFontMetrics metrics(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int columns = 0;
    static const QRegularExpression sgr(
        QStringLiteral("\x1b\\[[0-9;]*m|\x1b\\]8;[^\x1b]*\x1b\\\\"));
    for (const QString& line : lines)
        columns = std::max<int>(columns, QString(line).remove(sgr).size());
    const int cell = metrics.horizontalAdvance(QLatin1Char('M'));
    QImage image((columns + 2) * cell, (int(lines.size()) + 1) * metrics.height(),
                 QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    int y = metrics.height() / 2;
    for (const QString& line : lines) {
        QColor foreground(0xdd, 0xdd, 0xdd), fill;
        bool bold = false;
        int x = cell;
        qsizetype i = 0;
        while (i < line.size()) {
            const auto match = sgr.match(line, i, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                const QString code = match.captured();
                if (code.endsWith(QLatin1Char('m'))) {
                    const QStringList parts = code.mid(2, code.size() - 3).split(QLatin1Char(';'));
                    for (qsizetype p = 0; p < parts.size(); ++p) {
                        const int n = parts[p].toInt();
                        if (n == 0) {
                            foreground = QColor(0xdd, 0xdd, 0xdd);
                            fill = QColor();
                            bold = false;
                        } else if (n == 1) {
                            bold = true;
                        } else if (n == 22) {
                            bold = false;
                        } else if (n == 39) {
                            foreground = QColor(0xdd, 0xdd, 0xdd);
                        } else if (n == 49) {
                            fill = QColor();
                        } else if ((n == 38 || n == 48) && p + 4 < parts.size() + 0 &&
                                   parts[p + 1] == QLatin1String("2")) {
                            const QColor color(parts[p + 2].toInt(), parts[p + 3].toInt(),
                                               parts[p + 4].toInt());
                            (n == 38 ? foreground : fill) = color;
                            p += 4;
                        }
                    }
                }
                i += match.capturedLength();
                continue;
            }
            const QString glyph = line.mid(i, line.at(i).isHighSurrogate() ? 2 : 1);
            if (fill.isValid())
                painter.fillRect(x, y, cell, metrics.height(), fill);
            QFont drawn = font;
            drawn.setBold(bold);
            painter.setFont(drawn);
            painter.setPen(foreground);
            painter.drawText(QRect(x, y, cell * 2, metrics.height()), Qt::AlignLeft, glyph);
            x += cell;
            i += glyph.size();
        }
        y += metrics.height();
    }
    return image;
}

TEST(CardPictures, Draw) {
    const QString folder = QString::fromLocal8Bit(qgetenv("SABLEWICK_PICTURES"));
    if (folder.isEmpty())
        GTEST_SKIP() << "drawn by scripts/make-screenshots";
    const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
    const QString suffix =
        QStringLiteral("-%1x.png").arg(scale.isEmpty() ? QStringLiteral("1") : scale);
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QApplication::setPalette(paletteFor(dark));
        for (const auto& [name, snippet] : cards()) {
            CardExtras extras;
            extras.headers = {{"Content-Type", snippet.contentType.value_or("")},
                              {"Server", "example"}};
            extras.curlCommand = "curl https://example.org";
            ResultCardWindow window(snippet, extras,
                                    [](const std::string&, bool) -> std::optional<std::string> {
                                        return std::nullopt;
                                    });
            window.show();
            QApplication::processEvents();
            EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') +
                                           QString::fromStdString(name) + look + suffix));
        }
        CommandDialog dialog(CommandRequest{
            .command = "curl -H 'Accept: application/json' http://127.0.0.1:9/items",
            .problem = "Couldn't connect to the server. (Failed to connect to 127.0.0.1 port 9 "
                       "after 0 ms: Couldn't connect to server)."});
        dialog.resize(560, 300);
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/error") + look + suffix));
        SendingWindow sending(SendingRequest{.method = "POST",
                                             .address = "https://api.example.org/v1/orders",
                                             .index = 0,
                                             .count = 2});
        sending.show();
        QApplication::processEvents();
        EXPECT_TRUE(sending.grab().save(folder + QStringLiteral("/sending") + look + suffix));
    }
    QApplication::setPalette(paletteFor(false));
    // The terminal card, as a dark terminal shows it.
    TerminalCardOptions options;
    options.colorMode = ColorMode::trueColor;
    options.appearance = Appearance::dark;
    options.columns = 60;
    const QImage terminal = terminalPicture(renderTerminalCard(cards()[0].second, options),
                                            QFontDatabase::systemFont(QFontDatabase::FixedFont),
                                            QColor(0x1e, 0x1e, 0x1e));
    EXPECT_TRUE(terminal.save(folder + QStringLiteral("/terminal") + suffix));
}

}  // namespace
}  // namespace sablewick
