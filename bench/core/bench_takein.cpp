// How soon another desk's save reaches a screen that has the list open, on a
// local folder: from the moment the other desk starts its save until this
// screen holds the saved rows (told by the folder, then taken in), beside
// the floor of the same work done in one go — the same save, then a read of
// what it wrote. The other desk saves from a thread of its own, as another
// program would; the screen waits in its event loop, as a screen does.
//
//   bench_core_takein [--benchmark_repetitions=N]
#include "common/BenchMain.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// An event as the program writes it: every row its full width, a fifth booked.
QString writeEvent(int count)
{
    const QString path = folder().filePath(QStringLiteral("Sala %1.eve").arg(count));
    QStringList rows;
    rows.reserve(count);
    for (int seat = 1; seat <= count; ++seat) {
        const QString name = QStringLiteral("Posto %1").arg(seat);
        rows.append(seat % 5 == 0 ? Rows::MakeBookingRow(name, QStringLiteral("Persona %1").arg(seat),
                                                         QStringLiteral("333 %1").arg(seat))
                                  : Rows::MakeBookingRow(name, QString(), QString()));
    }
    if (!Rows::SaveRows(path, rows))
        qFatal("cannot write the benchmark archive");
    return path;
}

// Another desk's save: it books one more seat of what is on disk now.
void saveElsewhere(const QString& path, int round)
{
    const std::optional<RowList> loaded = Rows::LoadRows(path);
    if (!loaded)
        qFatal("cannot read the benchmark archive");
    RowList shown = *loaded;
    const int row = (round * 7919) % shown.count();
    shown.select(row);
    shown.replaceSelected(Rows::MakeBookingRow(Rows::SplitBookingRow(shown.at(row)).seat,
                                               QStringLiteral("Altra %1").arg(round), QStringLiteral("1")));
    SharedSave::Request request;
    request.path = path;
    request.loaded = *loaded;
    request.shown = shown;
    if (SharedSave::Save(request).outcome != SharedSave::Outcome::Saved)
        qFatal("the other desk's save failed");
}

void BM_SeenOnScreen(benchmark::State& state)
{
    const QString path = writeEvent(int(state.range(0)));
    ListSession list(ListRef::Event(QStringLiteral("Sala")),
                     std::make_unique<FolderBackend>(path, QStringLiteral("Sala"), false));
    RowList shown = list.open().rows;
    int round = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer clock;
        bool seen = false;
        const QMetaObject::Connection told =
            QObject::connect(&list, &ListSession::savedElsewhere, &loop, [&] {
                if (std::optional<ListSession::Update> update = list.takeInChanges(shown)) {
                    shown = std::move(update->rows);
                    seen = true;
                    loop.quit();
                }
            });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        clock.start();
        std::thread other(saveElsewhere, path, ++round);
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        other.join();
        QObject::disconnect(told);
        if (!seen) {
            state.SkipWithError("the save was not seen within 10 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
    list.close();
}

void BM_SaveThenRead(benchmark::State& state)
{
    const QString path = writeEvent(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        saveElsewhere(path, ++round);
        benchmark::DoNotOptimize(Rows::LoadRows(path));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_SeenOnScreen)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveThenRead)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
