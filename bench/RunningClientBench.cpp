// Cost of looking up the running client, as "設定更新" and the check boxes' tooltips do: the
// current user's processes in /proc, each one's executable and command line read.

#include "settings/RunningClient.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

namespace {
void lookUpRunningClients(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<TRunningClientRec> clients = RunningClients();
        benchmark::DoNotOptimize(clients.constData());
    }
    const qsizetype processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size();
    state.SetLabel(QStringLiteral("%1 entries in /proc").arg(processes).toStdString());
}
BENCHMARK(lookUpRunningClients)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
