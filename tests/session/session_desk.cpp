// Another desk on the lists of a test: a program of its own, holding one
// list the way a screen does, driven line by line on its standard input.
//
//   session_desk folder <program folder> [host]
//   session_desk server <socket folder> <port> <database> [host]
//
// host: the workstation it says it is (this one when not given).
// Commands, each answered with one line:
//   open seats | open event <name>  -> loaded <rows> | missing | unreadable
//   edit <edits>                    -> ok      (kept as unsaved changes)
//   save                            -> <outcome> <rows>
//   close                           -> ok
//   delete <name>                   -> deleted | not deleted
//   lock | unlock                   -> locked | unlocked | not locked
//     (as a desk in the middle of saving the list holds it)
//   stop                            -> the program ends at once, its
//                                      unsaved changes left behind
// Rows and edits are written as tests/support/SessionRows.h reads them.

#include "core/files/SaveLock.h"
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"
#include "core/store/ListStore.h"
#include "server/Pg.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/SessionRows.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char* outcomeName(ListSession::Outcome outcome)
{
    switch (outcome) {
    case ListSession::Outcome::Saved:
        return "saved";
    case ListSession::Outcome::Merged:
        return "merged";
    case ListSession::Outcome::Contested:
        return "contested";
    case ListSession::Outcome::Gone:
        return "gone";
    case ListSession::Outcome::Busy:
        return "busy";
    case ListSession::Outcome::Failed:
        return "failed";
    }
    return "?";
}

void answer(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Desk {
public:
    explicit Desk(const QStringList& args)
    {
        m_server = args.value(0) == QLatin1String("server");
        int hostArg = 2;
        if (m_server) {
            m_settings.hosts = QStringList{args.value(1)};
            m_settings.ports = QList<int>{args.value(2).toInt()};
            m_settings.database = args.value(3);
            m_settings.user = QStringLiteral("postgres");
            m_store = std::make_unique<ServerStore>(m_settings);
            hostArg = 4;
        } else {
            ::Rows::SetProgramFolderForTesting(args.value(1));
            m_store = std::make_unique<FolderStore>();
        }
        if (args.size() > hostArg)
            Workstation::SetHostNameForTesting(args.value(hostArg));
    }

    void run(const QString& line)
    {
        const QString command = line.section(u' ', 0, 0);
        const QString rest = line.section(u' ', 1);
        if (command == u"open")
            open(rest == u"seats" ? ListRef::SeatList() : ListRef::Event(rest.section(u' ', 1)));
        else if (command == u"edit" && m_list) {
            m_shown = SessionRows::Edited(m_shown, rest);
            m_list->changed(m_shown);
            answer(QStringLiteral("ok"));
        } else if (command == u"save" && m_list) {
            const ListSession::Saved saved = m_list->save(m_shown, {});
            m_shown = saved.rows;
            answer(QString::fromLatin1(outcomeName(saved.outcome)) + u' ' +
                   SessionRows::Notation(saved.rows));
        } else if (command == u"close") {
            if (m_list)
                m_list->close();
            m_list.reset();
            answer(QStringLiteral("ok"));
        } else if (command == u"delete") {
            const bool deleted =
                m_store->deleteEvent(ListRef::Event(rest)).result == ListStore::Deleted::Deleted;
            answer(deleted ? QStringLiteral("deleted") : QStringLiteral("not deleted"));
        } else if (command == u"lock" && m_ref) {
            answer(lock() ? QStringLiteral("locked") : QStringLiteral("not locked"));
        } else if (command == u"unlock") {
            m_lock.reset();
            m_holder.reset();
            answer(QStringLiteral("unlocked"));
        } else if (command == u"stop") {
            ::_exit(0);
        } else {
            answer(QStringLiteral("unknown command"));
        }
    }

private:
    void open(const ListRef& ref)
    {
        m_ref = ref;
        m_list = m_store->open(ref);
        const ListSession::Opened opened = m_list->open();
        m_shown = opened.rows;
        switch (opened.status) {
        case ListSession::Opened::Status::Loaded:
            answer(QStringLiteral("loaded ") + SessionRows::Notation(m_shown));
            break;
        case ListSession::Opened::Status::Missing:
            answer(QStringLiteral("missing"));
            break;
        case ListSession::Opened::Status::Unreadable:
            answer(QStringLiteral("unreadable"));
            break;
        }
    }

    // Holds the list as a save in progress does: the folder's save lock, or
    // the list's row on the server.
    bool lock()
    {
        if (!m_server) {
            m_lock = std::make_unique<SaveLock>(SaveLock::PathFor(m_store->placeOf(*m_ref)),
                                                SaveLock::DefaultStaleMilliseconds);
            return m_lock->tryLock();
        }
        m_holder = std::make_unique<Server::Connection>();
        return m_holder->open(m_settings) && Server::Pg::Exec(m_holder->pg(), "BEGIN").ok() &&
               Server::Pg::Exec(m_holder->pg(), "SELECT id FROM velmora.lists FOR UPDATE").ok();
    }

    bool m_server = false;
    Server::Settings m_settings;
    std::unique_ptr<ListStore> m_store;
    std::optional<ListRef> m_ref;
    std::unique_ptr<ListSession> m_list;
    RowList m_shown;
    std::unique_ptr<SaveLock> m_lock;
    std::unique_ptr<Server::Connection> m_holder;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Desk desk(app.arguments().mid(1));
    QTextStream in(stdin);
    QString line;
    while (in.readLineInto(&line))
        desk.run(line);
    return 0;
}
