#include "BusyWork.h"

#include "kit/FocusRing.h"
#include "kit/MessageBox.h"
#include "kit/MinimiseGuard.h"
#include "kit/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int running = 0;

// The small dialog of a wait: what is awaited, and "Annulla". Esc and the
// close box give up as the button does; closing it any other way (the
// call returned, the test seam) gives up nothing.
class WaitDialog : public QDialog {
public:
    WaitDialog(const QString& text, std::function<void()> giveUp)
        : QDialog(QApplication::activeWindow()), m_giveUp(std::move(giveUp))
    {
        setObjectName(QStringLiteral("dlgAttesa"));
        setWindowTitle(QStringLiteral(" "));
        setWindowModality(Qt::ApplicationModal);
        RestoreWhenMinimised(this);
        auto* label = new QLabel(Messages::DisplayText(text), this);
        label->setObjectName(QStringLiteral("lblAttesa"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMinimumWidth(360);
        auto* button = new QPushButton(QStringLiteral("Annulla"), this);
        button->setObjectName(QStringLiteral("btnAnnulla"));
        button->setAccessibleName(QStringLiteral("Annulla l'attesa"));
        button->setDefault(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(button, 0, Qt::AlignRight);
        QObject::connect(button, &QPushButton::clicked, this, &WaitDialog::reject);
        FocusRing::AttachAll(this);
        button->setFocus();
    }

    void reject() override
    {
        m_gaveUp = true;
        m_giveUp();
        QDialog::done(QDialog::Rejected);
    }

    bool gaveUp() const { return m_gaveUp; }

private:
    std::function<void()> m_giveUp;
    bool m_gaveUp = false;
};

// The busy cursor while it is set, put back however the wait ends.
class BusyCursor {
public:
    ~BusyCursor()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }
    void show(Qt::CursorShape shape)
    {
        if (m_shown)
            QApplication::changeOverrideCursor(shape);
        else
            QApplication::setOverrideCursor(shape);
        m_shown = true;
    }
    bool shown() const { return m_shown; }

private:
    bool m_shown = false;
};

} // namespace

namespace BusyWork {

bool Running()
{
    return running > 0;
}

bool Run(const QString& text, const std::function<void()>& work, const std::function<void()>& giveUp)
{
    ++running;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    bool finished = false;
    QPointer<WaitDialog> dialog;
    QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
        if (dialog)
            dialog->done(QDialog::Accepted);
    });
    BusyCursor cursor;
    QTimer cursorTimer;
    cursorTimer.setSingleShot(true);
    QObject::connect(&cursorTimer, &QTimer::timeout, &loop, [&cursor] { cursor.show(Qt::WaitCursor); });
    QTimer offerTimer;
    offerTimer.setSingleShot(true);
    QObject::connect(&offerTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    thread->start();
    cursorTimer.start(CursorAfterMilliseconds);
    offerTimer.start(OfferAfterMilliseconds);
    // The windows paint and the timers fire; what the person types or
    // clicks waits for the call.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    bool gaveUp = false;
    if (!finished) {
        cursorTimer.stop();
        // The arrow with the hourglass: the dialog can be used.
        cursor.show(Qt::BusyCursor);
        WaitDialog wait(text, giveUp);
        dialog = &wait;
        Modal::Exec(wait);
        dialog = nullptr;
        gaveUp = wait.gaveUp();
        cursor.show(Qt::WaitCursor);
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    thread->wait();
    --running;
    return !gaveUp;
}

Job::Job(std::function<void()> work, std::function<void()> done)
    : m_thread(QThread::create(std::move(work))), m_context(new QObject), m_state(std::make_shared<State>())
{
    m_state->done = std::move(done);
    // A call already on its way when the job goes finds it gone.
    QObject::connect(m_thread.get(), &QThread::finished, m_context, [state = m_state] {
        if (!state->alive)
            return;
        // Moved out first: done may destroy the job.
        const std::function<void()> finished = std::move(state->done);
        state->done = nullptr;
        if (finished)
            finished();
    });
    m_thread->start();
}

Job::~Job()
{
    m_state->alive = false;
    // What done holds goes with the job, not with the context.
    m_state->done = nullptr;
    // The context may be the one calling done now: it goes once that returned.
    m_context->deleteLater();
    m_thread->wait();
}

} // namespace BusyWork
