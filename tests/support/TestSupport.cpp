/*
 * Publishes the newest window-owning fixture's windows through one shared pointer, which Windows()
 * reads and aborts on when null.
 */
#include "support/TestSupport.h"

#include "app/Program.h"
#include "info/TMisc.h"

namespace {

WindowSet* s_windows = nullptr;

} // namespace

WindowSet* Windows()
{
    if (!s_windows)
        qFatal("no program fixture with windows is alive");
    return s_windows;
}

ProgramFixture::ProgramFixture(bool createWindows, std::source_location where) : ScreenFixture(where)
{
    AddSeam(&TMisc::Seam::install, &TMisc::Seam::uninstall);
    // The lambda shares ownership of the counter, so it stays valid however long the handler is
    // kept.
    Program::SetEndHandlerForTesting([ends = m_ends] { ++*ends; });
    if (createWindows) {
        m_windows = std::make_unique<WindowSet>();
        s_windows = m_windows.get();
    }
}

ProgramFixture::~ProgramFixture()
{
    // A newer fixture may have replaced the pointer; then it must stay.
    if (s_windows == m_windows.get())
        s_windows = nullptr;
    if (!isCurrent())
        return; // superseded: the window set goes, the seams are the newer fixture's
    m_windows.reset();
    Program::SetEndHandlerForTesting({});
}
