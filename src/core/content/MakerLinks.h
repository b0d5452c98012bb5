#pragma once

#include <QString>

/// The commands that reach the maker through the desktop, built from the
/// installation's settings.
namespace MakerLinks {

/// A pre-addressed message, in quotes, subject and body left unencoded.
QString EmailCommand();
/// The maker's web site as an https address, without quotes.
QString WebCommand();

} // namespace MakerLinks
