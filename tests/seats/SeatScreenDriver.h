#pragma once

#include "support/DesktopCommands.h"
#include "support/GuiFixture.h"

#include "core/rows/RowListModel.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "seats/Configura_Posti.h"

#include <QDialog>
#include <QLineEdit>
#include <QtTest>

/// The screen fixture with a seat configuration screen of its own, opened
/// as the start window's command opens it; the desktop stays out of reach
/// of its help.
class SeatFixture : public SingleScreenFixture<TfrmConfigura_Posti> {
public:
    explicit SeatFixture(std::source_location where = std::source_location::current())
        : SingleScreenFixture(where)
    {
        AddSeam(&DesktopCommands::Install, &DesktopCommands::Uninstall);
    }
};

/// Drives the seat configuration screen as a person would: rows clicked in
/// the list, commands clicked with the mouse.
namespace SeatScreen {

inline QString Padded(const QString& name)
{
    return name + QString(50 - name.size(), QLatin1Char(' '));
}

inline void Click(TfrmConfigura_Posti* screen, const char* command,
                  std::source_location where = std::source_location::current())
{
    QTest::mouseClick(child<QAbstractButton>(screen, command, where), Qt::LeftButton);
}

inline QStringList ShownRows(TfrmConfigura_Posti* screen)
{
    return screen->rows()->list().toStrings();
}

inline int Selected(TfrmConfigura_Posti* screen)
{
    return screen->rows()->selectedIndex();
}

/// Queues a user at the next dialog: clears its field, types text, then
/// clicks the named button.
inline void TypeAndClick(const QString& text, const char* button)
{
    Modal::Seam::push([text, button](QDialog& dialog) {
        auto* field = child<QLineEdit>(&dialog, "txtNomePosto");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::mouseClick(child<QAbstractButton>(&dialog, button), Qt::LeftButton);
    });
}

} // namespace SeatScreen
