#pragma once

#include "core/store/SharedPlan.h"
#include "server/ServerLists.h"

#include <memory>

namespace Server {
class Session;
} // namespace Server

/// The seat plan of a list kept on the server: a row of velmora.plans beside
/// the list's row, which goes with the list. Its version grows with every
/// save (a plan taken away is kept as no bytes, so the version never goes
/// back), and a save is one statement that writes only over the version
/// loaded: of two desks changing the plan at once, the second is told.
class ServerPlan : public SharedPlan {
public:
    ServerPlan(std::shared_ptr<Server::Session> session, ListRef list);

    Opened load() override;
    Result save(const QByteArray& bytes) override;

private:
    std::shared_ptr<Server::Session> m_session;
    ListRef m_list;
    qint64 m_loadedVersion = 0; // 0: no plan was ever saved
};
