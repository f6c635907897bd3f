// Cost of finding the client's Setting.xml files at each show of the form, in a home folder laid
// out like a user's who keeps many Wine prefixes: Bottles (native and Flatpak), Lutris games,
// winetricks, PlayOnLinux, CrossOver, ~/.wine, each prefix with two Windows users. Beside it the
// look-up the form made before it searched: the one default path of each edition and whether it
// exists.

#include "settings/ClientFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

namespace {
QTemporaryDir& home()
{
    static QTemporaryDir folder;
    return folder;
}

void makePrefix(const QString& prefix, const QString& user)
{
    for (const QString& who : {user, QStringLiteral("Public")}) {
        QDir().mkpath(prefix + QStringLiteral("/drive_c/users/") + who + QStringLiteral("/AppData/Roaming/Microsoft"));
    }
    QDir().mkpath(prefix + QStringLiteral("/drive_c/windows/system32"));
}

// prefixesPerManager prefixes in each manager's folder; the client in one Bottles prefix.
void makeHome(int prefixesPerManager)
{
    const QString root = home().path();
    const QStringList parents{QStringLiteral("/.local/share/bottles/bottles"),
                              QStringLiteral("/.var/app/com.usebottles.bottles/data/bottles/bottles"),
                              QStringLiteral("/Games"),
                              QStringLiteral("/.local/share/wineprefixes"),
                              QStringLiteral("/.PlayOnLinux/wineprefix")};
    for (const QString& parent : parents) {
        for (int i = 0; i < prefixesPerManager; ++i) {
            makePrefix(root + parent + QStringLiteral("/p%1").arg(i), QStringLiteral("user"));
        }
    }
    for (int i = 0; i < prefixesPerManager; ++i) {
        makePrefix(root + QStringLiteral("/.cxoffice/b%1").arg(i), QStringLiteral("crossover"));
    }
    makePrefix(root + QStringLiteral("/.wine"), QStringLiteral("user"));
    const QString client = root + QStringLiteral("/.local/share/bottles/bottles/p0/drive_c/users/user/AppData/Roaming");
    for (const QString& edition : {QStringLiteral("SignalNowExpress"), QStringLiteral("SignalNowProfessional")}) {
        QDir().mkpath(client + u'/' + edition);
        QFile file(client + u'/' + edition + QStringLiteral("/Setting.xml"));
        file.open(QIODevice::WriteOnly);
        file.write("<setting>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n</setting>\r\n");
    }
}

void onePathEach(benchmark::State& state)
{
    for (auto _ : state) {
        bool express = QFileInfo::exists(GetSettingFilePath(apExpress));
        bool professional = QFileInfo::exists(GetSettingFilePath(apProfessional));
        benchmark::DoNotOptimize(express);
        benchmark::DoNotOptimize(professional);
    }
}
BENCHMARK(onePathEach)->Unit(benchmark::kMicrosecond);

void findAndResolve(benchmark::State& state)
{
    QTemporaryDir data;
    TClientFileChoices choices(data.path());
    for (auto _ : state) {
        const TClientFileSearchRec search = FindClientFiles(home().path());
        const TClientFileRec express = ResolveClientFile(apExpress, search, choices);
        const TClientFileRec professional = ResolveClientFile(apProfessional, search, choices);
        benchmark::DoNotOptimize(express.Path.constData());
        benchmark::DoNotOptimize(professional.Path.constData());
    }
}
BENCHMARK(findAndResolve)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qunsetenv("APPDATA");
    qunsetenv("WINEPREFIX");
    qputenv("HOME", home().path().toUtf8());
    constexpr int prefixesPerManager = 5;
    makeHome(prefixesPerManager);
    benchmark::AddCustomContext("home",
                                QStringLiteral("%1 prefixes in six managers' folders and ~/.wine, two users each")
                                    .arg(prefixesPerManager * 6 + 1)
                                    .toStdString());
    return RunBenchmarks(argc, argv);
}
