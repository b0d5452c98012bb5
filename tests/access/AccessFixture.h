#pragma once

#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "support/GuiFixture.h"

#include <QSignalSpy>

/// The screen fixture with the two access windows of its own, built hidden
/// as the program builds them. They only say where they want to go; a test
/// checks the saying, then plays the window set's part itself.
class AccessFixture : public ScreenFixture {
public:
    explicit AccessFixture(std::source_location where = std::source_location::current())
        : ScreenFixture(where)
    {
    }

    TfrmPassword login;
    TfrmCambiaPassword change;
    QSignalSpy accepted{&login, &TfrmPassword::passwordAccepted};
    QSignalSpy changeWanted{&login, &TfrmPassword::passwordChangeWanted};
    QSignalSpy endWanted{&login, &TfrmPassword::endWanted};
    QSignalSpy changeLeft{&change, &ScreenWindow::leaving};
};
