#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

/// Runs the registered benchmarks inside a Qt application, which file names
/// and the program folder need.
template <class Application = QCoreApplication> int RunBenchmarks(int argc, char** argv)
{
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
