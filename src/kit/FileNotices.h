#pragma once

#include "core/files/FileStore.h"
#include "core/history/FolderHistory.h"
#include "kit/SharingNotices.h"

#include <QString>

/// What a screen says when a list file of the program folder cannot be read:
/// the cause the file layer found, and what the operator can do about it.
namespace FileNotices {

/// The whole warning, "Attenzione: ..." to its last full stop, for the seat
/// list or the event archive named fileName ("Convegno.eve").
QString Unreadable(SharingNotices::ListKind kind, const QString& fileName,
                   const FileStore::ReadFailure& failure);

/// Why the file layer could not read a file, in a few words that follow a
/// colon or stand in brackets ("il file è troppo grande"); the system's own
/// words for a refusal of the system. Empty for no failure.
QString Reason(const FileStore::ReadFailure& failure);
/// The same for a file that could not be written or made.
QString Reason(const FileStore::WriteFailure& failure);
/// The same for a list's history that could not be written beside it.
QString Reason(const History::WriteFailure& failure);
/// Why rows kept elsewhere than in a file (a server's) failed the checks a
/// file's rows pass ("l'elenco è troppo grande"). Empty for no failure.
QString ListReason(const FileStore::ReadFailure& failure);

/// The largest size in words a person reads at a glance ("2 GB", "512 MB").
QString SizeText(qint64 bytes);

} // namespace FileNotices
