#pragma once

#include "core/sharing/Presence.h"

#include <QList>
#include <QString>

class QObject;

/// What a screen tells about a list file that other windows have open, on
/// this workstation or on others.
namespace SharingNotices {

enum class ListKind { Event, SeatList };

/// Where else the file is open, to follow "aperto anche ": other Velmora
/// windows of this workstation first, then the other workstations by name,
/// e.g. "su un'altra postazione: PC-CASSA (dalle 9:30 del 14/12/2026)".
/// Empty when nobody else has it open.
QString WhereElse(const QList<Presence::Visitor>& others);

/// The warning opening the confirmation of deleting an event that others
/// have open, ending with a paragraph break; empty when nobody has.
QString OpenWhileDeleting(const QList<Presence::Visitor>& others);

/// The notice on opening a list that others have open; empty when nobody has.
QString OpenedElsewhere(ListKind kind, const QList<Presence::Visitor>& others);

/// Looks who else has the file open and, if anyone has, tells it once the
/// opening screen is up.
void TellOpenedElsewhere(QObject* screen, ListKind kind, const QString& path);

} // namespace SharingNotices
