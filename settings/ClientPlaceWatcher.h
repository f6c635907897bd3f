#pragma once

#include "common/CommonUnit.h"
#include "settings/ClientPlace.h"
#include "settings/SettingValues.h"
#include "settings/SignalNowSetting.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// Watches the settings files the tool wrote, for as long as the tool runs. The client holds its
// place in memory and writes it into the file when it exits: when a watched file comes to hold a
// place other than the one written, PlaceChangedBack tells so, once per write.
class TClientPlaceWatcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TClientPlaceWatcher)

public:
    explicit TClientPlaceWatcher(QObject* parent = nullptr);
    ~TClientPlaceWatcher() override;

    // The edition's file was just written: what it holds now is the place written, watched from
    // here on (a watch of an earlier write is replaced). False, watching nothing for the edition,
    // when the file holds no place.
    bool Watch(TAppType appType);
    bool IsWatching(TAppType appType) const;
    // The values the edition's file was last given, to write them again.
    std::optional<TSettingValuesRec> WrittenValues(TAppType appType) const;

    // How long the file must stay still before it is read: a program writing it in several
    // steps is read once, when it is done.
    static constexpr int settleMilliseconds = 300;

Q_SIGNALS:
    // A watched file changed (in whatever way); what it holds may be read again.
    void FileChanged(TAppType appType);
    // A watched file holds another place than the one written; said once for each write.
    void PlaceChangedBack(TAppType appType, const TClientPlaceRec& written, const TClientPlaceRec& now);

private:
    struct TWatchRec
    {
        TClientPlaceRec Place;
        TSettingValuesRec Values;
        // What the file held when last read.
        std::optional<TSettingValuesRec> Seen;
        bool Reported = false;
        bool Changed = false;
    };

    void PathChanged(const QString& path);
    // A file replaced by renaming another over it (as this tool and many programs save) or
    // removed and written anew is a new file: the watch of its path must be set again.
    void WatchPaths(TAppType appType);
    void CheckChangedFiles();

    QFileSystemWatcher* FFiles = nullptr;
    QTimer* FSettle = nullptr;
    QHash<int, TWatchRec> FWatched;
};
