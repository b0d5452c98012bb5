/*
 * An event filter on a modal window and its owners undoes minimising. Showing the modal window
 * starts the watch on its owners, hiding it ends that watch, and a minimised window queues one
 * restore for the whole chain. The guard is a child of the modal window and is destroyed with it.
 */
#include "MinimiseGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

class MinimiseGuard : public QObject {
public:
    explicit MinimiseGuard(QWidget* modal) : QObject(modal), m_modal(modal)
    {
        modal->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (watched == m_modal)
                watchOwners();
            break;
        case QEvent::Hide:
            // A spontaneous hide comes from the window system, not from the program, so the dialog
            // is still in use and its owners stay watched.
            if (watched == m_modal && !event->spontaneous())
                forgetOwners();
            break;
        case QEvent::WindowStateChange:
            // The flag joins several changes into one restore, as when a dialog and its owner are
            // minimised together.
            if (static_cast<QWidget*>(watched)->isMinimized() && !m_restoring) {
                // Restored once the window system has finished minimising.
                m_restoring = true;
                QMetaObject::invokeMethod(this, &MinimiseGuard::restore, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        // The filter only observes; each event still reaches its window.
        return false;
    }

private:
    // The modal window and every window it sits on, nearest first.
    QList<QWidget*> chain() const
    {
        QList<QWidget*> windows;
        // A parent may be a control inside a window, so each step goes to that parent's window: a
        // box over a dialog over a main window gives box, dialog, main window.
        for (QWidget* w = m_modal; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
            windows.append(w);
        return windows;
    }

    void watchOwners()
    {
        // A second Show without a Hide between would otherwise list the owners twice.
        forgetOwners();
        for (QWidget* owner : chain().mid(1)) {
            owner->installEventFilter(this);
            m_owners.append(owner);
        }
    }

    void forgetOwners()
    {
        for (const QPointer<QWidget>& owner : std::as_const(m_owners)) {
            if (owner)
                owner->removeEventFilter(this);
        }
        m_owners.clear();
    }

    void restore()
    {
        // Cleared before the early return, so a later minimising can queue a restore again.
        m_restoring = false;
        // The dialog may have been closed while the call was queued; its owners are then left as
        // they are.
        if (!m_modal->isVisible())
            return;
        const QList<QWidget*> windows = chain();
        // Owners first, so the modal window comes back on top of them.
        for (auto w = windows.crbegin(); w != windows.crend(); ++w) {
            // Only the minimised bit is removed, so a maximised window comes back maximised.
            if ((*w)->isMinimized())
                (*w)->setWindowState((*w)->windowState() & ~Qt::WindowMinimized);
        }
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            m_modal->raise();
            m_modal->activateWindow();
        }
    }

    QWidget* m_modal;
    QList<QPointer<QWidget>> m_owners;
    bool m_restoring = false;
};

} // namespace

void RestoreWhenMinimised(QWidget* modal)
{
    new MinimiseGuard(modal);
}
