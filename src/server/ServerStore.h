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
/// failure to reach the server or of a statement is kept as the facts a
/// window tells (lastFailure()).
class ServerStore : public ListStore {
public:
    explicit ServerStore(const Server::Settings& settings);
    /// A store whose settings file is unusable: every call fails with why.
    explicit ServerStore(const StoreFailure& unusable);
    ~ServerStore() override;

    /// The store of the settings file in the program folder.
    static std::unique_ptr<ServerStore> FromSettingsFile();

    std::optional<QStringList> events() override;
    EventArchives::CreateResult createEvent(const QString& name, QString* path) override;
    EventArchives::DeleteResult deleteEvent(const QString& path, QString* holder) override;
    QList<Presence::Visitor> openedBy(const QString& path) override;
    std::unique_ptr<SharedList> event(const QString& path) override;
    std::unique_ptr<SharedList> seatList() override;
    std::optional<RowList> seatListRows() override;
    /// Plans on the server too, beside their lists (ServerPlan).
    std::unique_ptr<SharedPlan> eventPlan(const QString& path) override;
    std::unique_ptr<SharedPlan> seatListPlan() override;
    std::optional<StoreFailure> lastFailure() const override { return m_failure; }

    /// The connection of this store's lists, for tests that look underneath.
    Server::Session& session() { return *m_session; }

private:
    std::shared_ptr<Server::Session> m_session;
    std::optional<StoreFailure> m_failure;
};
