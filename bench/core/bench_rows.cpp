// The list operations a screen runs on a million loaded rows, without the
// screen: one full turn of the search, the summary, a booking written in place.
#include "common/BenchMain.h"
#include "core/rows/Rows.h"
#include "core/seats/SeatSearch.h"
#include "core/seats/SeatSummary.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An event as an archive holds it after a save and a load: every fifth seat
// booked, the others free (their names alone).
const RowList& loadedEvent(int count)
{
    static QTemporaryDir dir;
    static std::map<int, RowList> lists;
    auto found = lists.find(count);
    if (found != lists.end())
        return found->second;
    const QString path = dir.filePath(QStringLiteral("evento_%1.eve").arg(count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark archive");
    QByteArray bytes;
    for (int seat = 1; seat <= count; ++seat) {
        const QString name = QStringLiteral("Posto %1").arg(seat);
        const QString row =
            seat % 5 == 0 ? Rows::Trim(Rows::MakeBookingRow(name, QStringLiteral("Persona %1").arg(seat),
                                                            QStringLiteral("333 %1").arg(seat)))
                          : name;
        bytes += row.toLatin1() + "\r\n";
    }
    file.write(bytes);
    file.close();
    return lists.emplace(count, *Rows::LoadRows(path)).first->second;
}

// A name booked once near the middle: each repeated step goes round the
// whole list back to it.
void SearchTurn(benchmark::State& state)
{
    const int count = int(state.range(0));
    const RowList& rows = loadedEvent(count);
    const int target = count / 2 / 5 * 5;
    const QString typed = QStringLiteral("Persona %1  ").arg(target);
    QString remembered;
    int selected = SeatSearch::Step(rows, -1, typed, remembered);
    for (auto _ : state)
        selected = SeatSearch::Step(rows, selected, typed, remembered);
    if (selected != target - 1)
        state.SkipWithError("the match was not found");
}

// A text found nowhere: the turn reads every byte.
void SearchMiss(benchmark::State& state)
{
    const RowList& rows = loadedEvent(int(state.range(0)));
    for (auto _ : state) {
        QString remembered;
        benchmark::DoNotOptimize(SeatSearch::Step(rows, 0, QStringLiteral("Verdi"), remembered));
    }
}

void Summary(benchmark::State& state)
{
    const RowList& rows = loadedEvent(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SeatSummary::Of(rows));
}

void BookInPlace(benchmark::State& state)
{
    RowList rows = loadedEvent(int(state.range(0)));
    int seat = 11;
    for (auto _ : state) {
        rows.select(seat);
        rows.replaceSelected(Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(seat + 1),
                                                  QStringLiteral("Cliente"), QStringLiteral("02")));
        seat = (seat + 7919) % rows.count();
    }
}

} // namespace

BENCHMARK(SearchTurn)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchMiss)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Summary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BookInPlace)->Arg(1000000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
