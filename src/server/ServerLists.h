#pragma once

#include "core/rows/RowList.h"
#include "core/store/StoreFailure.h"
#include "server/RowKeys.h"
#include "server/SortKeys.h"

#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>

namespace Server {

class Connection;

/// The key that makes names differing only in letter case one name, as
/// they are one archive on the workstations and sticks a folder travels to.
QString NameKey(const QString& name);

/// A list as read in one snapshot: its rows and the version they are at.
struct Snapshot {
    RowList rows;
    /// Grows with every commit to the list; 0 for a seat list never saved.
    qint64 version = 0;
    /// The list's row in velmora.lists; 0 when there is none.
    qint64 id = 0;
    /// The versions up to this one can be caught up with only by reading the
    /// whole list again (a list written whole since).
    qint64 forgotten = 0;
    /// Each row's sort key, when the rows stand one for one for the stored
    /// rows (rows of a hostile list may not: a line end inside one).
    std::shared_ptr<const SortKeys> keys;
};

/// The lists kept on the server: listing, creating and deleting events,
/// reading a list and writing a whole one. Every failure comes back as the
/// facts a window tells (StoreFailure).
class Lists {
public:
    explicit Lists(Connection& connection) : m_connection(connection) {}

    /// The events' names, by name ignoring letter case, ties by the exact name.
    std::optional<QStringList> events(StoreFailure* failure = nullptr);

    enum class Created { Created, AlreadyUsed, Refused, Failed };
    /// Creates an empty event under the rules of an archive file's name
    /// (EventArchives::IsPlainName); a name equal to an existing event's
    /// ignoring letter case is already used.
    Created createEvent(const QString& name, StoreFailure* failure = nullptr);

    enum class Deleted { Deleted, AlreadyGone, Failed };
    Deleted deleteEvent(const QString& name, StoreFailure* failure = nullptr);

    /// The list's rows, checked and trimmed as a file's are: the rows a screen
    /// shows. A seat list never saved is empty; a missing event is a failure.
    std::optional<Snapshot> load(const ListRef& list, StoreFailure* failure = nullptr);
    /// The rows exactly as stored, blanks and all and unchecked: saved to a
    /// file they make the file they came from, which loads as load() reads.
    std::optional<Snapshot> loadStored(const ListRef& list, StoreFailure* failure = nullptr);

    /// Replaces every row of the list in one transaction, bumping its version;
    /// each row is stored as it is, and known by the key of its loaded form.
    /// The seat list is created when missing; an event must exist.
    bool write(const ListRef& list, const RowList& rows, StoreFailure* failure = nullptr);

    enum class Imported { Imported, AlreadyThere, Refused, Failed };
    /// Writes more of the list in the import's transaction (its history):
    /// the list's row in velmora.lists and its version; false with a reason
    /// rolls the import back.
    using Alongside = std::function<bool(PGconn* pg, qint64 listId, qint64 version, QString* reason)>;
    /// Creates the list with its rows in one transaction, unless a list of
    /// that name (ignoring letter case) is already there: never overwrites.
    Imported import(const ListRef& list, const RowList& rows, StoreFailure* failure = nullptr,
                    const Alongside& alongside = {});

    /// The kind and key of a list as velmora.lists holds them.
    static qint64 KindOf(const ListRef& list) { return qint64(list.kind); }
    static QString KeyOf(const ListRef& list);

private:
    std::optional<Snapshot> read(const ListRef& list, bool stored, StoreFailure* failure);
    StoreFailure refused(const QString& cause) const;

    Connection& m_connection;
};

/// Steps of the statements above, for a caller's own transaction.
namespace Table {

/// The rows of a list (COPY), each row's sort key with it; the rows as
/// stored, each followed by CR LF in bytes.
struct Stored {
    QByteArray bytes;
    std::vector<RowList::Span> spans;
    SortKeys keys;
    /// The first row (from 0) that is no row of a file (IsOneRow); -1 when none.
    int brokenRow = -1;
};
std::optional<Stored> ReadRows(PGconn* pg, qint64 listId, QString* reason);

/// Whether a row read from the server is one row as a file holds it: no
/// CR, LF or NUL inside. A row that is not is refused and told
/// (StoreFailure::Kind::BrokenRow), never split into two rows: whatever
/// reads rows from the server (a whole list, the rows changed since a
/// version) asks this of each.
bool IsOneRow(QByteArrayView row);

/// The rows checked and trimmed as a file's are, with their keys when they
/// still stand one for one; nothing, with the loader's finding, when a file
/// of those bytes could not be read, or when a row is no row of a file
/// (brokenRow then receives it, from 1, and refused stays empty).
std::optional<Snapshot> Checked(Stored stored, FileStore::ReadFailure* refused, int* brokenRow = nullptr);

/// Replaces every row of the list by rows (COPY), each known by the key of
/// its loaded form and changed at version; keys, when given, receives the
/// rows' sort keys.
bool WriteWhole(PGconn* pg, qint64 listId, qint64 version, ListKind kind, const RowList& rows, SortKeys* keys,
                QString* reason);

} // namespace Table

} // namespace Server
