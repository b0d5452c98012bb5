#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace BenchMainDetail {
inline void RunRegistered(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
} // namespace BenchMainDetail

/// Runs the registered benchmarks inside a Qt application, which file names
/// and the program folder need.
template <class Application = QCoreApplication> int RunBenchmarks(int argc, char** argv)
{
    Application app(argc, argv);
    BenchMainDetail::RunRegistered(argc, argv);
    return 0;
}

/// The same with a Context made once the application stands and kept for
/// the whole run; current points at it meanwhile.
template <class Application, class Context> int RunBenchmarks(int argc, char** argv, Context*& current)
{
    Application app(argc, argv);
    Context context;
    current = &context;
    BenchMainDetail::RunRegistered(argc, argv);
    current = nullptr;
    return 0;
}
