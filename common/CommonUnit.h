#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

// The client's editions. Wherever an edition becomes a folder, every value but apExpress means
// the Professional edition.
enum TAppType
{
    apExpress,
    apProfessional,
    apKunren
};

// The edition a value stands for: apExpress, or apProfessional for every other value.
TAppType EditionOf(TAppType appType);

// The user's roaming application-data folder, without a trailing separator. On Windows the
// shell's roaming folder; elsewhere the client runs under Wine: APPDATA when set, else the Wine
// prefix's roaming folder ($WINEPREFIX or ~/.wine) when it exists, else the XDG config folder.
QString GetAppDataFolder();

// The edition's name as the user knows it, which is also its folder's name: "SignalNowExpress",
// or "SignalNowProfessional" for every other value.
QString EditionName(TAppType appType);

// The edition's Setting.xml: the file in use when one was set (found or chosen by the user, see
// settings/ClientFiles.h), else <app data>/SignalNowExpress/Setting.xml or
// <app data>/SignalNowProfessional/Setting.xml. Everything that reads or writes the client's
// file asks here, so all of it works on the same file.
QString GetSettingFilePath(TAppType appType);

// The edition's file from now on; an empty path goes back to the folder above.
void SetSettingFileInUse(TAppType appType, const QString& path);
// The file set for the edition; empty when none is.
QString SettingFileInUse(TAppType appType);

// What a waiting period is measured on: Qt's timers (TTimeOut's own), or a clock a test moves.
class TPeriodClock : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPeriodClock)

public:
    explicit TPeriodClock(QObject* owner = nullptr)
        : QObject(owner)
    {
    }
    ~TPeriodClock() override = default;

    // Starts the one period, or starts it again from now.
    virtual void StartPeriod(std::chrono::milliseconds period) = 0;
    virtual void StopPeriod() = 0;

Q_SIGNALS:
    // The period ran out; once for each start.
    void Elapsed();
};

// A one-shot waiting period driven by a timer; the timer's event comes through the event loop,
// so IsTimeOut can only turn true while events are being handled.
class TTimeOut : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTimeOut)

public:
    // clock: what the period is measured on; Qt's timers when none is given.
    explicit TTimeOut(QObject* owner = nullptr, TPeriodClock* clock = nullptr);
    ~TTimeOut() override;

    // Starts (or restarts) a period of the given length.
    void Start(std::chrono::milliseconds period);
    void Stop();
    bool IsTimeOut() const { return FIsTimeOut; }

Q_SIGNALS:
    // The period ran out.
    void TimedOut();

private:
    void TimerTick();

    TPeriodClock* FTimer = nullptr;
    bool FIsTimeOut = true;
};
