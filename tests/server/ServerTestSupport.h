#pragma once

#include "kit/StoreNotices.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "support/PgCluster.h"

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
