/*
 * Four global functions send their text through show(), which either runs a real modal box or,
 * with the seam installed, records the message and returns a prepared answer. The seam's flag,
 * answer queue and record live in one static state that show() and the Seam methods share.
 */
#include "MessageBox.h"

#include "kit/FocusRing.h"
#include "kit/MinimiseGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct SeamState {
    bool installed = false;
    QList<bool> answers;
    QList<Messages::Record> shown;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

// The user must answer Yes or No: Esc and the title-bar close do nothing.
class ConfirmationBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QDialog would treat Esc as a rejection. Accepting the event ends it here, so it does not
        // go on to a parent.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // No button is set until one is pressed, so a close from the title bar is refused while
        // one that follows an answer goes through.
        if (clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

bool show(Messages::Kind kind, const QString& text)
{
    if (seam().installed) {
        // The text is recorded as the caller gave it, without the line break changes of
        // DisplayText.
        seam().shown.append({kind, text});
        // Other kinds leave the queue alone: with No queued, a warning followed by a confirmation
        // still gives the confirmation that No.
        if (kind != Messages::Kind::Confirmation || seam().answers.isEmpty())
            return true;
        return seam().answers.takeFirst();
    }
    auto box = Messages::BuildMessageBox(kind, text, QApplication::activeWindow());
    // Anything but No counts as true, including OK and Cancel, so the result means something for
    // confirmations only.
    return box->exec() != QMessageBox::No;
}

} // namespace

namespace Messages {

QString DisplayText(const QString& text)
{
    QString shown = text;
    // Pairs go before the single "\r": "a\r\nb" becomes "a\nb", whereas replacing "\r" first would
    // leave two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> BuildMessageBox(Kind kind, const QString& text, QWidget* parent)
{
    std::unique_ptr<QMessageBox> box;
    if (kind == Kind::Confirmation)
        box = std::make_unique<ConfirmationBox>(parent);
    else
        box = std::make_unique<QMessageBox>(parent);
    RestoreWhenMinimised(box.get());
    // Keeps text that looks like markup, such as "<b>", from being interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setText(DisplayText(text));
    switch (kind) {
    case Kind::Warning:
    case Kind::Information:
        box->setWindowTitle(kind == Kind::Warning ? QStringLiteral("Warning")
                                                  : QStringLiteral("Information"));
        box->setIcon(kind == Kind::Warning ? QMessageBox::Warning : QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        // Esc and the title-bar close therefore end the box as Cancel, which the callers of show()
        // do not tell apart from OK.
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case Kind::Confirmation:
        box->setWindowTitle(QStringLiteral("Confirm"));
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        // With only the title hint asked for, the bar has no close button; ConfirmationBox still
        // refuses a close that arrives another way.
        box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        break;
    case Kind::Plain:
        // An empty title makes the platform show the program's name; a
        // single space gives the bar no text at all.
        box->setWindowTitle(QStringLiteral(" "));
        box->setIcon(QMessageBox::NoIcon);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    }
    // Comes last, when the standard buttons exist.
    FocusRing::AttachAll(box.get());
    return box;
}

void Seam::install()
{
    // A fresh state also drops answers and records left from an earlier installation.
    seam() = SeamState{};
    seam().installed = true;
}

void Seam::uninstall()
{
    seam() = SeamState{};
}

bool Seam::isInstalled()
{
    return seam().installed;
}

void Seam::queueAnswer(bool yes)
{
    seam().answers.append(yes);
}

int Seam::pendingAnswers()
{
    return int(seam().answers.size());
}

const QList<Record>& Seam::shown()
{
    // A reference to the live list: it grows with later messages and is emptied by clearShown(),
    // install() and uninstall().
    return seam().shown;
}

void Seam::clearShown()
{
    seam().shown.clear();
}

} // namespace Messages

void ShowWarning(const QString& text)
{
    show(Messages::Kind::Warning, text);
}

void ShowInformation(const QString& text)
{
    show(Messages::Kind::Information, text);
}

bool AskConfirmation(const QString& text)
{
    return show(Messages::Kind::Confirmation, text);
}

void ShowPlainMessage(const QString& text)
{
    show(Messages::Kind::Plain, text);
}
