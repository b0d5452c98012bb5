/*
 * Keeps the lists on a PostgreSQL server: it names, creates and deletes events, reads the seat
 * list, and hands out what works on a single list. Everything but the history reader goes through
 * one Session, held by shared pointer and passed on to backends and plans. The operations that run
 * statements here first ask ready() for the connection and return its failure if there is none.
 * After their statements they call delivered(), on success and failure alike, so that
 * notifications libpq read along with the answers reach the listeners.
 */
#include "ServerStore.h"

#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/store/EventArchives.h"
#include "server/Pg.h"
#include "server/ServerBackend.h"
#include "server/ServerHistory.h"
#include "server/ServerPlan.h"
#include "server/ServerLists.h"
#include "server/ServerSession.h"
#include "server/ServerSettings.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Names that differ only in case are ordered by a second, exact comparison, so their order does
// not vary between listings.
bool lessByName(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// As long as a save waits for another desk's, and never longer than the
// installation allows.
int lockWait(const Server::Settings& settings)
{
    // A LockTimeout of 0 sets no limit of the installation's own and leaves the shared wait as it
    // is; otherwise the shorter of the two holds, 10 seconds counting as 10000 milliseconds.
    int wait = SharedSave::LockWaitMilliseconds;
    if (settings.lockTimeoutSeconds > 0)
        wait = std::min(wait, settings.lockTimeoutSeconds * 1000);
    return wait;
}

} // namespace

ServerStore::ServerStore(const Server::Settings& settings)
    : m_session(std::make_shared<Server::Session>(settings))
{
}

// The session never connects, so the operations that need it fail with the reason given here.
ServerStore::ServerStore(const StoreFailure& unusable)
    : m_session(std::make_shared<Server::Session>(unusable))
{
}

ServerStore::~ServerStore() = default;

// Gives a store even when the settings are unusable: the fault then surfaces at the first
// operation instead of as a null pointer here.
std::unique_ptr<ServerStore> ServerStore::FromSettingsFile()
{
    StoreFailure unusable;
    const std::optional<Server::Settings> settings = Server::ReadSettings(Server::SettingsPath(), &unusable);
    if (settings)
        return std::make_unique<ServerStore>(*settings);
    return std::make_unique<ServerStore>(unusable);
}

ListStore::Listing ServerStore::events()
{
    Listing listing;
    StoreFailure failure;
    if (!m_session->ready(&failure)) {
        listing.failure = failure;
        return listing;
    }
    std::optional<QStringList> names = Server::Lists(m_session->connection()).events(&failure);
    m_session->delivered();
    if (!names) {
        listing.failure = failure;
        return listing;
    }
    // In the order a folder lists its archives: by file name.
    std::sort(names->begin(), names->end(), [](const QString& a, const QString& b) {
        // The extension matters when one name begins another: for "Gara" and "Gara 2" its first
        // character is weighed against the blank of the longer name.
        return lessByName(a + EventArchives::Extension, b + EventArchives::Extension);
    });
    QList<ListRef> events;
    events.reserve(names->size());
    for (const QString& name : *names)
        events.append(ListRef::Event(name));
    listing.events = std::move(events);
    return listing;
}

// The name is judged before the connection is asked for, so an unfit one is refused even while the
// server is down. Of the server's answers only Failed carries a failure.
ListStore::Creation ServerStore::createEvent(const QString& name)
{
    // The same names as a folder takes: the lists may go back to one.
    if (!EventArchives::IsPlainName(name) ||
        EventArchives::ArchivePath(Rows::ProgramFolder(), name).size() > Rows::MaxPathLength)
        return {Created::Refused, std::nullopt};
    StoreFailure failure;
    if (!m_session->ready(&failure))
        return {Created::Failed, failure};
    const Server::Lists::Created created = Server::Lists(m_session->connection()).createEvent(name, &failure);
    m_session->delivered();
    switch (created) {
    case Server::Lists::Created::Created:
        return {Created::Created, std::nullopt};
    case Server::Lists::Created::AlreadyUsed:
        return {Created::AlreadyUsed, std::nullopt};
    case Server::Lists::Created::Refused:
        return {Created::Refused, std::nullopt};
    case Server::Lists::Created::Failed:
        break;
    }
    return {Created::Failed, failure};
}

// Each branch of the chain below runs one step and is reached only if the one before it succeeded:
// begin, limit the wait, lock the row, delete it, commit. The first step that fails ends the chain
// and leaves its reason in the deletion.
ListStore::Deletion ServerStore::deleteEvent(const ListRef& event)
{
    const QString& name = event.name;
    namespace Pg = Server::Pg;
    Deletion deletion;
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        deletion.failure = failure;
        return deletion;
    }
    const QString key = Server::NameKey(name);
    const qint64 kind = qint64(ListKind::Event);
    bool busy = false;
    {
        // Waits for a save under way, as long as a save waits for another.
        Pg::Transaction transaction(pg);
        QString reason;
        // Running out of time on the row lock is no failure: it means that someone else holds the
        // list, and is told as Busy.
        const auto refused = [&](const Pg::Result& answer) {
            busy = answer.sqlState() == Pg::LockNotAvailable;
            if (!busy)
                deletion.failure = m_session->failed(answer.message());
        };
        // The third argument of set_config, true, limits the setting to this transaction, so later
        // statements on the shared connection keep their own lock timeout. Unlike SET, it also
        // takes the value as a bound parameter.
        if (!transaction.begun(&reason)) {
            deletion.failure = m_session->failed(reason);
        } else if (const Pg::Result wait = Pg::Exec(pg, "SELECT set_config('lock_timeout', $1, true)",
                                                    {Pg::Int(lockWait(m_session->settings()))});
                   !wait.ok()) {
            refused(wait);
        } else if (const Pg::Result found =
                       Pg::Exec(pg,
                                "SELECT id FROM velmora.lists WHERE kind = $1 AND name_key = $2"
                                " FOR UPDATE",
                                {Pg::Int(kind), Pg::Text(key)});
                   !found.ok()) {
            refused(found);
        } else if (found.rows() == 0) {
            // No row to lock means the event was deleted already; nothing was changed, so there is
            // nothing to commit.
            deletion.result = Deleted::AlreadyGone;
        } else if (const Pg::Result gone = Pg::Exec(pg, "DELETE FROM velmora.lists WHERE id = $1",
                                                    {Pg::Int(found.integer(0, 0))});
                   !gone.ok()) {
            refused(gone);
        } else if (!transaction.commit(&reason)) {
            deletion.failure = m_session->failed(reason);
        } else {
            deletion.result = Deleted::Deleted;
        }
    }
    // Asked only after the transaction's block has closed, since PostgreSQL refuses further
    // statements in a transaction where one has failed, as the lock wait just did. The holder can
    // be empty.
    if (busy) {
        deletion.result = Deleted::Busy;
        deletion.holder = m_session->holderOf(kind, key);
    }
    m_session->delivered();
    return deletion;
}

QList<ListTypes::Visitor> ServerStore::openedBy(const ListRef& list)
{
    return ServerBackend::Visitors(*m_session, list.kind, Server::Lists::KeyOf(list));
}

std::optional<StoreFailure> ServerStore::refused(const ListRef&)
{
    // Rows on a server are checked as they are read.
    return std::nullopt;
}

std::unique_ptr<ListBackend> ServerStore::backend(const ListRef& list)
{
    return std::make_unique<ServerBackend>(list, m_session);
}

std::unique_ptr<SharedPlan> ServerStore::plan(const ListRef& list)
{
    return std::make_unique<ServerPlan>(m_session, list);
}

// Takes the settings and not the session, unlike the backend and the plan.
std::unique_ptr<History::Reader> ServerStore::history(const ListRef& list)
{
    return Server::History::OpenReader(m_session->settings(), list, !list.isEvent());
}

ListStore::SeatRows ServerStore::seatListRows()
{
    SeatRows read;
    StoreFailure failure;
    if (!m_session->ready(&failure)) {
        read.failure = failure;
        return read;
    }
    std::optional<Server::Snapshot> seats = Server::Lists(m_session->connection()).load(ListRef::SeatList(), &failure);
    m_session->delivered();
    if (!seats) {
        read.failure = failure;
        return read;
    }
    // A seat list nobody saved is no list, as a missing file is none.
    if (seats->version > 0)
        read.rows = std::move(seats->rows);
    // With neither rows nor failure set, the server was reached and has no saved seat list.
    return read;
}
