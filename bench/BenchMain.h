#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks the program registered, with the library's command line; what a
// benchmark program's main returns.
inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
