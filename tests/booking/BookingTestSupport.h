#pragma once

#include "support/DesktopCommands.h"
#include "support/GuiFixture.h"

#include "booking/Evento.h"
#include "booking/Prenota_Posto.h"
#include "core/rows/RowListModel.h"
#include "kit/PictureButton.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

/// The screen fixture with an event screen of its own; the desktop stays
/// out of reach of its help.
class EventFixture : public SingleScreenFixture<TfrmEvento> {
public:
    explicit EventFixture(std::source_location where = std::source_location::current())
        : SingleScreenFixture(where)
    {
        AddSeam(&DesktopCommands::Install, &DesktopCommands::Uninstall);
    }

    /// Shows the event screen on an archive of the temporary program folder,
    /// the way the window set does on the chooser's choice.
    TfrmEvento* openEvent(const QString& name, const QByteArray& archive)
    {
        writeFile(name + QStringLiteral(".eve"), archive);
        screen()->SetEvent(path(name + QStringLiteral(".eve")), name);
        open();
        QApplication::setActiveWindow(screen());
        return screen();
    }

    QStringList shownRows() { return screen()->records()->list().toStrings(); }
    int selectedRow() { return screen()->records()->selectedIndex(); }
};

/// Books the seat of a row of an event screen to a person, as the operator
/// does: the row clicked, Prenota / Disdici pressed, the name typed in the
/// booking dialog and applied.
inline void BookSeat(TfrmEvento* screen, int row, const QString& person)
{
    ClickRow(screen->lstRecords, row);
    Modal::Seam::push([person](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        dialog.txtPersona->setText(person);
        QTest::mouseClick(dialog.btnApplica, Qt::LeftButton);
    });
    QTest::mouseClick(screen->btnPrenota, Qt::LeftButton);
}
