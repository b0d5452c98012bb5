#pragma once

/// Keeps the desktop out of the tests of a screen whose help may hand it a
/// document or an address, without their including the info area's own
/// seam. Installed through ScreenFixture::AddSeam; while installed, nothing
/// reaches the desktop.
namespace DesktopCommands {

void Install();
void Uninstall();

} // namespace DesktopCommands
