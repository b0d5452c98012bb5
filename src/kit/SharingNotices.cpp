/*
 * Builds the Italian phrases that tell an operator who else has a list open or is saving it. A
 * Party is settled from what was seen (PartyOf) or from a lock's host name (HolderParty), and the
 * short phrase functions word it so that article and preposition agree. The longer notices are
 * assembled from a list of visitors through WhereElse(). The functions keep no state and return
 * text without showing it.
 */
#include "SharingNotices.h"

#include "core/files/Workstation.h"
#include "core/sharing/Presence.h"


#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <algorithm>

namespace {

QString since(const ListTypes::Visitor& visitor)
{
    return QStringLiteral("dalle %1 del %2")
        .arg(visitor.since.toString(QStringLiteral("H:mm")),
             visitor.since.toString(QStringLiteral("dd/MM/yyyy")));
}

} // namespace

namespace SharingNotices {

QString Someone(Party party, const QString& host)
{
    // The host is left out for a window, which is on this workstation anyway.
    if (party == Party::OtherWindow)
        return QStringLiteral("un'altra finestra di Velmora su questa postazione");
    if (host.isEmpty())
        return QStringLiteral("un'altra postazione");
    return QStringLiteral("un'altra postazione (%1)").arg(host);
}

QString Where(Party party, const QString& host)
{
    // The preposition follows the noun: "in un'altra finestra" but "su un'altra postazione".
    return (party == Party::OtherWindow ? QStringLiteral("in ") : QStringLiteral("su ")) +
           Someone(party, host);
}

QString TheOther(Party party)
{
    return party == Party::OtherWindow ? QStringLiteral("l'altra finestra")
                                       : QStringLiteral("l'altra postazione");
}

QString OfTheOther(Party party)
{
    return party == Party::OtherWindow ? QStringLiteral("dell'altra finestra")
                                       : QStringLiteral("dell'altra postazione");
}

QString OnTheOther(Party party)
{
    return party == Party::OtherWindow ? QStringLiteral("nell'altra finestra")
                                       : QStringLiteral("sull'altra postazione");
}

Party PartyOf(bool sawWindowHere, bool sawOtherWorkstation)
{
    // One sighting of another workstation outweighs windows seen here: (true, false) gives
    // OtherWindow, while (true, true) and (false, false) give OtherWorkstation.
    return sawWindowHere && !sawOtherWorkstation ? Party::OtherWindow : Party::OtherWorkstation;
}

Party HolderParty(const QString& host)
{
    // The empty test keeps a lock without a name from being taken for this workstation should
    // HostName() be empty too. The comparison is case-sensitive.
    return !host.isEmpty() && host == Workstation::HostName() ? Party::OtherWindow : Party::OtherWorkstation;
}

QString Holder(const QString& host)
{
    return Someone(HolderParty(host), host);
}

QString WhereElse(const QList<ListTypes::Visitor>& others)
{
    QStringList windows;
    QStringList workstations;
    for (const ListTypes::Visitor& visitor : others) {
        if (visitor.thisWorkstation)
            windows.append(since(visitor));
        else
            workstations.append(QStringLiteral("%1 (%2)").arg(visitor.host, since(visitor)));
    }
    QStringList places;
    // One window and several need different wording: three give "in altre 3 finestre", with the
    // three opening times listed in the brackets.
    if (windows.size() == 1)
        places.append(
            QStringLiteral("in un'altra finestra di Velmora su questa postazione (%1)").arg(windows.first()));
    else if (windows.size() > 1)
        places.append(QStringLiteral("in altre %1 finestre di Velmora su questa postazione (%2)")
                          .arg(QString::number(windows.size()), windows.join(QStringLiteral(", "))));
    if (!workstations.isEmpty())
        places.append(QStringLiteral("su un'altra postazione: ") + workstations.join(QStringLiteral(", ")));
    // With both groups present the windows come first, joined to the workstations by " e ". With
    // no visitors the result is empty, so the notices below test for that before building a
    // sentence around it.
    return places.join(QStringLiteral(" e "));
}

QString OpenedElsewhere(ListKind kind, const QList<ListTypes::Visitor>& others)
{
    if (others.isEmpty())
        return {};
    // A single visitor from another workstation is enough to speak of workstations; the window
    // wording needs every visitor to be on this one.
    const bool otherWorkstation = std::any_of(others.begin(), others.end(),
                                              [](const ListTypes::Visitor& v) { return !v.thisWorkstation; });
    const QString lead = kind == ListKind::Event ? QStringLiteral("Questo evento è aperto anche ")
                                                 : QStringLiteral("L'elenco dei posti è aperto anche ");
    const QString merging =
        otherWorkstation
            ? QStringLiteral("Le modifiche salvate da ciascuna postazione verranno unite; se due "
                             "postazioni cambiano lo stesso posto, vale il primo salvataggio.")
            : QStringLiteral("Le modifiche salvate da ciascuna finestra verranno unite; se due "
                             "finestre cambiano lo stesso posto, vale il primo salvataggio.");
    return lead + WhereElse(others) + QStringLiteral(".\r\n\r\n") + merging;
}

QString OpenWhileDeleting(const QList<ListTypes::Visitor>& others)
{
    if (others.isEmpty())
        return {};
    // Whoever has the event open learns of the deletion only when saving.
    return QStringLiteral("Attenzione: l'evento selezionato è aperto anche ") + WhereElse(others) +
           QStringLiteral(". Chi lo sta usando se ne accorgerà solo al momento di salvare.\r\n\r\n");
}

} // namespace SharingNotices
