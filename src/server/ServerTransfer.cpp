/*
 * Copies lists between a program folder and the server's tables, in either direction, telling each
 * outcome through progress and counting it in a Summary. Import takes the seat list and then the
 * event archives through importOne, which stores rows and history in one call of Lists::import and
 * adds the plan afterwards. Export makes each file new, writes its rows with exportOne, and adds
 * plan and history when that has succeeded. Rows must be on disk before exportHistory runs,
 * because it reads them back for the seal. One list's failure leaves the others to be tried, while
 * a missing folder or an unreadable list of events ends the run.
 */
#include "ServerTransfer.h"

#include "core/files/FileStore.h"
#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/rows/Rows.h"
#include "core/store/EventArchives.h"
#include "core/store/SharedPlan.h"
#include "server/Pg.h"
#include "server/ServerConnection.h"
#include "server/ServerHistory.h"
#include "server/ServerLists.h"

#include <QFile>
#include <QFileInfo>

namespace Server::Transfer {

namespace {

QString folderPath(const QString& folder)
{
    // Callers join file names to the result by plain concatenation, so it has to end in a slash:
    // "dati" becomes "dati/", and "dati/" stays as it is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A whole message of the lists ("Attenzione: ...") as the cause in a line of one's own.
QString causeOf(const QString& message)
{
    // "Attenzione: server spento." comes back as "server spento". The caller puts it after a colon
    // and adds its own full stop, so a prefix or a stop left here would appear twice. A text
    // without the prefix loses just its final stops.
    QString cause = message;
    const QString prefix = QStringLiteral("Attenzione: ");
    if (cause.startsWith(prefix))
        cause.remove(0, prefix.size());
    while (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    return cause;
}

QString rowCount(int count)
{
    // Italian takes the singular for one alone, so an empty list reads "0 righe".
    return count == 1 ? QStringLiteral("1 riga") : QStringLiteral("%1 righe").arg(count);
}

// The file's own lines, blanks and all, as the rows to keep: the lines the
// loader found before it trimmed them, so an export gives back the file. A
// file with a byte-order mark keeps its rows as loaded: the program writes
// it anew in Windows-1252 anyway.
RowList storedForm(const RowList& loaded)
{
    // Rows that no longer rest on the file's bytes cannot be scanned again, so they are kept as
    // loaded.
    if (!loaded.isSource())
        return loaded;
    const QByteArrayView bytes = loaded.sourceBytes();
    // Each span is an offset and a length into bytes, without the line end. For "A", CR LF, CR LF,
    // "B" the scan gives (0,1), (3,0) and (5,1): the blank line stays as a row of length zero.
    std::vector<RowList::Span> spans;
    spans.reserve(size_t(loaded.count()));
    const auto add = [&spans](qsizetype begin, qsizetype end) {
        spans.push_back({quint32(begin), quint32(end - begin)});
    };
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            add(start, i);
            // CR LF counts as one line end, while a lone CR or a lone LF ends a line too. Stepping
            // one byte over a CR LF pair would add a blank row after each line.
            i += (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else if (c == '\0') {
            // Only NULs follow: the loader checked it.
            if (i > start)
                add(start, i);
            // Moving start to the end keeps the check after the loop from adding the NULs as one
            // more row.
            start = size;
            break;
        } else {
            ++i;
        }
    }
    // A last line without a line end still counts as a row. When the file ends with a line end,
    // start equals size and no empty row is added.
    if (start < size)
        add(start, size);
    // The scan must find as many rows as the loader did. If the two disagree, the loader's reading
    // wins and the rows go in as it trimmed them.
    if (spans.size() != size_t(loaded.count()))
        return loaded;
    // Spans hold offsets rather than pointers, so they stay valid for the copy of the bytes made
    // here.
    return RowList::FromBytes(bytes.toByteArray(), std::move(spans), false);
}

// The plan beside a list file goes to the server with the list, as it stands.
void importPlan(Connection& connection, const ListRef& list, const QString& path, const Progress& progress,
                const Words& words)
{
    // Called once the list itself is on the server, since the statement below finds the list's id
    // there. Trouble with the plan gives a warning and leaves the list counted as done.
    const QString planPath = FolderPlan::PathFor(path);
    if (!FileStore::Exists(planPath))
        return;
    const QString file = QFileInfo(planPath).fileName();
    FileStore::ReadFailure refused;
    // The size limit is the one SharedPlan sets for plans. A file refused here is told with its
    // reason, and nothing is sent.
    const std::optional<QByteArray> bytes = FileStore::ReadAll(planPath, SharedPlan::MaxBytes, &refused);
    if (!bytes) {
        progress(
            QStringLiteral("Attenzione: non è stato possibile leggere %1: %2.").arg(file, words.of(refused)));
        return;
    }
    // The list's id is looked up by kind and name key within the same statement, so no separate
    // query is needed. A plan already stored for that list is left untouched, and a new one starts
    // at version 1.
    const Pg::Result stored =
        Pg::Exec(connection.pg(),
                 "INSERT INTO velmora.plans (list_id, version, bytes) SELECT id, 1, $3 FROM velmora.lists"
                 " WHERE kind = $1 AND name_key = $2 ON CONFLICT (list_id) DO NOTHING",
                 {Pg::Int(Lists::KindOf(list)), Pg::Text(Lists::KeyOf(list)), Pg::Bytes(*bytes)});
    if (!stored.ok())
        progress(QStringLiteral("Attenzione: %1 non è stata importata: %2.").arg(file, stored.message()));
    else
        progress(QStringLiteral("Importata %1.").arg(file));
}

// The list's plan, when it has one, written beside the file just exported;
// never over a file already there.
void exportPlan(Connection& connection, const ListRef& list, const QString& path, const Progress& progress,
                const Words& words)
{
    // A plan stored with no bytes is filtered out by the length test, so it counts as no plan and
    // no empty file is written for it.
    const Pg::Result found =
        Pg::Exec(connection.pg(),
                 "SELECT p.bytes FROM velmora.plans p JOIN velmora.lists l ON l.id = p.list_id"
                 " WHERE l.kind = $1 AND l.name_key = $2 AND length(p.bytes) > 0",
                 {Pg::Int(Lists::KindOf(list)), Pg::Text(Lists::KeyOf(list))});
    // Having no plan is normal and passes in silence; a failed query is told.
    if (!found.ok() || found.rows() == 0) {
        if (!found.ok())
            progress(QStringLiteral("Attenzione: la pianta di %1 non è stata esportata: %2.")
                         .arg(list.fileName(), found.message()));
        return;
    }
    const QString planPath = FolderPlan::PathFor(path);
    const QString file = QFileInfo(planPath).fileName();
    FileStore::WriteFailure refused;
    // CreateNew comes first so that a plan file already in the folder stops the export before
    // Replace can write over it. Replace then fills the file just made.
    if (!FileStore::CreateNew(planPath, &refused) ||
        !FileStore::Replace(planPath, found.bytes(0, 0), &refused)) {
        progress(QStringLiteral("Attenzione: non è stato possibile scrivere %1: %2.")
                     .arg(file, words.of(refused)));
        return;
    }
    progress(QStringLiteral("Esportata %1.").arg(file));
}

QString entryCount(qint64 count)
{
    return count == 1 ? QStringLiteral("1 voce") : QStringLiteral("%1 voci").arg(count);
}

// The list's history beside its file, in the import's transaction: each save
// in order, with a version below the imported list's (later saves on the
// server have higher ones), keeping its identity, time, desk and user.
bool importHistory(PGconn* pg, ::History::FolderReader& history, bool seatList, qint64 listId, qint64 version,
                   QString* reason)
{
    // A save gets the version version - total + first, where first counts the entries before it.
    // With version 1 and five entries in saves of two and three, the saves get -4 and -2. As first
    // is at most total - 1, the result stays below version, and it grows from save to save.
    const qint64 total = history.count();
    qint64 seen = 0;
    ::History::SaveStamp stamp;
    std::vector<::History::Entry> entries;
    qint64 first = 0;
    bool ok = true;
    // Writes the entries gathered so far as one save. After a failure ok stays false and Append is
    // not called again: PostgreSQL refuses further statements in a failed transaction, and reason
    // keeps the first cause.
    const auto flush = [&] {
        if (!entries.empty())
            ok = ok && Server::History::Append(pg, listId, seatList, version - total + first, stamp, entries,
                                               reason);
        entries.clear();
    };
    history.forEachOldestFirst([&](const ::History::Item& item) {
        // Entries of one save follow each other, so a new id closes the group before it. The flush
        // must come before stamp and first change, because it writes the old group with both of
        // them.
        if (item.save.id != stamp.id) {
            flush();
            stamp = item.save;
            first = seen;
        }
        entries.push_back(item.entry);
        ++seen;
        return ok;
    });
    // The last save has no later id to close it, so it is written here. With an empty history
    // there is nothing to write and the result is true.
    flush();
    return ok;
}

// Each return below adds one to a single field of summary. Plan and history are told in lines of
// their own and do not change the counts.
void importOne(Connection& connection, Lists& lists, const ListRef& list, const QString& path,
               const Progress& progress, const Words& words, Summary& summary)
{
    const QString file = list.fileName();
    FileStore::ReadFailure refused;
    std::optional<RowList> rows = Rows::LoadRows(path, &refused);
    if (!rows) {
        ++summary.failed;
        progress(
            QStringLiteral("Attenzione: non è stato possibile leggere %1: %2.").arg(file, words.of(refused)));
        return;
    }
    // Done before the import, so that the server receives the untrimmed lines. The number of rows
    // stays the same, and the count told below is right for both forms.
    rows = storedForm(*rows);
    StoreFailure failure;
    const bool seatList = list.kind == ListKind::SeatList;
    ::History::FolderReader history(path, seatList);
    // Lists::import calls this with the list's id and version, so the history is stored together
    // with the rows. It holds history by reference, which therefore has to outlive the import
    // call.
    const auto alongside = [&history, seatList](PGconn* pg, qint64 listId, qint64 version, QString* reason) {
        return importHistory(pg, history, seatList, listId, version, reason);
    };
    switch (lists.import(list, *rows, &failure, alongside)) {
    case Lists::Imported::Imported:
        ++summary.done;
        progress(QStringLiteral("Importato %1: %2.").arg(file, rowCount(rows->count())));
        // The plan has to wait until here, because its statement needs the list to be on the
        // server.
        importPlan(connection, list, path, progress, words);
        if (history.count() > 0)
            progress(
                QStringLiteral("Importata la cronologia di %1: %2.").arg(file, entryCount(history.count())));
        // Damaged history does not undo the import: the readable part is kept, the list stays
        // counted as done, and the user is warned.
        if (!history.damage().isEmpty())
            progress(
                QStringLiteral("Attenzione: una parte della cronologia di %1 era danneggiata e non è stata "
                               "importata.")
                    .arg(file));
        return;
    case Lists::Imported::AlreadyThere:
        ++summary.skipped;
        progress(QStringLiteral("Saltato %1: sul server c'è già un elenco con questo nome.").arg(file));
        return;
    case Lists::Imported::Refused:
        ++summary.failed;
        progress(QStringLiteral("Attenzione: %1 non è stato importato: il nome non è valido per un evento.")
                     .arg(file));
        return;
    case Lists::Imported::Failed:
        ++summary.failed;
        // The wording of a StoreFailure is a whole warning, so causeOf cuts it down to fit after
        // the colon.
        progress(QStringLiteral("Attenzione: %1 non è stato importato: %2.")
                     .arg(file, causeOf(words.failure(failure))));
        return;
    }
}

// The list's history on the server, written beside its file as a folder
// keeps it.
void exportHistory(Connection& connection, const QString& file, const QString& path, const Snapshot& list,
                   const Progress& progress, const Words& words)
{
    ::History::FolderRestore restore(path);
    ::History::SaveStamp stamp;
    // Entries are grouped as in importHistory: a run with the same save id is handed to restore as
    // one save, under the stamp of that run.
    std::vector<::History::Entry> entries;
    qint64 count = 0;
    QString error;
    ::History::WriteFailure refused;
    bool ok = true;
    // Once restore has refused a save, later groups are dropped without another call, so refused
    // still holds the first reason.
    const auto flush = [&] {
        if (!entries.empty())
            ok = ok && restore.add(stamp, entries, &refused);
        entries.clear();
    };
    const bool read = Server::History::ForEach(
        connection.pg(), list.id,
        [&](const Server::History::Stored& stored) {
            if (stored.item.save.id != stamp.id) {
                flush();
                stamp = stored.item.save;
            }
            entries.push_back(stored.item.entry);
            ++count;
            return ok;
        },
        &error);
    // Closes the last save, and has to come before finish, which completes the history.
    flush();
    // The seal is made of the rows as the file holds them, read back.
    const std::optional<RowList> written = Rows::LoadRows(path);
    // The order matters: finish is reached when the query, each save and the reading back have all
    // succeeded, so a partial history is not sealed.
    if (!read || !ok || !written || !restore.finish(*written, &refused)) {
        // A refusal in writing replaces the server's message as the cause. The history begun
        // beside the file is then removed, while the list's own file stays and remains counted as
        // done.
        if (refused.failed())
            error = words.of(refused);
        ::History::Folder::RemoveBeside(path);
        progress(
            QStringLiteral("Attenzione: la cronologia di %1 non è stata esportata: %2.").arg(file, error));
        return;
    }
    // A list without history still goes through finish, but no line is printed for it.
    if (count > 0)
        progress(QStringLiteral("Esportata la cronologia di %1: %2.").arg(file, entryCount(count)));
}

// Writes rows to path, a new file this export has just made empty; takes
// the file away again when the rows cannot be written.
bool exportOne(const QString& file, const QString& path, const RowList& rows, const Progress& progress,
               const Words& words, Summary& summary)
{
    FileStore::WriteFailure refused;
    if (!Rows::SaveRows(path, rows, &refused)) {
        QFile::remove(path);
        ++summary.failed;
        progress(QStringLiteral("Attenzione: non è stato possibile scrivere %1: %2.")
                     .arg(file, words.of(refused)));
        // False keeps the caller from writing a plan and a history beside a file that has just
        // been removed.
        return false;
    }
    ++summary.done;
    progress(QStringLiteral("Esportato %1: %2.").arg(file, rowCount(rows.count())));
    return true;
}

} // namespace

Summary Import(Connection& connection, const QString& folder, const Progress& progress, const Words& words)
{
    Summary summary;
    const QString base = folderPath(folder);
    const std::optional<QStringList> archives = EventArchives::ListArchives(base);
    // No value means the folder cannot be listed, which counts as one failure. A folder without
    // archives gives an empty list instead and is no error.
    if (!archives) {
        ++summary.failed;
        progress(QStringLiteral("Attenzione: la cartella %1 non esiste.").arg(folder));
        return summary;
    }
    Lists lists(connection);
    const QString seatPath = base + ListRef::SeatList().fileName();
    // A folder need not have a seat list; without one nothing is told or counted.
    if (FileStore::Exists(seatPath))
        importOne(connection, lists, ListRef::SeatList(), seatPath, progress, words, summary);
    // The event's name is derived from the file name, but the path uses the file name as found, so
    // the file is opened under its own spelling.
    for (const QString& fileName : *archives)
        importOne(connection, lists, ListRef::Event(EventArchives::EventName(fileName)), base + fileName,
                  progress, words, summary);
    return summary;
}

Summary Export(Connection& connection, const QString& folder, const Progress& progress, const Words& words)
{
    Summary summary;
    const QString base = folderPath(folder);
    if (!QFileInfo(base).isDir()) {
        ++summary.failed;
        progress(QStringLiteral("Attenzione: la cartella %1 non esiste.").arg(folder));
        return summary;
    }
    Lists lists(connection);
    StoreFailure failure;
    // The names are read once, before any file is written. No events is a valid answer, while a
    // failure here ends the export with nothing written.
    const std::optional<QStringList> events = lists.events(&failure);
    if (!events) {
        ++summary.failed;
        // These words are already a whole warning, so they are passed on without causeOf.
        progress(words.failure(failure));
        return summary;
    }

    // The rows as stored: saved, they make the very file that was imported.
    const std::optional<Snapshot> seats = lists.loadStored(ListRef::SeatList(), &failure);
    // Failing to read the seat list does not end the run: the events below are still exported.
    if (!seats) {
        ++summary.failed;
        progress(QStringLiteral("Attenzione: %1 non è stato esportato: %2.")
                     .arg(ListRef::SeatList().fileName(), causeOf(words.failure(failure))));
    } else if (seats->version == 0) {
        // Version 0 marks a seat list never saved on the server. It is told but added to no count,
        // being neither a failure nor a skip.
        progress(QStringLiteral("Sul server non c'è l'elenco dei posti: %1 non è stato scritto.")
                     .arg(ListRef::SeatList().fileName()));
    } else {
        const QString path = base + ListRef::SeatList().fileName();
        // Made new first, so a file that appears meanwhile is never replaced.
        if (FileStore::Exists(path) || !Rows::CreateNewEmptyFile(path)) {
            ++summary.skipped;
            progress(QStringLiteral("Saltato %1: il file è già nella cartella.").arg(ListRef::SeatList().fileName()));
        } else {
            if (exportOne(ListRef::SeatList().fileName(), path, seats->rows, progress, words, summary)) {
                exportPlan(connection, ListRef::SeatList(), path, progress, words);
                exportHistory(connection, ListRef::SeatList().fileName(), path, *seats, progress, words);
            }
        }
    }

    for (const QString& name : *events) {
        const ListRef list = ListRef::Event(name);
        const QString file = list.fileName();
        // The rows are loaded before the archive is created, so a failed load leaves no empty file
        // in the folder.
        const std::optional<Snapshot> event = lists.loadStored(list, &failure);
        if (!event) {
            ++summary.failed;
            progress(QStringLiteral("Attenzione: %1 non è stato esportato: %2.")
                         .arg(file, causeOf(words.failure(failure))));
            continue;
        }
        QString path;
        // CreateArchive gives back in path the new file it made. That makes it right for exportOne
        // to remove the file when the rows cannot be written.
        switch (EventArchives::CreateArchive(base, name, &path)) {
        case EventArchives::CreateResult::Created:
            if (exportOne(file, path, event->rows, progress, words, summary)) {
                exportPlan(connection, list, path, progress, words);
                exportHistory(connection, file, path, *event, progress, words);
            }
            break;
        case EventArchives::CreateResult::AlreadyUsed:
            ++summary.skipped;
            progress(
                QStringLiteral("Saltato %1: nella cartella c'è già un archivio con questo nome.").arg(file));
            break;
        case EventArchives::CreateResult::Refused:
        case EventArchives::CreateResult::Failed:
            ++summary.failed;
            progress(QStringLiteral("Attenzione: %1 non è stato esportato: il nome non può essere un file di "
                                    "questa cartella.")
                         .arg(file));
            break;
        }
    }
    return summary;
}

} // namespace Server::Transfer
