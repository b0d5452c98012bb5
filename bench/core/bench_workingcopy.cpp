// What keeping a screen's unsaved changes costs, and taking in another
// desk's save, on an event of many seats (no screen):
// - a booking with its working copy kept, beside the very bytes that booking
//   added to the copy written the same way (one write at the end of a file
//   held open, its sync left to the file layer's thread), with none and with
//   1,000 bookings already pending;
// - a look that finds nothing changed;
// - taking in another desk's save of 100 bookings, while two bookings of
//   this desk's are unsaved, beside loading the event.
#include "common/BenchMain.h"
#include "core/files/FileStore.h"
#include "core/rows/Rows.h"
#include "core/sharing/WorkingCopy.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// An event archive as a desk leaves it: every fifth seat booked.
QString writeEvent(const QString& name, int count, const QString& otherPerson = {})
{
    const QString path = folder().filePath(name + QStringLiteral(".eve"));
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 40);
    for (int seat = 1; seat <= count; ++seat) {
        const QString seatName = QStringLiteral("Posto %1").arg(seat);
        QString row = seat % 5 == 0 ? Rows::Trim(Rows::MakeBookingRow(seatName, QStringLiteral("Persona %1").arg(seat),
                                                                     QStringLiteral("333 %1").arg(seat)))
                                    : seatName;
        // Another desk's save: 100 seats booked, spread over the list.
        if (!otherPerson.isEmpty() && seat % (count / 100) == 1)
            row = Rows::Trim(Rows::MakeBookingRow(seatName, otherPerson, QStringLiteral("1")));
        bytes += row.toLatin1() + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the benchmark archive");
    return path;
}

void book(RowList& shown, int row, const QString& person)
{
    shown.select(row);
    shown.replaceSelected(Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat, person, {}));
}

void BookingWithWorkingCopy(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int pending = int(state.range(1));
    const QString path = writeEvent(QStringLiteral("Copia_%1_%2").arg(count).arg(pending), count);
    ListSession list(ListRef::Event(QStringLiteral("Bench")),
                     std::make_unique<FolderBackend>(path, QStringLiteral("Bench"), false));
    RowList shown = list.open().rows;
    // A booking made and taken back: the seats are indexed, as a screen has
    // them once its first booking is made (BM_FirstBooking times that).
    const QString asLoaded = shown.at(1);
    book(shown, 1, QStringLiteral("Provvisoria"));
    list.changed(shown);
    shown.select(1);
    shown.replaceSelected(asLoaded);
    list.changed(shown);
    for (int k = 0; k < pending; ++k)
        book(shown, (k * 997 + 3) % count, QStringLiteral("In sospeso %1").arg(k));
    list.changed(shown);
    const QByteArray plain = QFile::encodeName(folder().filePath(QStringLiteral("plain.w")));
    const int plainFile = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (plainFile < 0)
        qFatal("cannot open the plain file");
    qint64 plainEnd = 0;
    qint64 copySize = QFileInfo(WorkingCopy::OwnPath(path)).size();
    double withCopy = 0;
    double sameBytes = 0;
    int k = 0;
    for (auto _ : state) {
        // Each side starts with the disk done with the other's last sync.
        state.PauseTiming();
        FileStore::WaitForLaterSyncs();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        book(shown, (k * 7919 + 11) % count, QStringLiteral("Nuova %1").arg(k));
        list.changed(shown);
        withCopy += double(timer.nsecsElapsed());
        // What the booking added to the copy (the copy itself, when it was
        // just made anew), written once at the end of a file held open.
        const std::optional<QByteArray> bytes = FileStore::ReadAll(WorkingCopy::OwnPath(path), 1 << 30);
        if (!bytes)
            state.SkipWithError("no working copy");
        const QByteArray added = bytes->size() > copySize ? bytes->right(bytes->size() - copySize) : *bytes;
        copySize = bytes->size();
        state.PauseTiming();
        FileStore::WaitForLaterSyncs();
        state.ResumeTiming();
        timer.restart();
        if (::pwrite(plainFile, added.constData(), size_t(added.size()), plainEnd) != added.size())
            state.SkipWithError("cannot write");
        plainEnd += added.size();
        FileStore::SyncLater(QFile::decodeName(plain));
        sameBytes += double(timer.nsecsElapsed());
        ++k;
    }
    FileStore::WaitForLaterSyncs();
    ::close(plainFile);
    const double n = double(state.iterations());
    state.counters["booking_ms"] = withCopy / n / 1e6;
    state.counters["same_bytes_ms"] = sameBytes / n / 1e6;
    state.counters["ratio"] = withCopy / sameBytes;
    list.close();
}

void LookNothingChanged(benchmark::State& state)
{
    const QString path = writeEvent(QStringLiteral("Guarda"), int(state.range(0)));
    ListSession list(ListRef::Event(QStringLiteral("Bench")),
                     std::make_unique<FolderBackend>(path, QStringLiteral("Bench"), false));
    RowList shown = list.open().rows;
    book(shown, 3, QStringLiteral("Qui"));
    for (auto _ : state)
        if (list.takeInChanges(shown))
            state.SkipWithError("a change where there was none");
    list.close();
}

void TakeInAnotherDesksSave(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = writeEvent(QStringLiteral("Altra"), count);
    const QString theirs = writeEvent(QStringLiteral("Altra_salvato"), count, QStringLiteral("Altra postazione"));
    double takeIn = 0;
    double load = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(writeEvent(QStringLiteral("Altra"), count), path);
        ListSession list(ListRef::Event(QStringLiteral("Bench")),
                     std::make_unique<FolderBackend>(path, QStringLiteral("Bench"), false));
        RowList shown = list.open().rows;
        book(shown, 10, QStringLiteral("Qui 1"));
        book(shown, count / 2, QStringLiteral("Qui 2"));
        list.changed(shown); // as the screen keeps its changes after each
        // The other desk's save lands: a new file in place of the old.
        const QString landing = path + QStringLiteral(".new");
        QFile::remove(landing);
        QFile::copy(theirs, landing);
        ::rename(QFile::encodeName(landing).constData(), QFile::encodeName(path).constData());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<ListSession::Update> update = list.takeInChanges(shown);
        takeIn += double(timer.nsecsElapsed());
        if (!update || update->rows.count() != count)
            state.SkipWithError("the save was not taken in");
        timer.restart();
        const std::optional<RowList> loaded = Rows::LoadRows(path);
        load += double(timer.nsecsElapsed());
        if (!loaded)
            state.SkipWithError("cannot load");
        state.PauseTiming();
        list.close();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["take_in_ms"] = takeIn / n / 1e6;
    state.counters["load_ms"] = load / n / 1e6;
    state.counters["ratio"] = takeIn / load;
}

} // namespace

BENCHMARK(BookingWithWorkingCopy)->Args({100000, 0})->Args({100000, 1000})->Args({1000000, 1000})
    ->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(LookNothingChanged)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(TakeInAnotherDesksSave)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
