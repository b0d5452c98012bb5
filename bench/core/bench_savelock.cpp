// Taking and releasing the lock a save takes beside a data file: our own lock
// file beside the one Qt offers, on the same folder in the same run. And a
// small save under the lock, which also clears what killed saves left in the
// folder, beside the same save with no lock, in a folder of 300 events.
#include "common/BenchMain.h"
#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int StaleMilliseconds = 30000;

QString lockPath()
{
    static QTemporaryDir dir;
    return FileStore::SideFilePath(dir.filePath(QStringLiteral("Congresso.eve")), u".lk");
}

void SaveLockCycle(benchmark::State& state)
{
    const QString path = lockPath();
    for (auto _ : state) {
        SaveLock lock(path, StaleMilliseconds);
        if (!lock.tryLock())
            state.SkipWithError("lock not taken");
        lock.unlock();
    }
}

void QLockFileCycle(benchmark::State& state)
{
    const QString path = lockPath();
    for (auto _ : state) {
        QLockFile lock(path);
        lock.setStaleLockTime(StaleMilliseconds);
        if (!lock.tryLock(0))
            state.SkipWithError("lock not taken");
        lock.unlock();
    }
}

// A folder as a venue's may hold it: many events, and the file saved.
QString crowdedFolderFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        for (int i = 0; i < 300; ++i) {
            QFile event(dir.filePath(QStringLiteral("Evento %1.eve").arg(i)));
            if (!event.open(QIODevice::WriteOnly) || event.write("Posto 1\r\n") != 9)
                qFatal("cannot fill the folder");
        }
        return dir.filePath(QStringLiteral("Congresso.eve"));
    }();
    return path;
}

const QByteArray SmallArchive = QByteArray("Posto 1\r\nPosto 2\r\nPosto 3\r\n");

void LockedSmallSave(benchmark::State& state)
{
    const QString path = crowdedFolderFile();
    for (auto _ : state) {
        SaveLock lock(SaveLock::PathFor(path), StaleMilliseconds);
        if (!lock.tryLock())
            state.SkipWithError("lock not taken");
        const FileStore::LockedWrite locked(path, StaleMilliseconds, [&lock] { return lock.refreshIfDue(); });
        if (!FileStore::Replace(path, SmallArchive))
            state.SkipWithError("not saved");
    }
}

void PlainSmallSave(benchmark::State& state)
{
    const QString path = crowdedFolderFile();
    for (auto _ : state) {
        if (!FileStore::Replace(path, SmallArchive))
            state.SkipWithError("not saved");
    }
}

} // namespace

BENCHMARK(SaveLockCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(QLockFileCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(LockedSmallSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSmallSave)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
