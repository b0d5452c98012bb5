#pragma once

#include "server/ServerConnection.h"

#include <QString>

#include <libpq-fe.h>

#include <vector>

namespace Server {

/// What a version of a list stands for: the number and the stamp of the
/// save that made it. A number alone may be handed out again (a failover
/// that lost the last commits, a restore, a reset); a stamp is drawn at
/// random by each save and kept in velmora.saves with the version it made.
struct Mark {
    qint64 version = 0;
    /// 0 for a list no save of this program has stamped.
    qint64 stamp = 0;

    bool operator==(const Mark&) const = default;
};

/// The stamps of saves on the server: written in a save's transaction, read
/// to settle a commit whose answer was lost and to tell whether the version
/// a desk loaded is still in the list's history there.
namespace Stamps {

/// A new stamp, never 0.
qint64 Draw();

/// In the save's own transaction, after the list's row is locked: the save
/// of stamp made version of the list. The save sets lists.last_save to the
/// same stamp with the version. sqlState, when given, receives the
/// failure's SQLSTATE.
bool Record(PGconn* pg, qint64 listId, qint64 version, qint64 stamp, QString* reason = nullptr,
            QByteArray* sqlState = nullptr);

/// The list's row as it stands: its version and the stamp of its last save.
std::optional<Mark> Current(PGconn* pg, qint64 listId, QString* reason = nullptr);

/// What the server knows of the version a desk loaded, against the list's
/// version now.
enum class History {
    Same,     // the very version
    Ahead,    // the loaded version is in the list's history, and others came after it
    Diverged, // not in the list's history here: lost with a failover, undone by a restore or a reset
    Failed,   // the server could not be asked (reason)
};
History Compare(PGconn* pg, qint64 listId, const Mark& loaded, const Mark& now, QString* reason = nullptr);

/// Of stamps (saves a desk was told were made), those the server does not
/// have: saves lost with a failover or undone by a restore.
std::optional<std::vector<qint64>> Missing(PGconn* pg, const std::vector<qint64>& stamps,
                                           QString* reason = nullptr);

/// Whether a save whose commit went unanswered was made.
enum class Settled {
    Landed,  // made: version
    Missing, // not made
    Unknown, // the server cannot tell yet (the old transaction still holds the list, or no connection)
};
/// Settles the save of stamp on list listId, on a connection made since the
/// answer was lost: the server process of the connection that lost it, when
/// it is still there (the server did not notice yet, or the commit waits for
/// a synchronous standby), is ended first, then the list's row is locked
/// (waiting at most lock_timeout for a transaction that still holds it), so
/// the answer is the server's last word.
Settled Settle(Connection& connection, const Backend& lost, qint64 listId, qint64 stamp,
               qint64* version = nullptr, QString* reason = nullptr);

} // namespace Stamps
} // namespace Server
