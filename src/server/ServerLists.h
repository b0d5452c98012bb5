#pragma once

#include "core/rows/RowList.h"
#include "server/RowKeys.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Server {

class Connection;

/// A list on the server: the seat list, or an event by name.
struct ListRef {
    ListKind kind = ListKind::Seats;
    QString name; // empty for the seat list

    static ListRef Seats() { return {ListKind::Seats, QString()}; }
    static ListRef Event(const QString& name) { return {ListKind::Event, name}; }
    /// The file an export writes: "Elenco_Posti.lst" or "<name>.eve".
    QString fileName() const;
};

/// The key that makes names differing only in letter case one name, as
/// they are one archive on the workstations and sticks a folder travels to.
QString NameKey(const QString& name);

/// A list as read in one snapshot: its rows and the version they are at.
struct ServerList {
    RowList rows;
    /// Grows with every commit to the list; 0 for a seat list never saved.
    qint64 version = 0;
};

/// The lists kept on the server: listing, creating and deleting events,
/// reading a list and writing a whole one. Every failure comes back as a
/// whole Italian message.
class Lists {
public:
    explicit Lists(Connection& connection) : m_connection(connection) {}

    /// The events' names, by name ignoring letter case, ties by the exact name.
    std::optional<QStringList> events(QString* error = nullptr);

    enum class Created { Created, AlreadyUsed, Refused, Failed };
    /// Creates an empty event under the rules of an archive file's name
    /// (EventArchives::IsPlainName); a name equal to an existing event's
    /// ignoring letter case is already used.
    Created createEvent(const QString& name, QString* error = nullptr);

    enum class Deleted { Deleted, AlreadyGone, Failed };
    Deleted deleteEvent(const QString& name, QString* error = nullptr);

    /// The list's rows, checked and trimmed as a file's are: the rows a screen
    /// shows. A seat list never saved is empty; a missing event is a failure.
    std::optional<ServerList> load(const ListRef& list, QString* error = nullptr);
    /// The rows exactly as stored, blanks and all and unchecked: saved to a
    /// file they make the file they came from, which loads as load() reads.
    std::optional<ServerList> loadStored(const ListRef& list, QString* error = nullptr);

    /// Replaces every row of the list in one transaction, bumping its version;
    /// each row is stored as it is, and known by the key of its loaded form.
    /// The seat list is created when missing; an event must exist.
    bool write(const ListRef& list, const RowList& rows, QString* error = nullptr);

    enum class Imported { Imported, AlreadyThere, Refused, Failed };
    /// Creates the list with its rows in one transaction, unless a list of
    /// that name (ignoring letter case) is already there: never overwrites.
    Imported import(const ListRef& list, const RowList& rows, QString* error = nullptr);

private:
    std::optional<ServerList> read(const ListRef& list, bool stored, QString* error);

    Connection& m_connection;
};

} // namespace Server
