/*
 * Keeps the history of a list's saves in one table on the server and reads it back. Append writes
 * the entries of a save in batches inside a transaction the caller owns; ForEach walks a whole
 * history oldest first, while Reader serves a window newest first. Reader::refresh must have run
 * before the rest is of use, which is why the constructor calls it: it fills m_ids, and at() and
 * matching() speak in positions of that vector. at() reads entries through fetch() into the
 * m_items cache, and failures are kept in m_damage instead of being thrown. OwnReader puts such a
 * Reader over a connection it opens itself.
 */
#include "ServerHistory.h"

#include "core/history/HistoryRecords.h"
#include "core/rows/Rows.h"
#include "server/Pg.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace Server::History {

namespace {

using ::History::Entry;
using ::History::Item;
using ::History::SaveStamp;

// Entries read at once: the rows a window shows, and more on either side.
constexpr int Page = 128;
// Entries an appending statement carries at once.
constexpr size_t Batch = 1000;

// A-Z folded, as a look folds them; what a look by seat or person reads.
QString folded(QString text)
{
    // Only the 26 ASCII letters change, so an accented capital stays as it is. Append folds the
    // search column with this function and matching() folds the look with it; changing it would
    // leave rows already stored folded the old way.
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

// Gathers the row as it was before and after the change, so an entry is found by an old name as
// well as by the new one. For the seat list the whole trimmed row goes in, for other lists the
// seat and the person.
QString searchText(const Entry& entry, bool seatList)
{
    QStringList parts;
    for (const ::History::Seat& seat : entry.seats)
        for (const std::optional<::History::Row>* row : {&seat.before, &seat.after}) {
            if (!*row)
                continue;
            if (seatList) {
                parts << Rows::Trim((*row)->text());
            } else {
                const ::History::Fields fields = ::History::FieldsOf(**row);
                parts << fields.seat << fields.person;
            }
        }
    // The line feed between the parts keeps a look of one line from matching across the end of one
    // part and the start of the next.
    return folded(parts.join(QLatin1Char('\n')));
}

// Expects id, version, stamp and entry as the first four columns, in that order; each SELECT whose
// rows come here has to keep to it. Nothing is returned when either the stamp or the entry cannot
// be decoded.
std::optional<Stored> storedOf(const Pg::Result& rows, int row)
{
    Stored stored;
    stored.id = rows.integer(row, 0);
    stored.version = rows.integer(row, 1);
    std::optional<SaveStamp> stamp = ::History::Records::ReadStamp(rows.bytes(row, 2));
    std::optional<Entry> entry = ::History::Records::ReadEntry(rows.bytes(row, 3));
    if (!stamp || !entry)
        return std::nullopt;
    stored.item = Item{std::move(*stamp), std::move(*entry)};
    return stored;
}

} // namespace

std::vector<const char*> SchemaStatements()
{
    // To be run in this order, since the later statements name the table the first one makes.
    // UNIQUE (list_id, save_id, ordinal) refuses the same entry of a save a second time. The DO
    // block takes the roles one by one and leaves out grantee 0, which is PUBLIC and is dealt with
    // by the statement before it.
    return {
        "CREATE TABLE velmora.history ("
        " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " list_id bigint NOT NULL REFERENCES velmora.lists (id) ON DELETE CASCADE,"
        " version bigint NOT NULL,"
        " save_id bigint NOT NULL,"
        " ordinal integer NOT NULL CHECK (ordinal >= 0),"
        " saved timestamptz NOT NULL,"
        " host text NOT NULL,"
        " login text NOT NULL,"
        " kind smallint NOT NULL,"
        " stamp bytea NOT NULL,"
        " entry bytea NOT NULL,"
        " search text NOT NULL,"
        " recorded timestamptz NOT NULL DEFAULT now(),"
        " UNIQUE (list_id, save_id, ordinal))",
        "CREATE INDEX history_by_list ON velmora.history (list_id, version, ordinal)",
        // Whatever the schema's default privileges gave, only the owner may
        // change or remove an entry: desks add and read.
        "REVOKE UPDATE, DELETE, TRUNCATE ON velmora.history FROM PUBLIC",
        "DO $$ DECLARE grantee regrole; BEGIN"
        " FOR grantee IN SELECT DISTINCT a.grantee::regrole FROM pg_catalog.pg_class c,"
        "  aclexplode(c.relacl) a WHERE c.oid = 'velmora.history'::regclass AND a.grantee <> 0"
        "  AND a.grantee <> c.relowner AND a.privilege_type IN ('UPDATE', 'DELETE', 'TRUNCATE') LOOP"
        "  EXECUTE format('REVOKE UPDATE, DELETE, TRUNCATE ON velmora.history FROM %s', grantee);"
        " END LOOP; END $$",
    };
}

// Sends the entries a thousand to a statement: 2500 entries go as 0-999, 1000-1999 and 2000-2499.
// With no entries nothing is sent and the result is true.
bool Append(PGconn* pg, qint64 listId, bool seatList, qint64 version, const SaveStamp& stamp,
            const std::vector<Entry>& entries, QString* reason)
{
    // Made once with the count of the whole save, not of a batch, and repeated on every row of it.
    const QByteArray stampBytes = ::History::Records::Stamp(stamp, quint32(entries.size()));
    for (size_t from = 0; from < entries.size(); from += Batch) {
        const size_t to = std::min(entries.size(), from + Batch);
        std::vector<std::optional<QByteArray>> ordinals;
        std::vector<std::optional<QByteArray>> kinds;
        std::vector<std::optional<QByteArray>> bodies;
        std::vector<std::optional<QByteArray>> searches;
        for (size_t k = from; k < to; ++k) {
            // The position in the whole save, so that numbering runs on from one batch to the next
            // and the UNIQUE constraint holds.
            ordinals.push_back(QByteArray::number(qulonglong(k)));
            kinds.push_back(QByteArray::number(int(entries[k].kind)));
            bodies.push_back(::History::Records::EntryBytes(entries[k]));
            searches.push_back(searchText(entries[k], seatList).toUtf8());
        }
        // The four arrays run in parallel and unnest makes one row of each position, so they must
        // stay of equal length. to_timestamp takes seconds, hence the division: 1500 milliseconds
        // become 1.5. The search text travels as bytes and is turned back into text by
        // convert_from.
        const Pg::Result added = Pg::Exec(
            pg,
            "INSERT INTO velmora.history (list_id, version, save_id, ordinal, saved, host, login, kind, "
            "stamp,"
            " entry, search)"
            " SELECT $1, $2, $3, o, to_timestamp($4::double precision / 1000), $5, $6, k, $7, e,"
            " convert_from(s, 'UTF8')"
            " FROM unnest($8::integer[], $9::smallint[], $10::bytea[], $11::bytea[]) AS t (o, k, e, s)",
            {Pg::Int(listId), Pg::Int(version), Pg::Int(qint64(stamp.id)), Pg::Int(stamp.utcMilliseconds),
             Pg::Text(stamp.host), Pg::Text(stamp.user), Pg::Bytes(stampBytes), Pg::NumberArray(ordinals),
             Pg::NumberArray(kinds), Pg::BytesArray(bodies), Pg::BytesArray(searches)});
        // Batches already sent stay in the open transaction, so after a false the caller has to
        // roll back or part of a save would be kept.
        if (!added.ok()) {
            if (reason)
                *reason = added.message();
            return false;
        }
    }
    return true;
}

// Stopping because visit said false still returns true; false means that a query failed. Entries
// that cannot be decoded are passed over.
bool ForEach(PGconn* pg, qint64 listId, const std::function<bool(const Stored&)>& visit, QString* reason)
{
    // Keyset pages: a history of a million entries is never held at once.
    qint64 version = std::numeric_limits<qint64>::min();
    // Together with the lowest version this lies before any row, as ordinals start at 0. Pairs are
    // compared as a whole: after (7, 3) come (7, 4) and (8, 0).
    qint64 ordinal = -1;
    for (;;) {
        const Pg::Result rows =
            Pg::Exec(pg,
                     "SELECT id, version, stamp, entry, ordinal FROM velmora.history WHERE list_id = $1"
                     " AND (version, ordinal) > ($2, $3) ORDER BY version, ordinal LIMIT 1000",
                     {Pg::Int(listId), Pg::Int(version), Pg::Int(ordinal)});
        if (!rows.ok()) {
            if (reason)
                *reason = rows.message();
            return false;
        }
        for (int r = 0; r < rows.rows(); ++r) {
            // The place is moved on before the row is decoded, so an unreadable row at the end of
            // a page cannot make the next page start at the same spot.
            version = rows.integer(r, 1);
            ordinal = rows.integer(r, 4);
            const std::optional<Stored> stored = storedOf(rows, r);
            if (stored && !visit(*stored))
                return true;
        }
        // A short page is the last. A history of exactly 1000 entries costs one more query, which
        // finds nothing.
        if (rows.rows() < 1000)
            return true;
    }
}

// Holds the connection by reference, so the connection has to outlive the reader.
Reader::Reader(Connection& connection, ListRef list, bool seatList)
    : m_connection(connection), m_list(std::move(list)), m_seatList(seatList)
{
    refresh();
}

// Asks only for entries above m_version and puts their ids in front. On a failed query the ids
// already held stay, and the reason goes to m_damage.
Reader::Change Reader::refresh()
{
    Change change;
    PGconn* pg = m_connection.pg();
    if (!pg) {
        m_damage.failure = QStringLiteral("la connessione al server è chiusa");
        return change;
    }
    const Pg::Result list = Pg::Exec(pg, "SELECT id FROM velmora.lists WHERE kind = $1 AND name_key = $2",
                                     {Pg::Int(Lists::KindOf(m_list)), Pg::Text(Lists::KeyOf(m_list))});
    if (!list.ok()) {
        m_damage.failure = list.message();
        return change;
    }
    // 0 stands for no list of that name.
    const qint64 id = list.rows() > 0 ? list.integer(0, 0) : 0;
    if (id != m_listId) {
        // Another list of that name now (deleted and made again): read anew.
        change.changed = !m_ids.empty() || id != 0;
        m_ids.clear();
        m_items.clear();
        m_listId = id;
        // Back to the lowest value, so that the query below reads the whole history of the new
        // list.
        m_version = std::numeric_limits<qint64>::min();
    }
    if (m_listId == 0)
        return change;
    const Pg::Result rows =
        Pg::Exec(pg,
                 "SELECT id, version FROM velmora.history WHERE list_id = $1 AND version > $2"
                 " ORDER BY version DESC, ordinal",
                 {Pg::Int(m_listId), Pg::Int(m_version)});
    if (!rows.ok()) {
        m_damage.failure = rows.message();
        return change;
    }
    m_damage.failure.clear();
    if (rows.rows() == 0)
        return change;
    std::vector<qint64> newer;
    newer.reserve(size_t(rows.rows()));
    for (int r = 0; r < rows.rows(); ++r)
        newer.push_back(rows.integer(r, 0));
    // The rows come highest version first, so row 0 holds the newest.
    m_version = std::max(m_version, rows.integer(0, 1));
    // Must be worked out before changed is set to true below. At a first read of an existing list
    // changed is already true, so onlyAdded is false; a later refresh that finds three new entries
    // gives onlyAdded true and added 3.
    change.onlyAdded = !change.changed;
    change.changed = true;
    change.added = qsizetype(newer.size());
    // Newer entries go in front to keep the order newest first, which moves each older entry down
    // by change.added positions.
    m_ids.insert(m_ids.begin(), newer.begin(), newer.end());
    return change;
}

bool Reader::fetch(const std::vector<qint64>& ids)
{
    PGconn* pg = m_connection.pg();
    if (!pg || ids.empty())
        return false;
    std::vector<std::optional<QByteArray>> keys;
    for (const qint64 id : ids)
        keys.push_back(QByteArray::number(id));
    const Pg::Result rows = Pg::Exec(pg,
                                     "SELECT id, version, stamp, entry FROM velmora.history"
                                     " WHERE id = ANY ($1::bigint[])",
                                     {Pg::NumberArray(keys)});
    if (!rows.ok()) {
        m_damage.failure = rows.message();
        return false;
    }
    // Emptied before the new rows go in and not after, so the page just asked for is still there
    // when at() looks for it. The limit is 4 * 128 = 512 entries.
    if (m_items.size() > 4 * Page)
        m_items.clear();
    for (int r = 0; r < rows.rows(); ++r) {
        // An entry that cannot be decoded is counted and left out of the cache, so at() finds
        // nothing for it.
        if (std::optional<Stored> stored = storedOf(rows, r))
            m_items.insert(stored->id, std::move(stored->item));
        else
            ++m_damage.entriesMissing;
    }
    return true;
}

std::optional<Item> Reader::at(qsizetype index)
{
    if (index < 0 || index >= count())
        return std::nullopt;
    const qint64 id = m_ids[size_t(index)];
    if (!m_items.contains(id)) {
        // The page about the row asked for: a view asks for its neighbours next.
        const qsizetype from = std::max<qsizetype>(0, index - Page / 4);
        // For index 200 the page runs from 168 up to but not including 296; for index 10 it runs
        // from 0 to 128. Ids already in the cache are not asked for again.
        const qsizetype to = std::min(count(), from + Page);
        std::vector<qint64> page;
        for (qsizetype k = from; k < to; ++k)
            if (!m_items.contains(m_ids[size_t(k)]))
                page.push_back(m_ids[size_t(k)]);
        fetch(page);
    }
    // Looked up afresh because fetch may have failed or the row may be unreadable; either way the
    // answer is empty.
    const auto found = m_items.constFind(id);
    return found == m_items.constEnd() ? std::nullopt : std::optional<Item>(*found);
}

// Returns positions in m_ids in ascending order, so the newest match comes first. A look that is
// empty once trimmed matches every entry and needs no query.
std::vector<qsizetype> Reader::matching(const QString& text)
{
    std::vector<qsizetype> found;
    const QString look = folded(Rows::Trim(text));
    if (look.isEmpty()) {
        found.resize(m_ids.size());
        for (size_t k = 0; k < m_ids.size(); ++k)
            found[k] = qsizetype(k);
        return found;
    }
    // The query compares with strpos, so % and _ in the look are ordinary characters. Its limit on
    // the version leaves out entries saved since the last refresh, which have no position in m_ids
    // yet.
    PGconn* pg = m_connection.pg();
    if (!pg || m_listId == 0)
        return found;
    // Narrowed on the server by the text alone, then looked at here as a
    // folder's history is: whole words of a seat's name, part of a person.
    const Pg::Result rows =
        Pg::Exec(pg,
                 "SELECT id, version, stamp, entry FROM velmora.history WHERE list_id = $1"
                 " AND strpos(search, $2) > 0 AND version <= $3",
                 {Pg::Int(m_listId), Pg::Text(look), Pg::Int(m_version)});
    if (!rows.ok()) {
        m_damage.failure = rows.message();
        return found;
    }
    // The server returns the rows in no set order, so the hits are collected first and then read
    // off along m_ids.
    QSet<qint64> hits;
    for (int r = 0; r < rows.rows(); ++r)
        if (const std::optional<Stored> stored = storedOf(rows, r);
            stored && ::History::Matches(stored->item.entry, text, m_seatList))
            hits.insert(stored->id);
    for (size_t k = 0; k < m_ids.size(); ++k)
        if (hits.contains(m_ids[k]))
            found.push_back(qsizetype(k));
    return found;
}

namespace {

// The connection first, then the reader over it, so the reader goes first.
class OwnReader : public ::History::Reader {
public:
    OwnReader(const Server::Settings& settings, const ListRef& list, bool seatList)
        : m_connection(open(settings)), m_reader(*m_connection, list, seatList)
    {
    }

    Change refresh() override { return m_reader.refresh(); }
    qsizetype count() const override { return m_reader.count(); }
    std::optional<Item> at(qsizetype index) override { return m_reader.at(index); }
    std::vector<qsizetype> matching(const QString& text) override { return m_reader.matching(text); }
    ::History::Damage damage() const override
    {
        ::History::Damage damage = m_reader.damage();
        // The reason the connection did not open goes before the reader's own message, which would
        // only say that it is closed.
        if (!m_failure.isEmpty())
            damage.failure = m_failure;
        return damage;
    }
    bool seatList() const override { return m_reader.seatList(); }

private:
    // Returns a connection object even when opening failed, because m_reader is built on a
    // reference to it.
    std::unique_ptr<Connection> open(const Server::Settings& settings)
    {
        auto connection = std::make_unique<Connection>();
        StoreFailure failure;
        if (!connection->open(settings, &failure))
            m_failure = failure.cause.isEmpty() ? settings.serverName() : failure.cause;
        return connection;
    }

    // Must stay declared before m_connection: members are initialised in the order of declaration,
    // and open(), which makes m_connection, writes into this string.
    QString m_failure;
    std::unique_ptr<Connection> m_connection;
    Server::History::Reader m_reader;
};

} // namespace

// Hands back a reader even when the server cannot be reached; the caller learns of that from
// damage().
std::unique_ptr<::History::Reader> OpenReader(const Server::Settings& settings, const ListRef& list,
                                              bool seatList)
{
    return std::make_unique<OwnReader>(settings, list, seatList);
}

} // namespace Server::History
