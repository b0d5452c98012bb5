#pragma once

#include "core/store/StoreFailure.h"

#include <QString>

#include <optional>
#include <vector>

namespace Server {

class Connection;

/// Velmora's tables, in the schema "velmora" of the database, created and
/// upgraded by the program itself.
namespace Schema {

/// One step of the tables' history, applied in order and never changed once
/// released: a new step is added for every change.
struct Migration {
    int version;
    std::vector<const char*> statements;
};
/// Every step, in order (a test lays tables of an earlier version with them).
const std::vector<Migration>& Migrations();
/// The version this program works with: the last step's.
int LatestVersion();

/// The version of the tables on the server, 0 when there are none.
std::optional<int> FoundVersion(Connection& connection, StoreFailure* failure = nullptr);

/// Brings the tables to LatestVersion() in one transaction when the role may
/// create them; otherwise checks that they are there and, when they are not,
/// tells which steps are missing and which role may not apply them. Several
/// desks starting at once apply each step once.
bool Prepare(Connection& connection, StoreFailure* failure = nullptr);

} // namespace Schema
} // namespace Server
