// CommandDialog.h: "Paste your cURL command", the desktop form of the terminal prompt.
#pragma once

#include "card/CardHandover.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QStringView>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sablewick {

/// Whether `text` reads as a curl command: after leading blanks, the word `curl`
/// (or `curl.exe`, any case) on its own. What the paste dialog takes from the
/// clipboard unasked; anything else stays there.
bool looksLikeCurlCommand(QStringView text);

/// A modal dialog asking for a cURL command: the prompt, a text box in the code
/// font (prefilled with `prefill`, all of it selected so that a paste replaces
/// it), Cancel and Run. Run is enabled while the box holds more than blanks, and
/// Ctrl+Return presses it (Return starts a new line, as in a terminal paste).
/// Escape, Ctrl+W and Ctrl+Q cancel.
///
/// Run reads the command before the dialog closes (reading needs no network): a
/// text that isn't a command stays, with the problem shown over it. A command that
/// names local files, or a text that holds several commands, is shown for what it
/// is ("Reads local files: …" with a box to allow it; "2 requests: a.test, b.test")
/// and closes only on the next Run, once the user has seen that.
class CommandDialog : public QDialog {
  public:
    explicit CommandDialog(const QString& prefill, QWidget* parent = nullptr);
    /// The dialog for `request`: its text, the problem of the last attempt shown
    /// over it, its button's label and the import's options.
    explicit CommandDialog(const CommandRequest& request, QWidget* parent = nullptr);

    /// The text of the box, as typed.
    QString command() const;
    /// Whether the user allowed the files the command names to be read.
    bool allowFiles() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* runButton() const { return m_runButton; }
    /// Why the command can't run; hidden when nothing is wrong.
    QLabel* problem() const { return m_problem; }
    /// What the command will do beyond one request: the files it reads, how many
    /// requests go out and where; hidden when nothing.
    QLabel* notice() const { return m_notice; }
    QCheckBox* allowFilesBox() const { return m_allowFiles; }

    /// Reads the command: closes when it can run and all there is to know about it
    /// was shown; otherwise shows it and stays open.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// What reading the text found: the problem, or the files and requests.
    struct Reading {
        QString problem;
        QStringList files;
        QString requests;  ///< "2 requests: a.test, b.test" for several; empty for one
        int count = 0;
        friend bool operator==(const Reading&, const Reading&) = default;
    };
    Reading read() const;
    void present(const Reading& reading);
    void showProblem(const QString& text);

    CommandRequest m_request;
    QPlainTextEdit* m_editor;
    QLabel* m_problem = nullptr;
    QLabel* m_notice = nullptr;
    QCheckBox* m_allowFiles = nullptr;
    QPushButton* m_runButton = nullptr;
    Reading m_shown;
};

/// The clipboard's text when it holds a curl command, else nothing.
QString clipboardCommand();

}  // namespace sablewick
