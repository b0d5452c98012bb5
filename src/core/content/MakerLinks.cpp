/*
 * Wraps the maker's address and site, read from VelmoraSettings at each call, in fixed text; the
 * site must carry no scheme.
 */
#include "MakerLinks.h"

#include "VelmoraSettings.h"

namespace MakerLinks {

QString EmailCommand()
{
    return QStringLiteral("\"mailto:") + VelmoraSettings::MakerEmail() +
           QStringLiteral("?subject=Software Velmora&body=Salve, desidererei avere le seguenti informazioni "
                          "sul software in oggetto:\"");
}

QString WebCommand()
{
    return QStringLiteral("https://") + VelmoraSettings::MakerWebSite();
}

} // namespace MakerLinks
