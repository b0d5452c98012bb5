// A desk of a server installation reduced to what its screen does with a
// list: opens it, changes it like a person would, takes in what other desks
// commit and saves, through the same store as the windows. Its own seats
// ("Posto n" with n % 3 == ID, and the seats it adds, "D<ID>-n") only it
// touches; the seats "Comune n" every desk books, and the first save wins.
//
//   server_desk SOCKET PORT DATABASE event|seats NAME ID SAVES SEED RESULT
//   server_desk SOCKET PORT DATABASE book NAME COUNT
//                      (books "Posto 1" to "Posto COUNT" one save each, saving
//                       again after a failure until it goes through; prints
//                       "saved n" once seat n is committed; each booking
//                       waits for a line on standard input, and once that is
//                       closed none waits)
//
// After every save that wrote, the rows hold no seat twice; a contest names
// only shared seats and shows the other desk's version. At the end RESULT
// holds the desk's own seats as it last saved them.

#include "core/rows/Rows.h"
#include "core/store/ListSession.h"
#include "server/ServerSettings.h"
#include "server/ServerStore.h"
#include "support/DeskEdits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <cstdio>

namespace {

class Desk : DeskEdits {
public:
    explicit Desk(const QStringList& args)
        : DeskEdits(args[3] == QLatin1String("seats"), args[5],
                    quint32(args[7].toUInt() * 7919 + args[5].toUInt()), args[8]),
          m_name(args[4]), m_saves(args[6].toInt())
    {
        m_settings.hosts = QStringList{args[0]};
        m_settings.ports = QList<int>{args[1].toInt()};
        m_settings.database = args[2];
        m_settings.user = QStringLiteral("postgres");
    }

    int run()
    {
        ServerStore store(m_settings);
        std::unique_ptr<ListSession> list =
            m_seatList ? store.open(ListRef::SeatList())
                       : store.open(ListRef::Event(m_name));
        const ListSession::Opened opened = list->open();
        if (opened.status == ListSession::Opened::Status::Unreadable)
            return fail("unreadable list");
        RowList shown = opened.rows;
        for (int save = 0; save < m_saves || !m_lastWrote; ++save) {
            if (save > m_saves + 50)
                return fail("never saved after a contest");
            // What other desks committed comes in now and then, as on a screen.
            if (m_random.bounded(3) == 0) {
                if (std::optional<ListSession::Update> update = list->takeInChanges(shown)) {
                    if (!checkContests(update->contested, update->rows))
                        return 3;
                    shown = std::move(update->rows);
                }
            }
            const int edits = int(m_random.bounded(1, 4));
            for (int e = 0; e < edits; ++e)
                edit(shown);
            list->changed(shown);
            QThread::usleep(m_random.bounded(3000));
            const RowList loaded = list->loaded();
            ListSession::Saved result;
            for (;;) {
                result = list->save(shown, {});
                if (result.outcome != ListSession::Outcome::Busy)
                    break;
                ++m_busy;
            }
            switch (result.outcome) {
            case ListSession::Outcome::Saved:
            case ListSession::Outcome::Merged:
                ++(result.outcome == ListSession::Outcome::Saved ? m_saved : m_merged);
                if (const QString twice = doubled(result.rows); !twice.isEmpty())
                    return fail(qPrintable(QStringLiteral("seat written twice: ") + twice));
                if (list->hasUnsavedChanges(result.rows))
                    return fail("saved rows are not the loaded ones");
                m_own = own(result.rows);
                m_lastWrote = true;
                shown = result.rows;
                break;
            case ListSession::Outcome::Contested:
                ++m_contested;
                if (result.contested.isEmpty())
                    return fail("a contest that names no seat");
                if (!checkContests(result.contested, result.rows))
                    return 3;
                if (const QString twice = doubled(result.rows); !twice.isEmpty())
                    return fail(qPrintable(QStringLiteral("seat twice after a contest: ") + twice), loaded,
                                shown, result.loaded);
                shown = result.rows;
                m_lastWrote = false;
                break;
            default:
                return fail(qPrintable(QStringLiteral("save failed: ") + (result.failure ? result.failure->cause : QString())));
            }
        }
        list->close();
        return finish();
    }

private:
    // Only shared seats are contested, and the rows show the other desk's version.
    bool checkContests(const QList<RowMerge::Contest>& contests, const RowList& rows)
    {
        for (const RowMerge::Contest& contest : contests) {
            const QString seat = seatOf(contest.mineDeleted ? contest.theirs : contest.mine);
            if (isOwn(seat)) {
                fail(qPrintable(QStringLiteral("a seat of this desk contested: ") + seat));
                return false;
            }
            if (!contest.theirsDeleted) {
                bool shownTheirs = false;
                for (int i = 0; i < rows.count() && !shownTheirs; ++i)
                    shownTheirs = Rows::Trim(rows.at(i)) == Rows::Trim(contest.theirs);
                if (!shownTheirs) {
                    fail(qPrintable(QStringLiteral("the other desk's version not shown: ") + contest.theirs));
                    return false;
                }
            }
        }
        return true;
    }

    Server::Settings m_settings;
    QString m_name;
    int m_saves;
    bool m_lastWrote = false;
};

} // namespace

// One booking a save, while the server may stop and start again.
int bookOneByOne(const QStringList& args)
{
    Server::Settings settings;
    settings.hosts = QStringList{args[0]};
    settings.ports = QList<int>{args[1].toInt()};
    settings.database = args[2];
    settings.user = QStringLiteral("postgres");
    settings.connectTimeoutSeconds = 2;
    ServerStore store(settings);
    std::unique_ptr<ListSession> list =
        store.open(ListRef::Event(args[4]));
    QDeadlineTimer deadline(120000);
    ListSession::Opened opened;
    while ((opened = list->open()).status != ListSession::Opened::Status::Loaded) {
        if (deadline.hasExpired())
            return 3;
        QThread::msleep(50);
    }
    RowList shown = opened.rows;
    const int count = args[5].toInt();
    bool paced = true;
    for (int seat = 1; seat <= count; ++seat) {
        // The test hands out bookings a few at a time, so that the desk is
        // still at work for every stop of the server, however fast it runs.
        char line[8];
        paced = paced && std::fgets(line, sizeof line, stdin) != nullptr;
        for (int i = 0; i < shown.count(); ++i)
            if (Rows::SplitBookingRow(shown.at(i)).seat == QStringLiteral("Posto %1").arg(seat)) {
                shown.select(i);
                shown.replaceSelected(Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(seat),
                                                           QStringLiteral("Persona %1").arg(seat),
                                                           QStringLiteral("555")));
            }
        for (;;) {
            const ListSession::Saved result = list->save(shown, {});
            if (result.outcome == ListSession::Outcome::Saved ||
                result.outcome == ListSession::Outcome::Merged) {
                shown = result.rows;
                break;
            }
            if (result.outcome != ListSession::Outcome::Failed &&
                result.outcome != ListSession::Outcome::Busy) {
                std::printf("unexpected outcome %d\n", int(result.outcome));
                return 3;
            }
            // The desk is told and keeps its rows: the booking is still shown.
            if (!result.failure && result.outcome == ListSession::Outcome::Failed) {
                std::printf("failed without saying why\n");
                return 3;
            }
            if (Rows::SplitBookingRow(shown.at(seat - 1)).person.isEmpty() || deadline.hasExpired()) {
                std::printf("rows lost or never saved\n");
                return 3;
            }
            QThread::msleep(20);
        }
        std::printf("saved %d\n", seat);
        std::fflush(stdout);
    }
    list->close();
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 6 && args[3] == QLatin1String("book"))
        return bookOneByOne(args);
    if (args.size() != 9) {
        std::fprintf(stderr,
                     "usage: server_desk SOCKET PORT DATABASE event|seats NAME ID SAVES SEED RESULT\n");
        return 2;
    }
    return Desk(args).run();
}
