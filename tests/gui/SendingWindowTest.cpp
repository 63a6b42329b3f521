// SendingWindowTest.cpp: the window of a run that is still sending, through the module's
// entry point as the command line loads it: what it shows, how it is cancelled, and that
// the end of the run closes it.
#include "card/CardHandover.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using sablewick::CardStatus;

SablewickWatchSending loadWatch() {
    static void* module = dlopen(SABLEWICK_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<SablewickWatchSending>(
                        dlsym(module, sablewick::sendingWindowSymbol))
                  : nullptr;
}

/// A pipe standing for the run's updates; closes what is still open.
struct Updates {
    int fds[2] = {-1, -1};
    Updates() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Updates() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void write(const sablewick::SendingRequest& request) {
        const std::string line = sablewick::sendingRequestJSON(request).dump() + "\n";
        EXPECT_EQ(::write(fds[1], line.data(), line.size()), ssize_t(line.size()));
    }
    void end() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

/// Inside the window's modal loop: waits (checking as events come) until its heading
/// reads `heading`, then records what it shows and does `act` to it.
struct WindowSeen {
    QString heading;
    QString address;
    QString cancelText;
};
void whenShowing(const QString& heading, WindowSeen& seen,
                 const std::function<void(QDialog&)>& act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=, &seen] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window)
            return;
        QStringList labels;
        for (const QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
        if (!labels.contains(heading))
            return;
        poll->stop();
        poll->deleteLater();
        seen.heading = heading;
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->accessibleName() == QLatin1String("Address"))
                seen.address = label->text();
        for (const QPushButton* button : window->findChildren<QPushButton*>())
            seen.cancelText = button->text();
        act(*window);
    });
    poll->start(5);
}

// Cancel, Escape and closing the window each cancel the run; the window shows the
// request going out now, as the run's updates name it ("2 of 3").
TEST(SendingWindowTest, CancelEscapeAndCloseEachCancel) {
    const SablewickWatchSending watch = loadWatch();
    ASSERT_NE(watch, nullptr) << dlerror();
    struct Case {
        const char* name;
        std::function<void(QDialog&)> act;
    };
    const Case cases[] = {
        {"Cancel",
         [](QDialog& window) {
             for (QPushButton* button : window.findChildren<QPushButton*>())
                 if (button->text().contains(QLatin1String("Cancel")))
                     QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"Escape", [](QDialog& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"closed", [](QDialog& window) { window.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updates updates;
        updates.write(
            {.method = "POST", .address = "http://127.0.0.1:9/b", .index = 1, .count = 3});
        WindowSeen seen;
        whenShowing(QStringLiteral("Sending 2 of 3\u2026"), seen, c.act);
        const sablewick::SendingRequest first{
            .method = "GET", .address = "http://127.0.0.1:9/a", .index = 0, .count = 3};
        EXPECT_EQ(watch(sablewick::sendingRequestJSON(first).dump().c_str(), updates.fds[0]),
                  static_cast<int>(CardStatus::cancelled));
        EXPECT_EQ(seen.address, QStringLiteral("http://127.0.0.1:9/b"));
        EXPECT_TRUE(seen.cancelText.contains(QLatin1String("Cancel")));
    }
}

// The end of the run's updates closes the window by itself: nothing was cancelled.
// One request shows no count; a request that isn't of the form is refused.
TEST(SendingWindowTest, TheRunsEndClosesIt) {
    const SablewickWatchSending watch = loadWatch();
    ASSERT_NE(watch, nullptr) << dlerror();
    Updates updates;
    WindowSeen seen;
    whenShowing(QStringLiteral("Sending\u2026"), seen, [&](QDialog&) { updates.end(); });
    const sablewick::SendingRequest one{.method = "DELETE", .address = "http://127.0.0.1:9/x"};
    EXPECT_EQ(watch(sablewick::sendingRequestJSON(one).dump().c_str(), updates.fds[0]),
              static_cast<int>(CardStatus::closed));
    EXPECT_EQ(seen.address, QStringLiteral("http://127.0.0.1:9/x"));
    EXPECT_EQ(watch("not json", updates.fds[0]), static_cast<int>(CardStatus::badInput));
    EXPECT_EQ(watch(nullptr, updates.fds[0]), static_cast<int>(CardStatus::badInput));
}

}  // namespace
