// A workstation reduced to what a save does: loads a list file, waits until
// the other workstation has loaded it too, changes it like a person would
// and saves it through the same code as the screens. Prints the outcome.
//
//   share_driver book ARCHIVE ROW PERSON BARRIER ID
//   share_driver add LIST SEAT BARRIER ID
//   share_driver alternate ARCHIVE ROWS      (saves two versions in turn until killed)
//   share_driver present FILE                (has FILE open until its input closes)
//   share_driver unprivileged ARCHIVE ROW PERSON
//   share_driver desk LIST event|seats ID SAVES SEED RESULT
//                                            (a desk working on its own seats and
//                                             on shared ones, saving SAVES times)
//   share_driver once ARCHIVE ROW PERSON WAIT (one save, waiting WAIT ms for the lock)
//   share_driver clock                       (prints its wall clock, seconds since 1970)
//   share_driver bookings ARCHIVE SEED       (books free seats one by one, never saving,
//                                             until killed; "next N" and "done N" for each)
//   share_driver hold ARCHIVE ROW PERSON     (books ROW without saving, until its input closes)

#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/store/EventArchives.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"
#include "core/store/SharedPlan.h"
#include "support/DeskEdits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <QMap>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace {

const char* name(SharedSave::Outcome outcome)
{
    switch (outcome) {
    case SharedSave::Outcome::Saved:
        return "saved";
    case SharedSave::Outcome::Merged:
        return "merged";
    case SharedSave::Outcome::Contested:
        return "contested";
    case SharedSave::Outcome::Gone:
        return "gone";
    case SharedSave::Outcome::Busy:
        return "busy";
    case SharedSave::Outcome::Failed:
        return "failed";
    }
    return "?";
}

// Both workstations have loaded before either saves.
bool meet(const QString& barrier, const QString& id)
{
    QFile ready(barrier + QStringLiteral("/ready-") + id);
    if (!ready.open(QIODevice::WriteOnly))
        return false;
    ready.close();
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (QDir(barrier).entryList({QStringLiteral("ready-*")}, QDir::Files).size() >= 2)
            return true;
        QThread::usleep(500);
    }
    return false;
}

int save(SharedSave::Request request)
{
    SharedSave::Result result;
    do
        result = SharedSave::Save(request);
    while (result.outcome == SharedSave::Outcome::Busy); // the person presses Riprovare
    std::printf("%s\n", name(result.outcome));
    return result.outcome == SharedSave::Outcome::Failed ? 1 : 0;
}

QStringList versionOf(int rows, bool booked)
{
    QStringList list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i)
        list.append(booked ? Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(i + 1),
                                                  QStringLiteral("Rossi"), QStringLiteral("%1").arg(i))
                           : QStringLiteral("Posto %1").arg(i + 1));
    return list;
}

// A registration desk at work. It owns some seats (the event's seats
// "Posto n" with n % 3 == ID, and the seats it adds, named "D<ID>-<n>"): it
// books, cancels, adds, renames and deletes them, and no other desk touches
// them. It also books seats every desk books ("Comune n"), where the first
// save wins. After every save that wrote, what it wrote holds no seat twice;
// at the end RESULT holds its own seats as it last saved them, for the test
// to find in the file.
class Desk : DeskEdits {
public:
    Desk(const QStringList& args)
        : DeskEdits(args[2] == QLatin1String("seats"), args[3],
                    quint32(args[5].toUInt() * 7919 + args[3].toUInt()), args[6]),
          m_path(args[1]), m_saves(args[4].toInt())
    {
    }

    int run()
    {
        std::optional<RowList> loaded;
        RowList shown;
        bool reload = true;
        for (int save = 0; save < m_saves || !m_lastWrote; ++save) {
            if (save > m_saves + 50)
                return fail("never saved after a contest");
            if (reload) {
                loaded = Rows::LoadRows(m_path);
                if (!loaded)
                    return fail("unreadable list");
                shown = *loaded;
            }
            const int edits = int(m_random.bounded(1, 4));
            for (int e = 0; e < edits; ++e)
                edit(shown);
            // The operator at work between opening and saving: the other
            // desks' saves fall in between.
            QThread::usleep(m_random.bounded(3000));
            SharedSave::Request request{
                m_path, *loaded, true,
                shown,  false,   m_seatList ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField};
            SharedSave::Result result;
            for (;;) {
                result = SharedSave::Save(request);
                if (result.outcome != SharedSave::Outcome::Busy)
                    break;
                ++m_busy;
            }
            switch (result.outcome) {
            case SharedSave::Outcome::Saved:
            case SharedSave::Outcome::Merged:
                ++(result.outcome == SharedSave::Outcome::Saved ? m_saved : m_merged);
                if (const QString twice = doubled(result.rows); !twice.isEmpty())
                    return fail(qPrintable(QStringLiteral("seat written twice: ") + twice));
                m_own = own(result.rows);
                m_lastWrote = true;
                reload = true;
                break;
            case SharedSave::Outcome::Contested:
                ++m_contested;
                for (const RowMerge::Contest& contest : result.contested)
                    if (isOwn(seatOf(contest.mineDeleted ? contest.theirs : contest.mine)))
                        return fail("a seat of this desk contested");
                if (const QString twice = doubled(result.rows); !twice.isEmpty())
                    return fail(qPrintable(QStringLiteral("seat twice after a contest: ") + twice), *loaded,
                                shown, result.loaded);
                // As the screen does: the other desk's version shown, saved again later.
                loaded = result.loaded;
                shown = result.rows;
                m_lastWrote = false;
                reload = false;
                break;
            default:
                return fail("save failed");
            }
        }
        return finish();
    }

private:
    QString m_path;
    int m_saves;
    bool m_lastWrote = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 6 && args[0] == QLatin1String("book")) {
        std::optional<RowList> loaded = Rows::LoadRows(args[1]);
        if (!loaded || !meet(args[4], args[5]))
            return 2;
        RowList shown = *loaded;
        const int row = args[2].toInt();
        shown.select(row);
        shown.replaceSelected(
            Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat, args[3], QStringLiteral("555")));
        return save({args[1], *loaded, true, shown, false});
    }
    if (args.size() == 5 && args[0] == QLatin1String("once")) {
        // No Riprovare: the outcome of one save, as the first message shows it.
        std::optional<RowList> loaded = Rows::LoadRows(args[1]);
        if (!loaded)
            return 2;
        RowList shown = *loaded;
        const int row = args[2].toInt();
        shown.select(row);
        shown.replaceSelected(
            Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat, args[3], QStringLiteral("555")));
        SharedSave::Request request{args[1], *loaded, true, shown, false};
        request.waitMilliseconds = args[4].toInt();
        std::printf("%s\n", name(SharedSave::Save(request).outcome));
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("bookings")) {
        // A desk that books and never saves: each booking is kept beside the
        // archive before the next, as the screen keeps it.
        const QString event = EventArchives::EventName(QFileInfo(args[1]).fileName());
        ListSession list(ListRef::Event(event), std::make_unique<FolderBackend>(args[1], event, false));
        const ListSession::Opened opened = list.open();
        if (opened.status != ListSession::Opened::Status::Loaded)
            return 2;
        RowList shown = opened.rows;
        QRandomGenerator random(args[2].toUInt());
        for (int n = 0;; ++n) {
            QList<int> free;
            for (int i = 0; i < shown.count(); ++i)
                if (!Rows::IsBooked(shown.at(i)) &&
                    Rows::SplitBookingRow(shown.at(i)).seat.startsWith(QLatin1Char('P')))
                    free.append(i);
            if (free.isEmpty())
                break;
            const int row = free[int(random.bounded(int(free.size())))];
            std::printf("next %d\n", row);
            std::fflush(stdout);
            shown.select(row);
            shown.replaceSelected(Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat,
                                                       QStringLiteral("Persona %1").arg(row),
                                                       QStringLiteral("1")));
            list.changed(shown);
            std::printf("done %d\n", row);
            std::fflush(stdout);
            QThread::usleep(random.bounded(2000));
        }
        std::printf("all booked\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    if (args.size() == 4 && args[0] == QLatin1String("hold")) {
        const QString event = EventArchives::EventName(QFileInfo(args[1]).fileName());
        ListSession list(ListRef::Event(event), std::make_unique<FolderBackend>(args[1], event, false));
        const ListSession::Opened opened = list.open();
        if (opened.status != ListSession::Opened::Status::Loaded)
            return 2;
        RowList shown = opened.rows;
        const int row = args[2].toInt();
        shown.select(row);
        shown.replaceSelected(
            Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat, args[3], QStringLiteral("555")));
        list.changed(shown);
        std::printf("held\n");
        std::fflush(stdout);
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) {
        }
        list.close();
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("clock")) {
        std::printf("%lld\n", static_cast<long long>(std::time(nullptr)));
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("present")) {
        // Has the file open on a screen until its input is closed or it is killed.
        Presence::Mark mark;
        if (!mark.enter(args[1]))
            return 2;
        std::printf("present\n");
        std::fflush(stdout);
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) {
        }
        return 0;
    }
    if (args.size() == 4 && args[0] == QLatin1String("unprivileged")) {
        // Root may write anywhere: become a workstation's ordinary user first.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                return 2;
        }
        std::optional<RowList> loaded = Rows::LoadRows(args[1]);
        if (!loaded)
            return 2;
        RowList shown = *loaded;
        const int row = args[2].toInt();
        shown.select(row);
        shown.replaceSelected(
            Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat, args[3], QString()));
        save({args[1], *loaded, true, shown, false});
        return 0;
    }
    if (args.size() == 5 && args[0] == QLatin1String("add")) {
        std::optional<RowList> loaded = Rows::LoadRows(args[1]);
        if (!loaded || !meet(args[3], args[4]))
            return 2;
        RowList shown = *loaded;
        shown.append(Rows::MakeSeatRow(args[2]));
        return save({args[1], *loaded, true, shown, false, RowMerge::Identity::WholeRow});
    }
    if (args.size() == 3 && args[0] == QLatin1String("plan")) {
        // Another desk saves the plan of a list: the bytes of a plan file.
        FolderPlan plan(args[1]);
        if (plan.load().status == SharedPlan::Status::Unreadable)
            return 2;
        QFile bytes(args[2]);
        if (!bytes.open(QIODevice::ReadOnly))
            return 2;
        std::printf("%s\n", plan.save(bytes.readAll()).outcome == SharedPlan::Outcome::Saved ? "saved" : "not saved");
        return 0;
    }
    if (args.size() == 7 && args[0] == QLatin1String("desk"))
        return Desk(args).run();
    if (args.size() == 3 && args[0] == QLatin1String("alternate")) {
        const int rows = args[2].toInt();
        const QStringList free = versionOf(rows, false);
        const QStringList booked = versionOf(rows, true);
        std::printf("started\n");
        std::fflush(stdout);
        for (;;) {
            std::optional<RowList> loaded = Rows::LoadRows(args[1]);
            if (!loaded)
                return 2;
            const bool wasFree = SharedSave::SameRows(*loaded, free);
            const SharedSave::Result result =
                SharedSave::Save({args[1], *loaded, true, wasFree ? booked : free, false});
            if (result.outcome != SharedSave::Outcome::Saved)
                return 3;
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "usage: share_driver book|add|alternate|present|unprivileged|once|clock|plan ...\n");
    return 64;
}
