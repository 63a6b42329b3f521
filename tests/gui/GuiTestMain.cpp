// GuiTestMain.cpp: runs the desktop tests inside one real QApplication on the offscreen platform.
#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

QtMessageHandler previousHandler = nullptr;

/// Drops the offscreen platform's note that it cannot resize to size hints,
/// which every shown window would print.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    previousHandler = qInstallMessageHandler(quietOffscreenNotes);
    // The offscreen platform needs no display, so the suite runs anywhere. A test
    // that runs part of the suite again may give it a screen of its own.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
