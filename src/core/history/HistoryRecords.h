#pragma once

#include "core/history/HistoryEntry.h"
#include "core/rows/RowList.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

/// The bytes of a history: a save's stamp and its entries, as a folder's
/// history files and a server's history table keep them. Every reader takes
/// them as hostile: a length, a count or a row that does not fit is refused,
/// never followed.
namespace History::Records {

/// A 64-bit checksum of bytes, to tell a record damaged or cut short.
quint64 Checksum(QByteArrayView bytes);

/// What tells one content of a list from another: a 64-bit digest of its
/// rows as a save writes them and a load reads them back (each trimmed), so
/// the rows a save writes and the rows then loaded from the file agree. It
/// is made of a sum of one digest per row and place, so a list whose rows
/// were written over in place (a booking) is reckoned from the list it was
/// loaded as by the rows that changed alone.
struct RowSum {
    quint64 sum = 0;
    int count = 0;
    quint64 fingerprint() const;
};
RowSum SumOf(const RowList& rows);
/// rows, when they are pristine's rows with some written over in place
/// (RowList::rewrittenFrom), from pristine's sum; nothing otherwise.
std::optional<RowSum> SumOver(const RowList& rows, const RowList& pristine, const RowSum& pristineSum);
quint64 Fingerprint(const RowList& rows);

/// A save's stamp, and the number of entries it has.
QByteArray Stamp(const SaveStamp& stamp, quint32 entries);
std::optional<SaveStamp> ReadStamp(QByteArrayView bytes, quint32* entries = nullptr);
/// What ties a stamp to the saves around it, read without its texts: what a
/// reading of a whole history needs of each save.
struct StampKeys {
    quint64 id = 0;
    quint64 parent = 0;
    quint64 replaced = 0;
    quint64 produced = 0;
    quint32 entries = 0;
};
std::optional<StampKeys> ReadStampKeys(QByteArrayView bytes);

/// Seats, one after another.
void AppendSeats(QByteArray& out, const std::vector<Seat>& seats, size_t from, size_t to);
/// count seats from bytes (all of them: nothing may follow).
std::optional<std::vector<Seat>> ReadSeats(QByteArrayView bytes, quint32 count);

/// An entry whole: its kind, the count of its seats and the seats.
QByteArray EntryBytes(const Entry& entry);
std::optional<Entry> ReadEntry(QByteArrayView bytes);
/// Whether an entry read back is one a save makes: one seat for the kinds of
/// one seat, with the rows its kind has (an added seat no row before it, a
/// deleted one none after it).
bool Sound(const Entry& entry);

/// A little-endian reader of bytes that fails, and stays failed, at the first
/// value that would run past the end.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype left() const { return m_bytes.size() - m_at; }
    qsizetype at() const { return m_at; }
    quint8 u8();
    quint32 u32();
    quint64 u64();
    qint32 i32() { return qint32(u32()); }
    qint64 i64() { return qint64(u64()); }
    quint32 varint();
    QByteArrayView take(qsizetype size);
    QString text();
    std::optional<Row> row();

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

void PutU8(QByteArray& out, quint8 value);
void PutU32(QByteArray& out, quint32 value);
void PutU64(QByteArray& out, quint64 value);
void PutVarint(QByteArray& out, quint32 value);
/// Text as its UTF-8 length and bytes.
void PutText(QByteArray& out, const QString& text);
/// A row: its bytes, runs of spaces kept short, and its exact text if any.
void PutRow(QByteArray& out, const Row& row);

} // namespace History::Records
