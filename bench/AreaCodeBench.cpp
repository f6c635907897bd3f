// Speed of the area code resolver: loading both tables at start-up and single resolutions.

#include "common/ErrorLog.h"
#include "location/AreaCodeClass.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

namespace {
void loadBothTables(benchmark::State& state)
{
    for (auto _ : state) {
        TAreaCode resolver;
        benchmark::DoNotOptimize(&resolver);
    }
}
BENCHMARK(loadBothTables)->Unit(benchmark::kMillisecond);

void resolve(benchmark::State& state, const QString& address)
{
    TAreaCode resolver;
    for (auto _ : state) {
        resolver.setAddress(address);
        benchmark::DoNotOptimize(resolver.AreaCode().constData());
    }
    state.SetLabel(QStringLiteral("%1 -> %2 %3").arg(address, resolver.AreaCode(), resolver.AreaName()).toStdString());
}
BENCHMARK_CAPTURE(resolve, typicalAddress, QStringLiteral("東京都千代田区千代田1-1"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(resolve, lateInTable, QStringLiteral("鹿児島県薩摩川内市下甑町長浜"))->Unit(benchmark::kMicrosecond);
// No key shares the first character, so every key is compared.
BENCHMARK_CAPTURE(resolve, unmatchedAddress, QStringLiteral("横浜市中区"))->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A failed load would go to the log beside the program.
    SetExeDir(QDir::tempPath());
    return RunBenchmarks(argc, argv);
}
