#pragma once

#include "app/WindowSet.h"
#include "support/GuiFixture.h"

#include <memory>
#include <source_location>

/// One program run for a test of the app: the screen fixture with the
/// desktop-open and end seams, and (on request) the long-lived windows.
class ProgramFixture : public ScreenFixture {
public:
    explicit ProgramFixture(bool createWindows = true,
                            std::source_location where = std::source_location::current());
    ~ProgramFixture();

    WindowSet* windows() const { return m_windows.get(); }
    /// How many times the program was ended.
    int ends() const { return *m_ends; }

private:
    std::shared_ptr<int> m_ends = std::make_shared<int>(0);
    std::unique_ptr<WindowSet> m_windows;
};

/// The long-lived windows of the program run of the fixture alive now.
WindowSet* Windows();
