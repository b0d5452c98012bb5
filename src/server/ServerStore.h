#pragma once

#include "core/store/ListStore.h"

#include <memory>
#include <optional>

namespace Server {
class Session;
struct Settings;
} // namespace Server

/// The lists of an installation kept on a PostgreSQL server: the master
/// seat list and every event, as the folder's files are to FolderStore,
/// with the same names and rules. The connection opens on first use; every
/// failure to reach the server or of a statement comes back as the facts a
/// window tells.
class ServerStore : public ListStore {
public:
    explicit ServerStore(const Server::Settings& settings);
    /// A store whose settings file is unusable: every call fails with why.
    explicit ServerStore(const StoreFailure& unusable);
    ~ServerStore() override;

    /// The store of the settings file in the program folder.
    static std::unique_ptr<ServerStore> FromSettingsFile();

    Listing events() override;
    Creation createEvent(const QString& name) override;
    Deletion deleteEvent(const ListRef& event) override;
    QList<ListTypes::Visitor> openedBy(const ListRef& list) override;
    std::optional<StoreFailure> refused(const ListRef& list) override;
    /// A list on a server is known by its name: the file it would be in a folder.
    QString placeOf(const ListRef& list) const override { return list.fileName(); }
    /// Plans on the server too, beside their lists (ServerPlan).
    std::unique_ptr<SharedPlan> plan(const ListRef& list) override;
    /// The history on the server, read over a connection of its own while
    /// the window is open.
    std::unique_ptr<History::Reader> history(const ListRef& list) override;
    SeatRows seatListRows() override;

    /// The connection of this store's lists, for tests that look underneath.
    Server::Session& session() { return *m_session; }

protected:
    std::unique_ptr<ListBackend> backend(const ListRef& list) override;

private:
    std::shared_ptr<Server::Session> m_session;
};
