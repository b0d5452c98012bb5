#pragma once

#include "core/rows/RowList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// The history of a list: every saved change of a seat, with when, where
/// and by whom it was saved, and the row before and after byte for byte.
namespace History {

/// A row exactly as a list held it: its Windows-1252 bytes, and its exact
/// text when it holds a character the code page cannot carry.
struct Row {
    QByteArray bytes;
    std::optional<QString> exact;

    static Row Of(const RowList& list, int position);
    QString text() const;
    /// Appends it to list as it is.
    void appendTo(RowList& list) const;
    bool operator==(const Row& other) const = default;
};

enum class Kind : quint8 {
    Booked = 1, // a free seat booked to a person
    Rebooked,   // a booked seat given to someone else, or its contact changed
    Cancelled,  // a booking cancelled
    Renamed,    // the seat's name changed
    Added,
    Deleted,
    Cleared,  // the whole list emptied: one entry for every seat it held
    Imported, // the seats brought in from the seat list, in place of the list
    Numbered, // the list made anew as numbered seats
};
inline constexpr int LastKind = int(Kind::Numbered);
bool IsWholeList(Kind kind);

/// What a screen did to the whole list before a save, if it did: the
/// changes it made are then one entry of that kind.
enum class Operation : quint8 { None, Clear, Import, Numbering };

/// One seat a change touched: its row before (none: added) and after (none:
/// deleted), where it stood in the list before and after, and, for a seat
/// deleted alone, the rows that stood above and below it.
struct Seat {
    std::optional<Row> before;
    std::optional<Row> after;
    qint32 position = -1;
    qint32 afterPosition = -1;
    std::optional<Row> previous;
    std::optional<Row> next;
    bool operator==(const Seat& other) const = default;
};

struct Entry {
    Kind kind = Kind::Added;
    /// One seat for the kinds of one seat; every seat it touched for a
    /// whole-list operation, in list order.
    std::vector<Seat> seats;
    bool operator==(const Entry& other) const = default;
};

/// Who saves: the workstation (host name) and the user of the system.
struct Desk {
    QString host;
    QString user;
    /// This workstation and the user running the program.
    static Desk This();
};

/// What a save says of itself: its identity, the save it followed (0 for
/// none), when by the clock of the desk that made it (with that clock's
/// offset from UTC), where and by whom, the list's file name, and the
/// fingerprints of the list it replaced and of the one it wrote (folder
/// saves; 0 on a server).
struct SaveStamp {
    quint64 id = 0;
    quint64 parent = 0;
    qint64 utcMilliseconds = 0;
    qint32 utcOffsetSeconds = 0;
    QString host;
    QString user;
    QString list;
    quint64 replaced = 0;
    quint64 produced = 0;
    /// The saves that landed before the one it follows, newest first (as
    /// many as the seal keeps): a reader that cannot find the parent goes on
    /// from the first of them it finds.
    std::vector<quint64> earlier;

    QDateTime when() const;
    bool operator==(const SaveStamp& other) const = default;
};

/// A new save's stamp, made now by this desk's clock (Clock::NowReading)
/// with a new identity.
SaveStamp NewStamp(const Desk& desk, const QString& listName);

/// One entry as a history lists it: the entry and the save it belongs to.
struct Item {
    SaveStamp save;
    Entry entry;
};

/// Seat, person and telephone of a row as the event's fields read them.
struct Fields {
    QString seat;
    QString person;
    QString phone;
};
Fields FieldsOf(const Row& row);

/// Whether an entry is one a look for text finds: the text, trimmed and
/// with A-Z folded, names a seat it touched (whole words of the seat's name:
/// "12" finds "Posto 12", not "Posto 120") or occurs in the person of one.
/// Empty text finds every entry.
bool Matches(const Entry& entry, const QString& text, bool seatList);

/// The user name a history writes, for tests to set (its clock is the
/// program's, Clock::Seam).
namespace Seam {
void SetUser(std::optional<QString> user);
} // namespace Seam

} // namespace History
