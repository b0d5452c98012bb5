#pragma once

#include "core/store/ListRef.h"
#include "core/store/ListTypes.h"

#include <QList>
#include <QString>

class QObject;

/// What a screen tells about a list file that other windows have open, on
/// this workstation or on others.
namespace SharingNotices {

using ListKind = ::ListKind;
using Visitor = ListTypes::Visitor;

/// Who else changed or holds a list, as far as a screen can tell: another
/// window of Velmora on this workstation, or another workstation. Every
/// message names each in the same words.
enum class Party { OtherWorkstation, OtherWindow };

/// The party as a sentence's subject: "un'altra postazione" (with its name
/// in brackets when known), "un'altra finestra di Velmora su questa postazione".
QString Someone(Party party, const QString& host = {});
/// Where the party is: "su un'altra postazione", "in un'altra finestra di
/// Velmora su questa postazione".
QString Where(Party party, const QString& host = {});
/// The party named again: "l'altra postazione", "l'altra finestra".
QString TheOther(Party party);
/// "dell'altra postazione", "dell'altra finestra".
QString OfTheOther(Party party);
/// Where the party's version is: "sull'altra postazione", "nell'altra finestra".
QString OnTheOther(Party party);

/// Another window of this workstation when every other seen was one (and
/// one was seen); another workstation otherwise, the safe guess.
Party PartyOf(bool sawWindowHere, bool sawOtherWorkstation);
/// The party that holds a list's save lock, by the name its lock gives:
/// this workstation's name is another window of it.
Party HolderParty(const QString& host);
/// The holder of a save lock as a sentence's subject (Someone of HolderParty).
QString Holder(const QString& host);

/// Where else the file is open, to follow "aperto anche ": other Velmora
/// windows of this workstation first, then the other workstations by name,
/// e.g. "su un'altra postazione: PC-CASSA (dalle 9:30 del 14/12/2026)".
/// Empty when nobody else has it open.
QString WhereElse(const QList<Visitor>& others);

/// The warning opening the confirmation of deleting an event that others
/// have open, ending with a paragraph break; empty when nobody has.
QString OpenWhileDeleting(const QList<Visitor>& others);

/// The notice on opening a list that others have open; empty when nobody has.
QString OpenedElsewhere(ListKind kind, const QList<Visitor>& others);

} // namespace SharingNotices
