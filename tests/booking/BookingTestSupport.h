#pragma once

#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "booking/Evento.h"
#include "core/RowListModel.h"
#include "events/ApriEvento.h"
#include "kit/PictureButton.h"
#include "kit/RowPresentation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

/// Shows the event screen on an archive of the temporary program folder, the
/// way the chooser does.
inline TfrmEvento* OpenEvent(const ProgramFixture& fx, const QString& name, const QByteArray& archive)
{
    fx.writeFile(name + QStringLiteral(".eve"), archive);
    TfrmEvento* screen = Windows()->evento();
    screen->SetEvent(fx.path(name + QStringLiteral(".eve")), name);
    if (Windows()->avvio())
        Windows()->avvio()->hide();
    Navigate(Windows()->apriEvento(), screen);
    QApplication::setActiveWindow(screen);
    return screen;
}

inline QStringList ShownRows()
{
    return Windows()->evento()->records()->rows();
}

inline int SelectedRow()
{
    return Windows()->evento()->records()->selectedIndex();
}

/// Clicks a row of the list as a user would.
inline void ClickRow(int row)
{
    RowListView* view = Windows()->evento()->lstRecords;
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

/// The bytes of a list file holding rows, as the program writes them.
inline QByteArray ListFile(const QStringList& rows)
{
    QByteArray bytes;
    for (const QString& row : rows)
        bytes += row.toLatin1() + "\r\n";
    return bytes;
}

/// Types text into a field key by key, accented letters included.
inline void TypeText(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}
