// Loading and saving list files beside the plainest possible way of moving
// the same bytes, measured in the same run.
#include "core/Cp1252.h"
#include "core/Rows.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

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

void LoadRows(benchmark::State& state)
{
    const QString path = archive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rows = Rows::LoadRows(path);
        benchmark::DoNotOptimize(rows);
    }
}

void LoadBaseline(benchmark::State& state)
{
    const QString path = archive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        const QString text = QString::fromLatin1(file.readAll());
        benchmark::DoNotOptimize(text);
    }
}

void SaveRows(benchmark::State& state)
{
    const QStringList rows = bookingRows(static_cast<int>(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("save.eve"));
    for (auto _ : state) {
        if (!Rows::SaveRows(path, rows))
            state.SkipWithError("save failed");
    }
}

void SaveBaseline(benchmark::State& state)
{
    const QStringList rows = bookingRows(static_cast<int>(state.range(0)));
    QByteArray bytes;
    for (const QString& row : rows) {
        Cp1252::EncodeAppend(row, bytes);
        bytes.append("\r\n", 2);
    }
    const QString path = folder().filePath(QStringLiteral("raw.eve"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    }
}

// The same raw write made as durable as a save: flushed to the disk.
void SaveBaselineSynced(benchmark::State& state)
{
    const QStringList rows = bookingRows(static_cast<int>(state.range(0)));
    QByteArray bytes;
    for (const QString& row : rows) {
        Cp1252::EncodeAppend(row, bytes);
        bytes.append("\r\n", 2);
    }
    const QString path = folder().filePath(QStringLiteral("raw_synced.eve"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
            ::fdatasync(file.handle()) != 0)
            state.SkipWithError("write failed");
    }
}

} // namespace

BENCHMARK(LoadRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBaselineSynced)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
