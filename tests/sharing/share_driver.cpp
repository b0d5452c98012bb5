// A workstation reduced to what a save does: loads a list file, waits until
// the other workstation has loaded it too, changes it like a person would
// and saves it through the same code as the screens. Prints the outcome.
//
//   share_driver book ARCHIVE ROW PERSON BARRIER ID
//   share_driver add LIST SEAT BARRIER ID
//   share_driver alternate ARCHIVE ROWS      (saves two versions in turn until killed)
//   share_driver present FILE                (has FILE open until its input closes)
//   share_driver unprivileged ARCHIVE ROW PERSON
//   share_driver once ARCHIVE ROW PERSON WAIT (one save, waiting WAIT ms for the lock)
//   share_driver clock                       (prints its wall clock, seconds since 1970)

#include "core/Presence.h"
#include "core/Rows.h"
#include "core/SharedSave.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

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
        return save({args[1], *loaded, true, shown, false});
    }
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
    std::fprintf(stderr, "usage: share_driver book|add|alternate|present|unprivileged|once|clock ...\n");
    return 64;
}
