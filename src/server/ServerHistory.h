#pragma once

#include "core/history/HistoryEntry.h"
#include "core/history/HistoryReader.h"
#include "server/ServerLists.h"

#include <QHash>
#include <QString>

#include <libpq-fe.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Server {

class Connection;
struct Settings;

/// A list's history on the server: the table velmora.history (the fourth
/// step of the tables), one row per entry, written in the same transaction
/// as the save it belongs to, so a change is in the history if and only if
/// its save committed. A row holds its save's stamp and its entry in the
/// bytes a folder's history keeps (History::Records), the columns a look
/// by seat or person and a person reading the table need, and the time of
/// the server's clock. Desks may add rows and read them, never change or
/// remove them; a deleted list takes its history with it.
namespace History {

/// The schema step that makes the table, and takes from every role but the
/// tables' owner the rights to change or remove its rows that the default
/// privileges of the schema gave.
std::vector<const char*> SchemaStatements();

/// Appends the entries of a save inside the caller's transaction, after the
/// list's rows are written and before the commit. seatList: the list is the
/// seat list (its rows are names). version orders the saves of one list:
/// the list's version the save commits. False with the server's reason:
/// the caller rolls the save back.
bool Append(PGconn* pg, qint64 listId, bool seatList, qint64 version, const ::History::SaveStamp& stamp,
            const std::vector<::History::Entry>& entries, QString* reason);

/// One entry as the table holds it.
struct Stored {
    qint64 id = 0;
    qint64 version = 0;
    ::History::Item item;
};
/// Every entry of a list, oldest save first and each save's entries in
/// list order, handed to visit a page at a time until it says false.
bool ForEach(PGconn* pg, qint64 listId, const std::function<bool(const Stored&)>& visit, QString* reason);

/// Reads a list's history from the server for a window: the entries'
/// keys only, newest first, each entry read when asked for, a page at a
/// time. A look by seat or person is narrowed on the server first.
class Reader : public ::History::Reader {
public:
    Reader(Connection& connection, ListRef list, bool seatList);

    Change refresh() override;
    qsizetype count() const override { return qsizetype(m_ids.size()); }
    std::optional<::History::Item> at(qsizetype index) override;
    std::vector<qsizetype> matching(const QString& text) override;
    ::History::Damage damage() const override { return m_damage; }
    bool seatList() const override { return m_seatList; }

private:
    bool fetch(const std::vector<qint64>& ids);

    Connection& m_connection;
    ListRef m_list;
    bool m_seatList;
    qint64 m_listId = 0;
    qint64 m_version = std::numeric_limits<qint64>::min();
    std::vector<qint64> m_ids; // newest first
    QHash<qint64, ::History::Item> m_items;
    ::History::Damage m_damage;
};

/// A reader of a list's history over a connection of its own to the server
/// of settings, for a window that reads it while it is open.
std::unique_ptr<::History::Reader> OpenReader(const Server::Settings& settings, const ListRef& list,
                                              bool seatList);

} // namespace History
} // namespace Server
