#pragma once

#include <QList>
#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

/// The four kinds of message box the program talks through.
namespace Messages {

enum class Kind { Warning, Information, Confirmation, Plain };

struct Record {
    Kind kind;
    QString text;
};

/// Builds the box of a kind: its title, icon, buttons and default button.
/// A confirmation box cannot be left by Esc or the title bar.
std::unique_ptr<QMessageBox> BuildMessageBox(Kind kind, const QString& text, QWidget* parent = nullptr);

/// A text as the box shows it: "\r\n" and "\n\r" each make one line break.
QString DisplayText(const QString& text);

/// Lets a test answer boxes in advance: while installed no box is shown,
/// every message is recorded, and confirmations take the queued answers
/// (Yes when the queue is empty).
class Seam {
public:
    static void install();
    static void uninstall();
    static bool isInstalled();
    static void queueAnswer(bool yes);
    /// Queued answers no confirmation has taken yet.
    static int pendingAnswers();
    static const QList<Record>& shown();
    static void clearShown();
};

} // namespace Messages

void ShowWarning(const QString& text);
void ShowInformation(const QString& text);
/// True unless the user answered No.
bool AskConfirmation(const QString& text);
void ShowPlainMessage(const QString& text);
