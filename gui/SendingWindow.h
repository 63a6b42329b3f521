// SendingWindow.h: the small window of a run that is still sending, with Cancel.
#pragma once

#include "card/CardHandover.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QHBoxLayout;
class QPushButton;
class QSocketNotifier;

namespace sablewick {

class MethodBadgeView;

/// What is going out now: "Sending…" (with "1 of 2" for one of several requests), the
/// method badge and the address (elided in the middle, whole in its tooltip), and
/// Cancel. Cancel, Escape and closing the window reject it. With `watch`, it follows a
/// descriptor of `SendingRequest` lines: each complete line shows the request that
/// goes out next, and the descriptor's end (the run is over) accepts the window.
class SendingWindow : public QDialog {
  public:
    explicit SendingWindow(const SendingRequest& request, QWidget* parent = nullptr);
    ~SendingWindow() override;

    /// Shows `request` in place of the one shown.
    void showRequest(const SendingRequest& request);
    /// Reads `updates` (left open) while the window is up, as the class says.
    void watch(int updates);

    QLabel* heading() const { return m_heading; }
    QLabel* address() const { return m_address; }
    MethodBadgeView* methodBadge() const { return m_badge; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    void readUpdates();

    QLabel* m_heading = nullptr;
    QHBoxLayout* m_requestRow = nullptr;
    MethodBadgeView* m_badge = nullptr;
    QLabel* m_address = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_updates = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_pending;  ///< the part of a line read so far
};

}  // namespace sablewick
