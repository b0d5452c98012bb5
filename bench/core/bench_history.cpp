// What the history adds to a save: the entries of a 1,000-row event's save
// with one booking changed, worked out, appended and sealed, against the
// save itself (Rows::SaveRows, synced and renamed as a save is).
//   bench_core_history
#include "common/BenchMain.h"

#include "core/files/FileStore.h"
#include "core/history/FolderHistory.h"
#include "core/history/SaveEntries.h"
#include "core/rows/Rows.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

struct Event {
    QTemporaryDir dir;
    QString path;
    RowList loaded;
    // The screen's rows: the loaded ones with one seat booked, two ways.
    RowList shown[2];

    Event()
    {
        path = dir.filePath(QStringLiteral("Evento.eve"));
        QStringList rows;
        for (int seat = 1; seat <= 1000; ++seat) {
            const QString name = QStringLiteral("Posto %1").arg(seat);
            rows << (seat % 5 == 0
                         ? Rows::Trim(Rows::MakeBookingRow(name, QStringLiteral("Persona %1").arg(seat),
                                                           QStringLiteral("333 %1").arg(seat)))
                         : name);
        }
        if (!Rows::SaveRows(path, rows))
            qFatal("cannot write the event");
        loaded = *Rows::LoadRows(path);
        for (int k = 0; k < 2; ++k) {
            shown[k] = loaded;
            shown[k].select(501);
            shown[k].replaceSelected(Rows::MakeBookingRow(QStringLiteral("Posto 502"),
                                                          QStringLiteral("Cliente %1").arg(k), QString()));
        }
    }
};

Event* event = nullptr;

// The save alone, as the list session writes it.
void BM_SaveOneBooking(benchmark::State& state)
{
    int k = 0;
    for (auto _ : state) {
        if (!Rows::SaveRows(event->path, event->shown[k ^= 1]))
            state.SkipWithError("save failed");
    }
}

// The history's part of that save: the entries worked out from the screen's
// rows, appended to this desk's file and the save marked pending, then landed.
void BM_HistoryOfOneBooking(benchmark::State& state)
{
    int k = 0;
    const History::Desk desk{QStringLiteral("CASSA-1"), QStringLiteral("mario")};
    // Kept by the list's session from its opening.
    History::FolderLog log(event->path, desk);
    log.opened(event->loaded);
    for (auto _ : state) {
        const RowList& shown = event->shown[k ^= 1];
        const std::vector<History::Entry> entries = History::Derive(
            event->loaded, shown, RowMerge::Identity::SeatField, History::Operation::None, &event->loaded);
        const History::FolderLog::Pending pending = log.begin(event->loaded, shown, entries);
        if (!pending.recorded || !log.landed(pending))
            state.SkipWithError("history not written");
        // An operator takes seconds between saves: the history's own later
        // syncs are done by then, and not timed here.
        state.PauseTiming();
        FileStore::WaitForLaterSyncs();
        state.ResumeTiming();
    }
}

// Both in one round, as a save with its history runs, and the history's share.
void BM_SaveWithHistory(benchmark::State& state)
{
    int k = 0;
    const History::Desk desk{QStringLiteral("CASSA-1"), QStringLiteral("mario")};
    qint64 saveNs = 0;
    qint64 historyNs = 0;
    QElapsedTimer timer;
    History::FolderLog log(event->path, desk);
    log.opened(event->loaded);
    for (auto _ : state) {
        const RowList& shown = event->shown[k ^= 1];
        timer.start();
        const History::FolderLog::Pending pending =
            log.begin(event->loaded, shown,
                      History::Derive(event->loaded, shown, RowMerge::Identity::SeatField,
                                      History::Operation::None, &event->loaded));
        historyNs += timer.nsecsElapsed();
        timer.start();
        if (!Rows::SaveRows(event->path, shown))
            state.SkipWithError("save failed");
        saveNs += timer.nsecsElapsed();
        timer.start();
        log.landed(pending);
        historyNs += timer.nsecsElapsed();
        state.PauseTiming();
        FileStore::WaitForLaterSyncs();
        state.ResumeTiming();
    }
    state.counters["save_us"] = benchmark::Counter(double(saveNs) / 1000, benchmark::Counter::kAvgIterations);
    state.counters["history_us"] =
        benchmark::Counter(double(historyNs) / 1000, benchmark::Counter::kAvgIterations);
    state.counters["history_share_pct"] = saveNs > 0 ? 100.0 * double(historyNs) / double(saveNs) : 0;
}

BENCHMARK(BM_SaveOneBooking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryOfOneBooking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWithHistory)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication, Event>(argc, argv, event);
}
