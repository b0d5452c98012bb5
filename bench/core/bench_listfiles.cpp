// Loading and saving list files beside the plainest possible way of moving
// the same bytes, measured in the same run.
#include "common/BenchMain.h"
#include "common/RawFile.h"
#include "core/rows/Rows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QStringList bookingRows(int count)
{
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString seat = QStringLiteral("Fila %1 posto %2").arg(i / 40 + 1).arg(i % 40 + 1);
        rows.append(i % 2 ? Rows::MakeBookingRow(seat, QStringLiteral("Persona %1").arg(i),
                                                 QStringLiteral("333 %1").arg(i))
                          : Rows::MakeBookingRow(seat, QString(), QString()));
    }
    return rows;
}

QString archive(int count)
{
    const QString path = folder().filePath(QStringLiteral("bench_%1.eve").arg(count));
    if (!QFile::exists(path) && !Rows::SaveRows(path, bookingRows(count)))
        qFatal("cannot write the benchmark archive");
    return path;
}

// Bytes read or written per second beside each time: a load reads the
// archive of its row count, a save writes what a save of it writes.
void countBytes(benchmark::State& state, qint64 size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void countBytes(benchmark::State& state)
{
    countBytes(state, QFileInfo(archive(static_cast<int>(state.range(0)))).size());
}

void LoadRows(benchmark::State& state)
{
    const QString path = archive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rows = Rows::LoadRows(path);
        benchmark::DoNotOptimize(rows);
    }
    countBytes(state);
}

// The least a loader can do: the file read whole into one buffer and the
// start of every line found.
void ReadAllAndLineScan(benchmark::State& state)
{
    const QString path = archive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = RawFile::ReadWhole(path);
        if (!bytes)
            state.SkipWithError("cannot read");
        else
            benchmark::DoNotOptimize(RawFile::LineStarts(*bytes));
    }
    countBytes(state);
}

// As a screen saves: the rows it loaded, a hundred of them booked on it.
RowList screenRows(int count)
{
    RowList rows = *Rows::LoadRows(archive(count));
    for (int k = 0; k < 100; ++k) {
        const int at = int((qint64(k) * 7919) % count);
        rows.select(at);
        rows.replaceSelected(Rows::MakeBookingRow(Rows::SplitBookingRow(rows.at(at)).seat,
                                                  QStringLiteral("Prenotato %1").arg(k),
                                                  QStringLiteral("1")));
    }
    return rows;
}

// The bytes a save of those rows writes (the loader trims the rows, so they
// are fewer than the archive's).
QByteArray savedBytes(int count)
{
    const QString path = folder().filePath(QStringLiteral("saved_%1.eve").arg(count));
    if (!Rows::SaveRows(path, screenRows(count)))
        qFatal("cannot save the benchmark rows");
    const std::optional<QByteArray> bytes = RawFile::ReadWhole(path);
    if (!bytes)
        qFatal("cannot read the saved rows");
    return *bytes;
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The save, and in the same iteration the raw write synced alike of the bytes
// it writes (raw_write_ms): a sync's time swings with whatever else the disk
// is doing, so the two are timed in turn and meet the same disk.
void SaveRows(benchmark::State& state)
{
    const RowList rows = screenRows(static_cast<int>(state.range(0)));
    const QByteArray bytes = savedBytes(static_cast<int>(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("save.eve"));
    const QString rawPath = folder().filePath(QStringLiteral("save_raw.eve"));
    const QString temporary = folder().filePath(QStringLiteral("save_raw.tmp"));
    double raw = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!Rows::SaveRows(path, rows))
            state.SkipWithError("save failed");
        state.SetIterationTime(elapsedMs(timer) / 1e3);
        timer.start();
        if (!RawFile::ReplaceFlushed(rawPath, temporary, folder().path(), bytes))
            state.SkipWithError("write failed");
        raw += elapsedMs(timer);
    }
    state.counters["raw_write_ms"] = raw / double(state.iterations());
    countBytes(state, QFileInfo(path).size());
}

// The same bytes written straight to the file, left in the page cache.
void RawWriteUnflushed(benchmark::State& state)
{
    const QByteArray bytes = savedBytes(static_cast<int>(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("raw.eve"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    }
    countBytes(state, bytes.size());
}

// The same bytes made as durable as a save makes them: a temporary file,
// flushed, renamed over the target, the folder flushed.
void RawWriteFlushed(benchmark::State& state)
{
    const QByteArray bytes = savedBytes(static_cast<int>(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("raw_flushed.eve"));
    const QString temporary = folder().filePath(QStringLiteral("raw_flushed.tmp"));
    for (auto _ : state) {
        if (!RawFile::ReplaceFlushed(path, temporary, folder().path(), bytes))
            state.SkipWithError("write failed");
    }
    countBytes(state, bytes.size());
}

} // namespace

BENCHMARK(LoadRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadAllAndLineScan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RawWriteFlushed)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawWriteUnflushed)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
