// Taking and releasing the lock a save takes beside a data file: our own lock
// file beside the one Qt offers, on the same folder in the same run.
#include "common/BenchMain.h"
#include "core/FileStore.h"
#include "core/SaveLock.h"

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

} // namespace

BENCHMARK(SaveLockCycle)->Unit(benchmark::kMicrosecond);
BENCHMARK(QLockFileCycle)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
