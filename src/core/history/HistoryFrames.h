#pragma once

#include "core/history/HistoryEntry.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

/// The frames of a folder's history file. The file opens with FileMagic;
/// then each record is a frame: a head of FrameHead bytes (a sync mark, the
/// body's length, the body's checksum, and a checksum of the head itself)
/// and the body. A reader that meets a damaged frame looks for the next
/// sync mark whose head and body check, so one damaged entry never costs
/// the entries after it.
///
/// Bodies: a save's stamp; an entry of that save (its kind, its seats, or,
/// for a whole-list operation of many seats, the number of parts that carry
/// them, in the frames right after it); a part.
namespace History::Frames {

inline constexpr char FileMagic[] = "VLMHIST1";
inline constexpr qsizetype FileMagicSize = 8;
inline constexpr quint32 Sync = 0x1A48C5F1;
inline constexpr qsizetype FrameHead = 16;
/// No body is larger: room for a seat's rows before and after at the
/// longest a row is kept (Records), far past any real seat's; a whole-list
/// operation's seats go in parts.
inline constexpr quint32 MaxBody = 144 * 1024 * 1024;
/// The seats of a part are about this many bytes.
inline constexpr qsizetype PartBytes = 256 * 1024;
/// A history file grows no larger (a stick's file system holds no larger
/// file), so every place in it fits 32 bits.
inline constexpr qint64 MaxFileBytes = 4LL * 1024 * 1024 * 1024 - 1;

enum class Type : quint8 { Save = 1, Entry = 2, Part = 3 };

/// A whole frame of body.
QByteArray Frame(const QByteArray& body);
/// The body's length when head (FrameHead bytes) is a sound frame head.
std::optional<quint32> BodyLength(QByteArrayView head);
/// Whether body matches the checksum of its head.
bool BodySound(QByteArrayView head, QByteArrayView body);

/// The frames of one save: its stamp, then each entry (and its parts).
/// atFileEnd is where the save's frame will start in the file.
QByteArray SaveFrames(const SaveStamp& stamp, const std::vector<Entry>& entries, qint64 atFileEnd);

/// What an entry frame says of itself before its seats.
struct EntryHead {
    /// Where its save's stamp starts in the file.
    qint64 saveAt = 0;
    quint32 ordinal = 0;
    Kind kind = Kind::Added;
    quint32 seats = 0;
    quint32 parts = 0;
    /// Where its seats start in the body (no parts).
    qsizetype seatsAt = 0;
};
std::optional<EntryHead> ReadEntryHead(QByteArrayView body);

struct PartHead {
    qint64 saveAt = 0;
    quint32 ordinal = 0;
    quint32 part = 0;
    quint32 seats = 0;
    qsizetype seatsAt = 0;
};
std::optional<PartHead> ReadPartHead(QByteArrayView body);

} // namespace History::Frames
