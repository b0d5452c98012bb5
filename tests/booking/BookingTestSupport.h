#pragma once

#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "booking/Evento.h"
#include "core/rows/RowListModel.h"
#include "events/ApriEvento.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"

#include <QApplication>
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
    return Windows()->evento()->records()->list().toStrings();
}

inline int SelectedRow()
{
    return Windows()->evento()->records()->selectedIndex();
}
