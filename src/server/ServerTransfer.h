#pragma once

#include "core/files/FileStore.h"
#include "core/history/FolderHistory.h"
#include "core/store/StoreFailure.h"

#include <QString>

#include <functional>

namespace Server {

class Connection;

/// Moves a program folder's lists to the server and back.
namespace Transfer {

/// Receives one line of progress (Italian, no line end) per list.
using Progress = std::function<void(const QString& line)>;
/// How the program words what the transfer tells: a failure of the server
/// as the whole warning ("Attenzione: ..."), and why a file or a history
/// was not read or written, as the few words after a colon.
struct Words {
    std::function<QString(const StoreFailure& failure)> failure;
    std::function<QString(const FileStore::ReadFailure& failure)> read;
    std::function<QString(const FileStore::WriteFailure& failure)> write;
    std::function<QString(const ::History::WriteFailure& failure)> history;

    QString of(const FileStore::ReadFailure& failure) const { return read(failure); }
    QString of(const FileStore::WriteFailure& failure) const { return write(failure); }
    QString of(const ::History::WriteFailure& failure) const { return history(failure); }
};

struct Summary {
    int done = 0;
    /// Lists left alone because their name was taken at the other end.
    int skipped = 0;
    int failed = 0;
};

/// Imports the folder's seat list and event archives, each in a transaction
/// of its own with its history. A file is read and checked as the program reads it, and each
/// line is kept as it stands (blanks included), so an export gives it back. A list whose name the
/// server already has (ignoring letter case) is reported and skipped, never
/// overwritten; so is a second archive whose name differs from another only
/// in letter case. A list's seat plan beside it (<file>.pianta) goes with it, and so does its history.
Summary Import(Connection& connection, const QString& folder, const Progress& progress, const Words& words);

/// Writes the server's seat list and events into folder as the files Velmora
/// writes (Elenco_Posti.lst, <name>.eve): every stored row followed by CR LF, and each list's
/// history beside it, as a folder keeps it. A file that is there already
/// (an archive ignoring letter case) is reported and skipped, never overwritten. A seat list never saved on
/// the server is not written. A list's seat plan is written beside its file (<file>.pianta), and its
/// history beside it too.
Summary Export(Connection& connection, const QString& folder, const Progress& progress, const Words& words);

} // namespace Transfer
} // namespace Server
