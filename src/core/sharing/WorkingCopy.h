#pragma once

#include "core/sharing/RowMerge.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// The changes a screen made to a list since it loaded it, kept in a small
/// file beside the list for as long as they are not saved, and rewritten
/// after every change. A crash or a killed program loses none of them, and
/// a power cut none but one made in the last few milliseconds (the copy is
/// in place at once, and synced to the disk off the screen's thread): the
/// next opening of the list on this workstation offers them back. Other workstations read them to know which seats a desk is
/// changing right now (its holds).
///
/// One file per workstation, process and list, named by the rule for files
/// beside a list (FileStore::SideFilePath) with the tag of the process's
/// presence mark. Each version is appended to the file as a frame that
/// carries its length and checksum, and a reader takes the last whole one:
/// a version cut short by a crash leaves the one before. A version of many
/// seats is written as it differs from the last one written whole in the
/// file: the seat records that changed, and for the others where they stand
/// in that one. The file is made
/// anew through the file layer (never torn) when it first appears and, synced
/// before it takes the old one's place, once it has grown past 1 MB (or two
/// versions of a larger copy).
namespace WorkingCopy {

struct Copy {
    QString path;
    QString host;
    qint64 pid = 0;
    /// When it was last written, by the clock of the workstation that wrote it.
    QDateTime written;
    /// What tells the version of the list the changes were made against (for
    /// a file: its identity, size and times when it was loaded); empty when
    /// unknown.
    QByteArray loadedVersion;
    RowMerge::Changes changes;
};

/// This process's working copy beside dataPath.
QString OwnPath(const QString& dataPath);

/// Writes this process's working copy of dataPath; false when it could not
/// be written (the screen goes on: the copy is a safeguard).
bool Write(const QString& dataPath, const RowMerge::Changes& changes, const QByteArray& loadedVersion,
           QString* error = nullptr);
/// The same from seat records made before (SeatRecord): a screen that
/// changed many seats re-encodes only the seat it changed last.
bool WriteRecords(const QString& dataPath, RowMerge::Identity identity, int changedRows,
                  const QList<QByteArray>& records, const QByteArray& loadedVersion, QString* error = nullptr);
/// The encoded changes of one seat of changes.
QByteArray SeatRecord(const RowMerge::Changes& changes, size_t seat);
/// The bytes WriteRecords writes, this process's and this workstation's,
/// for a store that keeps them elsewhere than in a file.
QByteArray SerializeRecords(RowMerge::Identity identity, int changedRows, const QList<QByteArray>& records,
                            const QByteArray& loadedVersion);
/// Removes this process's working copy (after a save, or when the changes
/// are given up).
void Remove(const QString& dataPath);

/// Working copies of dataPath left by processes of this workstation that
/// are gone, newest first: changes nobody saved.
QList<Copy> Abandoned(const QString& dataPath);
/// Working copies of dataPath of other processes and workstations that may
/// still be at work: not this process's, not of a process gone from this
/// workstation, not older than a day by the file system's clock.
QList<Copy> Others(const QString& dataPath);
/// Removes a copy found by Abandoned (taken in, or given up).
void Discard(const Copy& copy);

/// One version's bytes and the reading back of a file of them (one version,
/// or versions appended as frames); nothing for bytes that hold no whole,
/// sound working copy (a file is read as hostile as a list is).
QByteArray Serialize(const Copy& copy);
std::optional<Copy> Parse(const QByteArray& bytes);

} // namespace WorkingCopy
