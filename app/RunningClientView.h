#pragma once

#include "settings/ClientPlace.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class TAreaCode;
class TClientPlaceWatcher;
class TUpdateNote;

namespace Ui {
class PelmorForm;
}

// The client while it runs: it holds its settings in memory and writes its Setting.xml when it
// exits, so a place written meanwhile is overwritten with the old one. Before "設定更新" an
// edition that runs is asked about, and the edition check boxes' tooltips say which run;
// afterwards the written files are watched, and a file that comes to hold another place is told
// about once, with the offer to write the place again.
class TRunningClientView
{
    Q_DISABLE_COPY_MOVE(TRunningClientView)

public:
    // fileToolTip: what a check box's tooltip says of its edition's file; placesChanged: runs
    // when a client's file came to hold another place (written here or by the client).
    TRunningClientView(QWidget& form,
                       Ui::PelmorForm& ui,
                       const TAreaCode& areas,
                       TUpdateNote& note,
                       std::function<QString(TAppType)> fileToolTip,
                       std::function<void()> placesChanged);
    ~TRunningClientView();

    // Before "設定更新" writes: for each of the editions that runs, asks whether to write anyway
    // ("キャンセル", the default, ends the update). True when the editions may be written.
    bool ConfirmEditions(const QList<TAppType>& editions);
    // After "設定更新" wrote: watches the files written, and the note adds which of them must be
    // restarted (those written while they ran).
    void WatchWritten(const QList<TAppType>& written);
    // The check boxes' tooltips say which editions run, under the file each one uses.
    void ShowRunning(const QList<TAppType>& running);
    // The form is going: what the files do from now on is no longer told.
    void Stop();

private:
    // A written file came to hold another place: asks once whether to write the place again.
    void PlaceChangedBack(TAppType appType, const TClientPlaceRec& written, const TClientPlaceRec& now);
    void WritePlaceAgain(TAppType appType);

    Ui::PelmorForm& FUi;
    const TAreaCode& FAreas;
    TUpdateNote& FNote;
    const std::function<QString(TAppType)> FFileToolTip;
    const std::function<void()> FPlacesChanged;
    TClientPlaceWatcher* FClientPlaceWatcher = nullptr;
    // The editions the user chose to write while they ran, until the write is done.
    QList<TAppType> FWrittenWhileRunning;
    bool FStopped = false;
};
