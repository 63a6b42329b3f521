// ResultCardView.h: the desktop result card of a run and the window that shows it.
#pragma once

#include "actions/RunResultSummary.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

class QPushButton;

namespace sablewick {

class CodeTextView;
class MethodBadgeView;

/// Performs the open action for `command`; `sendNow` asks the host to send the
/// request at once.
using OpenAction = std::function<void(const std::string& command, bool sendNow)>;

/// The card, top to bottom: the status pill, the summary line, the request line
/// (compact method badge and the address, elided in the middle), the preview box
/// (JSON-coloured when `isJSON`, with the caption "Showing the first lines" only
/// when `truncated`) and the full-width open button. Colours follow the palette.
class ResultCardView : public QWidget {
  public:
    ResultCardView(RunResultSnippet snippet, OpenAction open, QWidget* parent = nullptr);

    const RunResultSnippet& snippet() const { return m_snippet; }
    QWidget* statusPill() const { return m_pill; }
    MethodBadgeView* methodBadge() const { return m_badge; }
    CodeTextView* previewText() const { return m_preview; }
    /// The caption under the preview; null when the preview is not truncated.
    QWidget* caption() const { return m_caption; }
    QPushButton* openButton() const { return m_openButton; }
    /// The request line's address: selected by a click, copied whole by Ctrl+C.
    QWidget* address() const { return m_address; }

  private:
    RunResultSnippet m_snippet;
    OpenAction m_open;
    QWidget* m_pill = nullptr;
    MethodBadgeView* m_badge = nullptr;
    CodeTextView* m_preview = nullptr;
    QWidget* m_caption = nullptr;
    QWidget* m_address = nullptr;
    QPushButton* m_openButton = nullptr;
};

/// A dialog holding one card, wide enough for a full preview line, never so small
/// that the preview is cut; Escape, Ctrl+W and Ctrl+Q close it.
class ResultCardWindow : public QDialog {
  public:
    ResultCardWindow(RunResultSnippet snippet, OpenAction open, QWidget* parent = nullptr);

    ResultCardView* card() const { return m_card; }

  private:
    ResultCardView* m_card;
};

}  // namespace sablewick
