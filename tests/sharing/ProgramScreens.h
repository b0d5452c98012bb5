#pragma once

#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "booking/Evento.h"
#include "core/rows/RowListModel.h"
#include "events/ApriEvento.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "seats/SeatScreenDriver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

/// The screens of the program fixture's window set, reached as a user
/// reaches them: the sharing tests run the whole program beside another
/// process.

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

namespace SeatScreen {

/// Opens the seat configuration screen from the start window.
inline TfrmConfigura_Posti* Open()
{
    Windows()->avvio()->ShowWindow();
    QTest::mouseClick(child<QAbstractButton>(Windows()->avvio(), "btnConfigura"), Qt::LeftButton);
    return Windows()->configuraPosti();
}

} // namespace SeatScreen
