/*
 * Notices when a settings file no longer holds what was last written to it. Watch takes a snapshot
 * of the file, notices from the file system only mark the edition as changed and restart a timer,
 * and the reading is done when that timer runs out. CheckChangedFiles then compares the file with
 * the snapshot and sends the signals. Watch must be called after each write, since the snapshot is
 * what later changes are measured against.
 */
#include "settings/ClientPlaceWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

TClientPlaceWatcher::TClientPlaceWatcher(QObject* parent)
    : QObject(parent)
    , FFiles(new QFileSystemWatcher(this))
    , FSettle(new QTimer(this))
{
    FSettle->setSingleShot(true);
    // Each start() begins the wait anew: notices at 0, 100 and 250 ms lead to one check, at 550
    // ms.
    FSettle->setInterval(settleMilliseconds);
    connect(FFiles, &QFileSystemWatcher::fileChanged, this, &TClientPlaceWatcher::PathChanged);
    // The folder too: a file written anew under the same name is seen there.
    connect(FFiles, &QFileSystemWatcher::directoryChanged, this, &TClientPlaceWatcher::PathChanged);
    connect(FSettle, &QTimer::timeout, this, &TClientPlaceWatcher::CheckChangedFiles);
}

TClientPlaceWatcher::~TClientPlaceWatcher() = default;

bool TClientPlaceWatcher::Watch(TAppType appType)
{
    const TAppType edition = EditionOf(appType);
    // One read: the place watched is the one the values written hold.
    const std::optional<TSettingValuesRec> values = ReadSettingValues(edition);
    const std::optional<TClientPlaceRec> place = values ? ClientPlaceOf(edition, *values) : std::nullopt;
    if (!place) {
        FWatched.remove(edition);
        return false;
    }
    // Seen starts out equal to the values just written, so a late notice of that same write finds
    // no difference. The fresh record also clears Reported, which allows one more report.
    FWatched.insert(edition, TWatchRec{*place, *values, values, false, false});
    WatchPaths(edition);
    return true;
}

bool TClientPlaceWatcher::IsWatching(TAppType appType) const
{
    return FWatched.contains(EditionOf(appType));
}

std::optional<TSettingValuesRec> TClientPlaceWatcher::WrittenValues(TAppType appType) const
{
    const auto at = FWatched.constFind(EditionOf(appType));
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
        // There is no early exit: editions whose files share a folder are each marked by a notice
        // about it.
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
        // The watch is set again before the file is read, so that a write following the read is
        // still noticed.
        WatchPaths(appType);
        // A change in the folder beside the file, or a write of the same values, is no change.
        const std::optional<TSettingValuesRec> values = ReadSettingValues(appType);
        if (values == it->Seen) {
            continue;
        }
        // Kept even when nothing could be read, so a file that stays missing is told about once,
        // not at each notice.
        it->Seen = values;
        TChangeRec change{appType, it->Place, std::nullopt};
        const std::optional<TClientPlaceRec> now = values ? ClientPlaceOf(appType, *values) : std::nullopt;
        // Reported stays set until the next Watch, even if the written place returns in between. A
        // change in Pref or City alone sends FileChanged only.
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
