#include "settings/ClientPlaceWatcher.h"

#include "settings/SettingXml.h"

#include "common/PelmorError.h"
#include "common/TextFile.h"
#include "settings/SignalNowSetting.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {
TAppType editionOf(TAppType appType)
{
    return appType == apExpress ? apExpress : apProfessional;
}

bool sameValues(const std::optional<TSettingValuesRec>& a, const std::optional<TSettingValuesRec>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return a->Lon == b->Lon && a->Lat == b->Lat && a->AreaCode == b->AreaCode && a->Amp == b->Amp && a->Pref == b->Pref
           && a->City == b->City;
}
} // namespace

std::optional<TSettingValuesRec> ReadSettingValues(TAppType appType)
{
    const QString path = GetSettingFilePath(appType);
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QString text;
    try {
        // Read as the writer reads it, so that both see the same elements.
        text = ReadSettingText(path).Body.Text;
    } catch (const EPelmorError&) {
        return std::nullopt; // the client's file, perhaps being written; the next change reads it again
    }
    const auto value = [&text](const QString& name) {
        return ElementValue(text, name);
    };
    const std::optional<QString> lon = value(QStringLiteral("lon"));
    const std::optional<QString> lat = value(QStringLiteral("lat"));
    if (!lon || !lat) {
        return std::nullopt;
    }
    return TSettingValuesRec{*lon,
                             *lat,
                             value(QStringLiteral("areaCode")).value_or(QString()),
                             value(QStringLiteral("amp")).value_or(QString()),
                             value(QStringLiteral("pref")).value_or(QString()),
                             value(QStringLiteral("city")).value_or(QString())};
}

void WriteSettingValues(TAppType appType, const TSettingValuesRec& values)
{
    WriteSettingFile(appType, values.Lon, values.Lat, values.AreaCode, values.Amp, values.Pref, values.City);
}

TClientPlaceWatcher::TClientPlaceWatcher(QObject* parent)
    : QObject(parent)
    , FFiles(new QFileSystemWatcher(this))
    , FSettle(new QTimer(this))
{
    FSettle->setSingleShot(true);
    FSettle->setInterval(settleMilliseconds);
    connect(FFiles, &QFileSystemWatcher::fileChanged, this, &TClientPlaceWatcher::PathChanged);
    // The folder too: a file written anew under the same name is seen there.
    connect(FFiles, &QFileSystemWatcher::directoryChanged, this, &TClientPlaceWatcher::PathChanged);
    connect(FSettle, &QTimer::timeout, this, &TClientPlaceWatcher::CheckChangedFiles);
}

TClientPlaceWatcher::~TClientPlaceWatcher() = default;

bool TClientPlaceWatcher::Watch(TAppType appType)
{
    const TAppType edition = editionOf(appType);
    const std::optional<TClientPlaceRec> place = ReadClientPlace(edition);
    const std::optional<TSettingValuesRec> values = ReadSettingValues(edition);
    if (!place || !values) {
        FWatched.remove(edition);
        return false;
    }
    FWatched.insert(edition, TWatchRec{*place, *values, values, false, false});
    WatchPaths(edition);
    return true;
}

bool TClientPlaceWatcher::IsWatching(TAppType appType) const
{
    return FWatched.contains(editionOf(appType));
}

std::optional<TSettingValuesRec> TClientPlaceWatcher::WrittenValues(TAppType appType) const
{
    const auto at = FWatched.constFind(editionOf(appType));
    return at == FWatched.cend() ? std::nullopt : std::optional<TSettingValuesRec>(at->Values);
}

void TClientPlaceWatcher::WatchPaths(TAppType appType)
{
    const QString file = GetSettingFilePath(appType);
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir() && !FFiles->directories().contains(folder)) {
        FFiles->addPath(folder);
    }
    if (QFileInfo(file).isFile() && !FFiles->files().contains(file)) {
        FFiles->addPath(file);
    }
}

void TClientPlaceWatcher::PathChanged(const QString& path)
{
    for (auto it = FWatched.begin(); it != FWatched.end(); ++it) {
        const QString file = GetSettingFilePath(TAppType(it.key()));
        if (path == file || path == QFileInfo(file).absolutePath()) {
            it->Changed = true;
            FSettle->start();
        }
    }
}

void TClientPlaceWatcher::CheckChangedFiles()
{
    struct TChangeRec
    {
        TAppType AppType;
        TClientPlaceRec Written;
        std::optional<TClientPlaceRec> ChangedBack;
    };
    QList<TChangeRec> changes;
    for (auto it = FWatched.begin(); it != FWatched.end(); ++it) {
        if (!it->Changed) {
            continue;
        }
        it->Changed = false;
        const auto appType = TAppType(it.key());
        WatchPaths(appType);
        // A change in the folder beside the file, or a write of the same values, is no change.
        const std::optional<TSettingValuesRec> values = ReadSettingValues(appType);
        if (sameValues(values, it->Seen)) {
            continue;
        }
        it->Seen = values;
        TChangeRec change{appType, it->Place, std::nullopt};
        const std::optional<TClientPlaceRec> now = ReadClientPlace(appType);
        if (now && !it->Reported && !IsSamePlace(it->Place, *now)) {
            it->Reported = true;
            change.ChangedBack = now;
        }
        changes.append(change);
    }
    // Told after the walk: a receiver may ask the user (events run meanwhile) or write again.
    for (const TChangeRec& change : changes) {
        Q_EMIT FileChanged(change.AppType);
        if (change.ChangedBack) {
            Q_EMIT PlaceChangedBack(change.AppType, change.Written, *change.ChangedBack);
        }
    }
}
