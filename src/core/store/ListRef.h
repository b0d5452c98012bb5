#pragma once

#include "core/sharing/RowAlign.h"

#include <QString>

/// The two kinds of list an installation keeps, by the numbers a server
/// stores them under.
enum class ListKind { SeatList = 0, Event = 1 };

/// What names a seat in a list of that kind: an event's seat field, or the
/// seat list's whole row.
inline RowMerge::Identity IdentityOf(ListKind kind)
{
    return kind == ListKind::SeatList ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField;
}

/// A list as the windows name it: the master seat list, or an event by its
/// name. Each store maps it to its own place (a file of the program folder,
/// rows of a server).
struct ListRef {
    ListKind kind = ListKind::SeatList;
    QString name; // the event's name, exactly as listed; empty for the seat list
    /// Where the store that listed it keeps it, in that store's own terms (a
    /// folder: the archive's file name as it stands, whatever the letter case
    /// of its extension); empty: the store finds it by its name.
    QString place;

    static ListRef SeatList() { return {ListKind::SeatList, QString(), QString()}; }
    static ListRef Event(const QString& name) { return {ListKind::Event, name, QString()}; }
    bool isEvent() const { return kind == ListKind::Event; }
    RowMerge::Identity identity() const { return IdentityOf(kind); }
    /// The file a folder keeps it in, and an export writes: "Elenco_Posti.lst"
    /// or "<name>.eve".
    QString fileName() const
    {
        return isEvent() ? name + QStringLiteral(".eve") : QStringLiteral("Elenco_Posti.lst");
    }
    /// How a chooser shows it: the file as the store found it, or as it would be.
    QString shownName() const { return place.isEmpty() ? fileName() : place; }
    friend bool operator==(const ListRef& a, const ListRef& b)
    {
        return a.kind == b.kind && a.name == b.name;
    }
};
