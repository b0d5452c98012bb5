#include "ModalDialog.h"

#include <QApplication>
#include <QDialog>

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

} // namespace

namespace Modal {

int Exec(QDialog& dialog)
{
    if (!seam().installed)
        return dialog.exec();
    seam().opened.append(dialog.objectName());
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QApplication::processEvents();
    if (!seam().handlers.isEmpty()) {
        const Seam::Handler handler = seam().handlers.takeFirst();
        handler(dialog);
    }
    if (dialog.isVisible())
        dialog.done(QDialog::Rejected);
    return dialog.result();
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
