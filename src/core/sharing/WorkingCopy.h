#pragma once

#include "core/files/FileStore.h"
#include "core/files/Workstation.h"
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
/// next opening of the list on this workstation offers them back. Other
/// workstations read them to know which seats a desk is changing right now
/// (its holds).
///
/// One file per program and list, named by the rule for files beside a list
/// (FileStore::SideFilePath) with the program's own tag. The writer holds
/// the file (FileStore::ReplaceHeld) for as long as it runs, so a copy is
/// known as abandoned by that alone, never by a process id that a later
/// program may get. Each version is appended to the file as a frame that
/// carries its length and checksum, and a reader takes the last whole one:
/// a version cut short by a crash leaves the one before. A version of many
/// changes is written as it differs from the last one written whole in the
/// file (the records that changed, and for the others where they stand in
/// that one), with a whole one again every so many versions, so that a
/// damaged one costs at most the versions since. The file is made anew
/// (never torn) when it first appears and, synced before it takes the old
/// one's place, once it has grown past 1 MB (or two versions of a larger
/// copy).
namespace WorkingCopy {

struct Copy {
    QString path;
    QString host;
    /// The program that wrote it, as its workstation tells it from others.
    Workstation::Process process;
    /// When it was last written, by the clock of the workstation that wrote it.
    QDateTime written;
    /// What tells the version of the list the changes were made against (for
    /// a file: its identity, size and times when it was loaded); empty when
    /// unknown.
    QByteArray loadedVersion;
    RowMerge::Changes changes;
};

/// This program's working copy beside dataPath.
QString OwnPath(const QString& dataPath);

/// The changes as records, one a change (an edit or an addition), each with
/// the loaded rows it names: a version of a copy is its records.
QList<QByteArray> Records(const RowMerge::Changes& changes);
/// The record of the row at position, which mine rewrote in place: what a
/// booking adds, made without a diff.
QByteArray EditRecord(const RowList& base, const RowList& mine, int position);

/// Writes this program's working copy of dataPath; false when it could not
/// be written (the screen goes on: the copy is a safeguard).
bool Write(const QString& dataPath, const RowMerge::Changes& changes, const QByteArray& loadedVersion,
           FileStore::WriteFailure* failure = nullptr);
/// The same from records made before: a screen that changed many rows
/// re-encodes only the row it changed last.
bool WriteRecords(const QString& dataPath, RowMerge::Identity identity, const QList<QByteArray>& records,
                  const QByteArray& loadedVersion, FileStore::WriteFailure* failure = nullptr);
/// The bytes WriteRecords writes, this program's and this workstation's,
/// for a store that keeps them elsewhere than in a file.
QByteArray SerializeRecords(RowMerge::Identity identity, const QList<QByteArray>& records,
                            const QByteArray& loadedVersion);
/// Removes this program's working copy (after a save, or when the changes
/// are given up).
void Remove(const QString& dataPath);

/// Working copies of dataPath left by programs of this workstation that are
/// gone, newest first: changes nobody saved.
QList<Copy> Abandoned(const QString& dataPath);
/// Removes a copy found by Abandoned (taken in, or given up).
void Discard(const Copy& copy);

/// Another desk's unsaved change of a loaded row of one seat name.
struct Held {
    QString host;
    bool thisWorkstation = false; // another window of this workstation
    /// The row as that desk loaded it, and what it made of it (nothing: deleted).
    QByteArray before;
    std::optional<QString> after;
};
/// What the working copies of dataPath that may still be at work (not this
/// program's, not of a program gone from this workstation, not older than
/// a day by the file system's clock) hold of the rows named seat (as
/// RowMerge::SeatOf gives it). Each copy is read again only once it changed,
/// and then only what was appended to it since.
QList<Held> HeldOf(const QString& dataPath, QByteArrayView seat, RowMerge::Identity identity);
/// Of held (what other desks hold of the seat name of the row at origin of
/// loaded), the change that holds that very row: the one made of the same
/// loaded row, or, where the name stands on one loaded row alone, the first.
std::optional<Held> HoldOn(const RowList& loaded, int origin, const QList<Held>& held,
                           RowMerge::Identity identity);

/// One version's bytes and the reading back of a file of them (one version,
/// or versions appended as frames); nothing for bytes that hold no whole,
/// sound working copy (a file is read as hostile as a list is).
QByteArray Serialize(const Copy& copy);
std::optional<Copy> Parse(const QByteArray& bytes);

} // namespace WorkingCopy
