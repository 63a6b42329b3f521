// ResultCardView.h: the desktop result card of a run and the window that shows it.
#pragma once

#include "actions/RunResultSummary.h"
#include "card/CardHandover.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace sablewick {

class CodeTextView;
class MethodBadgeView;

/// Performs the open action for `command`; `sendNow` asks the host to send the
/// request at once. Returns why it failed, a sentence; none when it worked.
using OpenAction =
    std::function<std::optional<std::string>(const std::string& command, bool sendNow)>;

/// The card, top to bottom: the status pill (with "1 of 2" for one of several
/// requests), the summary line, the request line (compact method badge and the
/// address, elided in the middle), where redirects ended and how the request went
/// ("via proxy p:1 · HTTP/2", when it isn't plain), the preview box (JSON-coloured when `isJSON`,
/// each line ended with "…" at the card's width, with the caption "Showing the
/// first lines" only when `truncated`), which scrolls when the window is too small
/// for it, the response's header fields (folded), the actions on the response
/// (Copy body, Save body…, Headers, Copy as cURL, Edit and run again), a line
/// for what an action did or why it failed, and the full-width open button.
/// Colours follow the palette, each text as dark or light as it must be to read.
class ResultCardView : public QWidget {
  public:
    ResultCardView(RunResultSnippet snippet, CardExtras extras, OpenAction open,
                   QWidget* parent = nullptr);

    const RunResultSnippet& snippet() const { return m_snippet; }
    const CardExtras& extras() const { return m_extras; }
    QWidget* statusPill() const { return m_pill; }
    MethodBadgeView* methodBadge() const { return m_badge; }
    CodeTextView* previewText() const { return m_preview; }
    /// The scrolling area around the preview box and the header fields.
    QScrollArea* previewArea() const { return m_scroll; }
    /// The caption under the preview; null when the preview is not truncated.
    QWidget* caption() const { return m_caption; }
    QPushButton* openButton() const { return m_openButton; }
    QPushButton* copyBodyButton() const { return m_copyBody; }
    QPushButton* saveBodyButton() const { return m_saveBody; }
    QToolButton* headersButton() const { return m_headersButton; }
    QPlainTextEdit* headersView() const { return m_headers; }
    QPushButton* copyCurlButton() const { return m_copyCurl; }
    QPushButton* editButton() const { return m_edit; }
    /// Shown when the open action failed: copies the command.
    QPushButton* copyCommandButton() const { return m_copyCommand; }
    /// What the last action did, or why it failed.
    QLabel* notice() const { return m_notice; }
    /// The request line's address: selected by a click, copied whole by Ctrl+C.
    QWidget* address() const { return m_address; }

    /// Copies the whole body, decoded, to the clipboard; says so, or why not.
    void copyBody();
    /// Saves the whole body into `path`; says so, or why not.
    void saveBodyTo(const QString& path);

    /// Called by "Edit and run again".
    std::function<void()> onEdit;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void say(const QString& text, bool problem = false);
    /// Tells the texts drawn on the preview box what they are drawn on.
    void followPalette();

    RunResultSnippet m_snippet;
    CardExtras m_extras;
    OpenAction m_open;
    QWidget* m_pill = nullptr;
    MethodBadgeView* m_badge = nullptr;
    CodeTextView* m_preview = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_caption = nullptr;
    QWidget* m_address = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_copyBody = nullptr;
    QPushButton* m_saveBody = nullptr;
    QToolButton* m_headersButton = nullptr;
    QPlainTextEdit* m_headers = nullptr;
    QPushButton* m_copyCurl = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_copyCommand = nullptr;
    QLabel* m_notice = nullptr;
};

/// A dialog holding one card. Its size comes from the card's content, never larger
/// than the screen's available area (at any scale factor): when the screen is too
/// small the preview scrolls, and the rows above and below it stay whole. Escape,
/// Ctrl+W and Ctrl+Q close it; "Edit and run again" closes it with `editRequested`.
class ResultCardWindow : public QDialog {
  public:
    ResultCardWindow(RunResultSnippet snippet, CardExtras extras, OpenAction open,
                     QWidget* parent = nullptr);
    ResultCardWindow(RunResultSnippet snippet, OpenAction open, QWidget* parent = nullptr)
        : ResultCardWindow(std::move(snippet), CardExtras{}, std::move(open), parent) {}

    ResultCardView* card() const { return m_card; }
    bool editRequested() const { return m_editRequested; }

    /// Fits the window to its content and to the screen it is on.
    void fitToScreen();

  private:
    ResultCardView* m_card;
    bool m_editRequested = false;
};

}  // namespace sablewick
