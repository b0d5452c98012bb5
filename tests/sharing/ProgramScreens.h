#pragma once

#include "support/TestSupport.h"

#include "app/Avvio.h"
#include "seats/SeatScreenDriver.h"

#include <QTest>

/// The screens of the program fixture's window set, reached as a user
/// reaches them: the sharing tests run the whole program beside another
/// process.

namespace SeatScreen {

/// Opens the seat configuration screen from the start window.
inline TfrmConfigura_Posti* Open()
{
    Windows()->avvio()->ShowWindow();
    QTest::mouseClick(child<QAbstractButton>(Windows()->avvio(), "btnConfigura"), Qt::LeftButton);
    return Windows()->configuraPosti();
}

} // namespace SeatScreen
