#include "ServerSchema.h"

#include "server/Pg.h"
#include "server/ServerConnection.h"
#include "server/ServerHistory.h"

#include <QStringList>

namespace Server::Schema {

namespace {

// Lists (the seat list and the events) and their rows.
//
// A row's place is sort_key, a numeric with gaps: a whole list is written
// 1024, 2048, ...; a row goes between two others at (a + b) * 0.5, exact in
// numeric, so no other row is ever rewritten to make room.
//
// A row is known by its seat (characters 1-50 of an event row as loaded,
// trimmed; the whole loaded row of the seat list) and, where a seat name
// repeats, by its occurrence: rows_by_seat finds it without reading the list.
// A seat list row may be longer than an index entry can be, so the index
// holds the first 200 bytes (every event seat whole) and a look-up compares
// the whole seat too: ... AND substring(seat FROM 1 FOR 200) =
// substring($2 FROM 1 FOR 200) AND occurrence = $3 AND seat = $2. A hash of
// the seat would scatter the entries over the index and make writing a
// large list nearly twice as long.
//
// lists.version grows by one with every commit to a list; rows.changed is the
// version at which the row last changed, so a save can tell whether another
// desk committed the same seat since it loaded.
//
// Rows are the Windows-1252 bytes of a file's line, blanks and all, so an
// export gives back the very file; they are checked and trimmed as a file's
// are whenever a list is read.
const std::vector<Migration> migrations = {
    {1,
     {
         "CREATE TABLE velmora.schema_version (version integer NOT NULL)",
         "CREATE UNIQUE INDEX schema_version_one_row ON velmora.schema_version ((true))",
         "INSERT INTO velmora.schema_version (version) VALUES (0)",
         "CREATE TABLE velmora.lists ("
         " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " kind smallint NOT NULL CHECK (kind IN (0, 1)),"
         " name text NOT NULL,"
         " name_key text NOT NULL,"
         " version bigint NOT NULL DEFAULT 1 CHECK (version >= 0),"
         " CHECK ((kind = 0) = (name = '')),"
         " UNIQUE (kind, name_key))",
         "CREATE TABLE velmora.rows ("
         " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " sort_key numeric NOT NULL,"
         " seat bytea NOT NULL,"
         " occurrence integer NOT NULL CHECK (occurrence > 0),"
         " bytes bytea NOT NULL,"
         " changed bigint NOT NULL,"
         " PRIMARY KEY (list_id, sort_key))",
         "CREATE INDEX rows_by_seat ON velmora.rows (list_id, substring(seat FROM 1 FOR 200), occurrence)",
     }},
    // What a desk needs to save a few rows of a list and to take in what
    // others saved without reading the list again, and what it keeps on the
    // server while its screen is open.
    //
    // A save stamps lists.last_save with a number of its own, so a desk whose
    // commit went unanswered (the server stopped) knows it at the next save.
    //
    // A row keeps its sort key for life, so the rows changed since a version
    // (rows_by_change) and the keys of the rows deleted since (removed) bring
    // a desk's copy up to date. Versions up to lists.forgotten (a list written
    // whole) are caught up with only by reading the list again; so are the
    // versions before this step.
    //
    // A desk is one connection: desks holds its workstation and process, and
    // the desk holds a session advisory lock (DeskLock in ServerSession.cpp)
    // for as long as the connection lives, so pg_locks tells a live desk from
    // one whose program or connection is gone, whatever any clock says.
    // presence marks the lists a desk has open; copies keeps a screen's
    // unsaved changes (WorkingCopy's bytes) by list, workstation and process,
    // written by a desk and held until the server's clock passes expires.
    {2,
     {
         "ALTER TABLE velmora.lists ADD COLUMN forgotten bigint NOT NULL DEFAULT 0",
         "ALTER TABLE velmora.lists ADD COLUMN last_save bigint NOT NULL DEFAULT 0",
         "UPDATE velmora.lists SET forgotten = version",
         "CREATE INDEX rows_by_change ON velmora.rows (list_id, changed)",
         "CREATE TABLE velmora.removed ("
         " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " version bigint NOT NULL,"
         " sort_key numeric NOT NULL)",
         "CREATE INDEX removed_by_version ON velmora.removed (list_id, version)",
         "CREATE TABLE velmora.desks ("
         " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
         " host text NOT NULL,"
         " pid bigint NOT NULL,"
         " backend integer NOT NULL,"
         " since timestamptz NOT NULL DEFAULT now())",
         "CREATE TABLE velmora.presence ("
         " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " desk_id bigint NOT NULL REFERENCES velmora.desks (id) ON DELETE CASCADE,"
         " since timestamptz NOT NULL DEFAULT now(),"
         " PRIMARY KEY (list_id, desk_id))",
         "CREATE TABLE velmora.copies ("
         " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " host text NOT NULL,"
         " pid bigint NOT NULL,"
         " desk_id bigint NOT NULL,"
         " written timestamptz NOT NULL DEFAULT now(),"
         " expires timestamptz NOT NULL,"
         " changes bytea NOT NULL,"
         " PRIMARY KEY (list_id, host, pid))",
     }},
    // The seat plan of a list, as the bytes of a plan file, beside the list
    // and gone with it. version grows with every save; a plan taken away is
    // kept as no bytes, so the version never goes back and a desk's save
    // knows whether another desk saved since it loaded.
    {3,
     {
         "CREATE TABLE velmora.plans ("
         " list_id bigint PRIMARY KEY REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " version bigint NOT NULL CHECK (version > 0),"
         " bytes bytea NOT NULL)",
     }},
    // The history of every list (ServerHistory.h): one row per entry,
    // added with its save, never changed.
    {4, History::SchemaStatements()},
    // A version number alone does not say which content it stands for: after
    // a failover that lost the last commits, or a restore, the numbers are
    // handed out again. saves keeps the stamp of every save with the version
    // it made, so a desk can tell whether the save it loaded, or one whose
    // answer was lost, is in the list's history on this server. Desks add
    // saves and read them; none may rewrite or remove one (a list deleted
    // takes its saves with it, by the owner's rights). The saves the lists
    // show now are the first ones.
    //
    // schema_version is the owner's: a desk reads it, and never writes it.
    // The desks' roles are whatever the installation named: the rights are
    // taken from every role that got them, as the default privileges of the
    // setup gave them.
    {5,
     {
         "CREATE TABLE velmora.saves ("
         " stamp bigint PRIMARY KEY CHECK (stamp <> 0),"
         " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
         " version bigint NOT NULL,"
         " saved timestamptz NOT NULL DEFAULT now())",
         "CREATE INDEX saves_by_list ON velmora.saves (list_id, version)",
         "INSERT INTO velmora.saves (stamp, list_id, version)"
         " SELECT last_save, id, version FROM velmora.lists WHERE last_save <> 0 ON CONFLICT DO NOTHING",
         "REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON velmora.schema_version FROM PUBLIC",
         "REVOKE UPDATE, DELETE, TRUNCATE ON velmora.saves FROM PUBLIC",
         "DO $$ DECLARE r record; BEGIN"
         " FOR r IN SELECT DISTINCT a.rolname FROM pg_catalog.pg_class c"
         "  CROSS JOIN LATERAL pg_catalog.aclexplode(c.relacl) g"
         "  JOIN pg_catalog.pg_roles a ON a.oid = g.grantee"
         "  WHERE c.oid IN ('velmora.schema_version'::regclass, 'velmora.saves'::regclass)"
         "  AND g.grantee <> c.relowner LOOP"
         "  EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON velmora.schema_version FROM %I', "
         "r.rolname);"
         "  EXECUTE format('REVOKE UPDATE, DELETE, TRUNCATE ON velmora.saves FROM %I', r.rolname);"
         " END LOOP; END $$",
     }},
};

// Taken for the length of a migration, so desks starting together take turns.
constexpr qint64 MigrationLock = 0x56454C4D4F5241; // "VELMORA"

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

bool fail(StoreFailure* failure, const StoreFailure& facts)
{
    if (failure)
        *failure = facts;
    return false;
}

// Applies the missing steps; the caller's transaction holds the lock.
bool apply(PGconn* pg, int from, QString* reason)
{
    const Pg::Result schema =
        Pg::Exec(pg, "SELECT count(*) FROM pg_catalog.pg_namespace WHERE nspname = 'velmora'");
    if (!schema.ok())
        return fail(reason, schema.message());
    if (schema.integer(0, 0) == 0) {
        const Pg::Result created = Pg::Exec(pg, "CREATE SCHEMA velmora");
        if (!created.ok())
            return fail(reason, created.message());
    }
    for (const Migration& migration : migrations) {
        if (migration.version <= from)
            continue;
        for (const char* statement : migration.statements) {
            const Pg::Result done = Pg::Exec(pg, statement);
            if (!done.ok())
                return fail(reason, done.message());
        }
    }
    const Pg::Result stamped =
        Pg::Exec(pg, "UPDATE velmora.schema_version SET version = $1", {Pg::Int(LatestVersion())});
    if (!stamped.ok())
        return fail(reason, stamped.message());
    return true;
}

QList<int> missingSteps(int found)
{
    QList<int> steps;
    for (const Migration& migration : migrations)
        if (migration.version > found)
            steps.append(migration.version);
    return steps;
}

} // namespace

const std::vector<Migration>& Migrations()
{
    return migrations;
}

int LatestVersion()
{
    return migrations.back().version;
}

std::optional<int> FoundVersion(Connection& connection, StoreFailure* failure)
{
    PGconn* pg = connection.pg();
    if (!pg) {
        fail(failure,
             connection.failure(StoreFailure::Kind::Unreachable, QStringLiteral("la connessione è chiusa")));
        return std::nullopt;
    }
    // The catalog answers whatever the role may see; the table itself may not.
    const Pg::Result exists = Pg::Exec(pg, "SELECT count(*) FROM pg_catalog.pg_class c"
                                           " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                           " WHERE n.nspname = 'velmora' AND c.relname = 'schema_version'");
    if (!exists.ok()) {
        fail(failure, connection.failure(StoreFailure::Kind::Refused, exists.message()));
        return std::nullopt;
    }
    if (exists.integer(0, 0) == 0)
        return 0;
    const Pg::Result version = Pg::Exec(pg, "SELECT max(version) FROM velmora.schema_version");
    if (!version.ok()) {
        if (version.sqlState() == Pg::InsufficientPrivilege) {
            StoreFailure facts = connection.failure(StoreFailure::Kind::NoRights);
            facts.user = QString::fromUtf8(PQuser(pg));
            fail(failure, facts);
        } else {
            fail(failure, connection.failure(StoreFailure::Kind::Refused, version.message()));
        }
        return std::nullopt;
    }
    return version.isNull(0, 0) ? 0 : int(version.integer(0, 0));
}

bool Prepare(Connection& connection, StoreFailure* failure)
{
    const std::optional<int> found = FoundVersion(connection, failure);
    if (!found)
        return false;
    const int latest = LatestVersion();
    if (*found == latest)
        return true;
    if (*found > latest) {
        StoreFailure facts = connection.failure(StoreFailure::Kind::NewerTables);
        facts.found = *found;
        facts.latest = latest;
        return fail(failure, facts);
    }
    PGconn* pg = connection.pg();
    // Creating the schema needs CREATE on the database; adding tables to it,
    // CREATE on the schema; changing them, owning them.
    const Pg::Result may =
        Pg::Exec(pg, "SELECT CASE WHEN n.oid IS NULL"
                     " THEN has_database_privilege(current_database(), 'CREATE')"
                     " ELSE has_schema_privilege(n.oid, 'CREATE') AND coalesce(("
                     "  SELECT pg_has_role(c.relowner, 'USAGE') FROM pg_catalog.pg_class c"
                     "  WHERE c.relnamespace = n.oid AND c.relname = 'schema_version'), true) END"
                     " FROM (SELECT 1) AS one LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = 'velmora'");
    if (!may.ok())
        return fail(failure, connection.failure(StoreFailure::Kind::Refused, may.message()));
    if (may.text(0, 0) != QLatin1String("t")) {
        StoreFailure facts = connection.failure(StoreFailure::Kind::MissingTables);
        facts.found = *found;
        facts.latest = latest;
        facts.missingSteps = missingSteps(*found);
        facts.user = QString::fromUtf8(PQuser(pg));
        return fail(failure, facts);
    }
    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return fail(failure, connection.failure(StoreFailure::Kind::Refused, reason));
    const Pg::Result locked = Pg::Exec(pg, "SELECT pg_advisory_xact_lock($1)", {Pg::Int(MigrationLock)});
    if (!locked.ok())
        return fail(failure, connection.failure(StoreFailure::Kind::Refused, locked.message()));
    // Another desk may have done it while this one waited.
    const std::optional<int> now = FoundVersion(connection, failure);
    if (!now)
        return false;
    if (*now == latest)
        return true;
    if (!apply(pg, *now, &reason) || !transaction.commit(&reason))
        return fail(failure, connection.failure(StoreFailure::Kind::Unprepared, reason));
    return true;
}

} // namespace Server::Schema
