#include "ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

namespace {

struct SeamState {
    bool installed = false;
    QList<Modal::Seam::Handler> handlers;
    QList<QString> opened;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

// Qt 6.4 links the window it activates to the application's focus
// tracking, and undoes the link when another window takes over; but a
// dialog closed by done() is dropped as the focus window without the
// undoing. A dialog kept and opened again gains one more link at every
// opening, and each focus move inside it is then told that many times: over
// a day of bookings, thousands.
void dropStaleFocusLinks(QDialog& dialog)
{
    QWindow* window = dialog.windowHandle();
    if (window && QGuiApplication::focusWindow() != window)
        QObject::disconnect(window, SIGNAL(focusObjectChanged(QObject*)), qApp,
                            SLOT(_q_updateFocusObject(QObject*)));
}

int shown(QDialog& dialog)
{
    if (!seam().installed)
        return dialog.exec();
    seam().opened.append(dialog.objectName());
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QApplication::processEvents();
    if (!seam().handlers.isEmpty()) {
        const Modal::Seam::Handler handler = seam().handlers.takeFirst();
        handler(dialog);
    }
    if (dialog.isVisible())
        dialog.done(QDialog::Rejected);
    return dialog.result();
}

} // namespace

namespace Modal {

int Exec(QDialog& dialog)
{
    const int result = shown(dialog);
    dropStaleFocusLinks(dialog);
    return result;
}

void Seam::install()
{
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

void Seam::push(Handler handler)
{
    seam().handlers.append(std::move(handler));
}

int Seam::pendingHandlers()
{
    return int(seam().handlers.size());
}

const QList<QString>& Seam::opened()
{
    return seam().opened;
}

} // namespace Modal
