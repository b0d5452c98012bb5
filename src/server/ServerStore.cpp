#include "ServerStore.h"

#include "core/rows/Rows.h"
#include "server/Pg.h"
#include "server/ServerList.h"
#include "server/ServerPlan.h"
#include "server/ServerLists.h"
#include "server/ServerSession.h"
#include "server/ServerSettings.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The event an archive path names: the folder's way of naming an event.
QString eventOf(const QString& path)
{
    return EventArchives::EventName(QFileInfo(path).fileName());
}

bool lessByName(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// As long as a save waits for another desk's, and never longer than the
// installation allows.
int lockWait(const Server::Settings& settings)
{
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

ServerStore::ServerStore(const StoreFailure& unusable)
    : m_session(std::make_shared<Server::Session>(unusable))
{
}

ServerStore::~ServerStore() = default;

std::unique_ptr<ServerStore> ServerStore::FromSettingsFile()
{
    QString reason;
    const std::optional<Server::Settings> settings = Server::ReadSettings(Server::SettingsPath(), &reason);
    if (settings)
        return std::make_unique<ServerStore>(*settings);
    StoreFailure unusable;
    unusable.kind = StoreFailure::Kind::Settings;
    unusable.cause = reason;
    return std::make_unique<ServerStore>(unusable);
}

std::optional<QStringList> ServerStore::events()
{
    m_failure.reset();
    StoreFailure failure;
    if (!m_session->ready(&failure)) {
        m_failure = failure;
        return std::nullopt;
    }
    std::optional<QStringList> names = Server::Lists(m_session->connection()).events(&failure);
    m_session->delivered();
    if (!names) {
        m_failure = failure;
        return std::nullopt;
    }
    // Listed as the folder lists its archives: by file name.
    QStringList files;
    files.reserve(names->size());
    for (const QString& name : *names)
        files.append(name + EventArchives::Extension);
    std::sort(files.begin(), files.end(), lessByName);
    return files;
}

EventArchives::CreateResult ServerStore::createEvent(const QString& name, QString* path)
{
    m_failure.reset();
    if (!EventArchives::IsPlainName(name))
        return EventArchives::CreateResult::Refused;
    const QString archive = EventArchives::ArchivePath(Rows::ProgramFolder(), name);
    if (path)
        *path = archive;
    // The same names as a folder takes: the lists may go back to one.
    if (archive.size() > Rows::MaxPathLength)
        return EventArchives::CreateResult::Refused;
    StoreFailure failure;
    if (!m_session->ready(&failure)) {
        m_failure = failure;
        return EventArchives::CreateResult::Failed;
    }
    const Server::Lists::Created created = Server::Lists(m_session->connection()).createEvent(name, &failure);
    m_session->delivered();
    switch (created) {
    case Server::Lists::Created::Created:
        return EventArchives::CreateResult::Created;
    case Server::Lists::Created::AlreadyUsed:
        return EventArchives::CreateResult::AlreadyUsed;
    case Server::Lists::Created::Refused:
        return EventArchives::CreateResult::Refused;
    case Server::Lists::Created::Failed:
        break;
    }
    m_failure = failure;
    return EventArchives::CreateResult::Failed;
}

EventArchives::DeleteResult ServerStore::deleteEvent(const QString& path, QString* holder)
{
    namespace Pg = Server::Pg;
    m_failure.reset();
    StoreFailure failure;
    PGconn* pg = m_session->ready(&failure);
    if (!pg) {
        m_failure = failure;
        return EventArchives::DeleteResult::Failed;
    }
    const QString key = Server::NameKey(eventOf(path));
    const qint64 kind = qint64(Server::ListKind::Event);
    bool busy = false;
    EventArchives::DeleteResult result = EventArchives::DeleteResult::Failed;
    {
        // Waits for a save under way, as long as a save waits for another.
        Pg::Transaction transaction(pg);
        QString reason;
        const auto refused = [&](const Pg::Result& answer) {
            busy = answer.sqlState() == Pg::LockNotAvailable;
            if (!busy)
                m_failure = m_session->failed(answer.message());
        };
        if (!transaction.begun(&reason)) {
            m_failure = m_session->failed(reason);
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
            result = EventArchives::DeleteResult::AlreadyGone;
        } else if (const Pg::Result gone = Pg::Exec(pg, "DELETE FROM velmora.lists WHERE id = $1",
                                                    {Pg::Int(found.integer(0, 0))});
                   !gone.ok()) {
            refused(gone);
        } else if (!transaction.commit(&reason)) {
            m_failure = m_session->failed(reason);
        } else {
            result = EventArchives::DeleteResult::Deleted;
        }
    }
    if (busy) {
        result = EventArchives::DeleteResult::Busy;
        if (holder)
            *holder = m_session->holderOf(kind, key);
    }
    m_session->delivered();
    return result;
}

QList<Presence::Visitor> ServerStore::openedBy(const QString& path)
{
    m_failure.reset();
    return ServerList::Visitors(*m_session, Server::ListKind::Event, Server::NameKey(eventOf(path)));
}

std::unique_ptr<SharedList> ServerStore::event(const QString& path)
{
    return std::make_unique<ServerList>(SharedList::Kind::Event, eventOf(path), m_session);
}

std::unique_ptr<SharedList> ServerStore::seatList()
{
    return std::make_unique<ServerList>(SharedList::Kind::SeatList, QString(), m_session);
}

std::optional<RowList> ServerStore::seatListRows()
{
    m_failure.reset();
    StoreFailure failure;
    if (!m_session->ready(&failure)) {
        m_failure = failure;
        return std::nullopt;
    }
    std::optional<Server::Snapshot> seats =
        Server::Lists(m_session->connection()).load(Server::ListRef::Seats(), &failure);
    m_session->delivered();
    if (!seats) {
        m_failure = failure;
        return std::nullopt;
    }
    // A seat list nobody saved is no list, as a missing file is none.
    if (seats->version == 0)
        return std::nullopt;
    return std::move(seats->rows);
}

std::unique_ptr<SharedPlan> ServerStore::eventPlan(const QString& path)
{
    return std::make_unique<ServerPlan>(m_session, Server::ListRef::Event(eventOf(path)));
}

std::unique_ptr<SharedPlan> ServerStore::seatListPlan()
{
    return std::make_unique<ServerPlan>(m_session, Server::ListRef::Seats());
}
