#pragma once

#include "kit/StoreNotices.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"
#include "server/ServerSettings.h"
#include "support/PgCluster.h"
#include "support/TcpRelay.h"

#include <memory>

#include <QTest>

/// Settings that reach the test cluster through its Unix socket.
inline Server::Settings ClusterSettings(const PgCluster& cluster, const QString& database,
                                        const QString& user = PgCluster::Superuser())
{
    Server::Settings settings;
    settings.hosts = QStringList{cluster.socketFolder()};
    settings.ports = QList<int>{cluster.port()};
    settings.database = database;
    settings.user = user;
    return settings;
}

/// A failure of the server as the program tells it.
inline QString Told(const StoreFailure& failure)
{
    return StoreNotices::Describe(failure);
}

/// Starts the cluster and makes the database, or fails the test with the
/// reason (a machine without the server binaries says so).
#define START_CLUSTER(cluster, database)                                                                     \
    do {                                                                                                     \
        QString startError;                                                                                  \
        QVERIFY2((cluster).start(&startError), qPrintable(startError));                                      \
        QVERIFY2((cluster).createDatabase(database, &startError), qPrintable(startError));                   \
    } while (false)

/// Starts the cluster with Velmora's tables made, and a relay in front of it
/// whose network a test can cut (relay: a std::unique_ptr<TcpRelay>).
#define START_CLUSTER_BEHIND_RELAY(cluster, database, relay)                                                 \
    do {                                                                                                     \
        START_CLUSTER(cluster, database);                                                                    \
        Server::Connection owner;                                                                            \
        StoreFailure prepareFailure;                                                                         \
        QVERIFY2(owner.open(ClusterSettings(cluster, database), &prepareFailure),                            \
                 qPrintable(Told(prepareFailure)));                                                          \
        QVERIFY2(Server::Schema::Prepare(owner, &prepareFailure), qPrintable(Told(prepareFailure)));         \
        (relay) = std::make_unique<TcpRelay>((cluster).port());                                              \
        QString relayError;                                                                                  \
        QVERIFY2((relay)->start(&relayError), qPrintable(relayError));                                       \
    } while (false)
