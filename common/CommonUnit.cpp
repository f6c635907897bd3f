/*
 * Works out where an edition's settings file lives and provides a one-shot waiting period. A path
 * set for an edition wins over the one built from the application-data folder, and is held in
 * static storage until the process ends. A waiting period runs from Start through the clock's
 * Elapsed signal to TimerTick, which raises TimedOut.
 */
#include "common/CommonUnit.h"

#include "common/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {
QString stripTrailingSeparator(QString path)
{
    // The size check keeps a lone root separator, while repeated ones all go: "/home/a//" becomes
    // "/home/a".
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) {
        path.chop(1);
    }
    return path;
}

QString& fileInUse(TAppType appType)
{
    static QString files[2];
    // Two slots serve three values: apKunren shares the slot of apProfessional, so setting a path
    // for one sets it for the other.
    return files[appType == apExpress ? 0 : 1];
}

#ifndef Q_OS_WIN
QString wineRoamingFolder()
{
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty()) {
        prefix = QDir::homePath() + QStringLiteral("/.wine");
    }
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        user = QFileInfo(QDir::homePath()).fileName();
    }
    return prefix + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/AppData/Roaming");
}
#endif
} // namespace

QString GetAppDataFolder()
{
#ifdef Q_OS_WIN
    return stripTrailingSeparator(SystemRoamingFolder().value_or(QString()));
#else
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty()) {
        return stripTrailingSeparator(appData);
    }
    const QString wine = wineRoamingFolder();
    // The Wine folder is taken only if it exists; otherwise the search falls through to the
    // configuration folder.
    if (QFileInfo(wine).isDir()) {
        return wine;
    }
    return stripTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
#endif
}

TAppType EditionOf(TAppType appType)
{
    return appType == apExpress ? apExpress : apProfessional;
}

QString EditionName(TAppType appType)
{
    return appType == apExpress ? QStringLiteral("SignalNowExpress") : QStringLiteral("SignalNowProfessional");
}

QString GetSettingFilePath(TAppType appType)
{
    if (const QString& inUse = fileInUse(appType); !inUse.isEmpty()) {
        return inUse;
    }
    return GetAppDataFolder() + QDir::separator() + EditionName(appType) + QDir::separator()
           + QStringLiteral("Setting.xml");
}

void SetSettingFileInUse(TAppType appType, const QString& path)
{
    fileInUse(appType) = path;
}

QString SettingFileInUse(TAppType appType)
{
    return fileInUse(appType);
}

namespace {
// The period on a single-shot QTimer.
class TTimerClock : public TPeriodClock
{
public:
    explicit TTimerClock(QObject* owner)
        : TPeriodClock(owner)
        , FTimer(new QTimer(this))
    {
        FTimer->setSingleShot(true);
        connect(FTimer, &QTimer::timeout, this, &TPeriodClock::Elapsed);
    }

    void StartPeriod(std::chrono::milliseconds period) override
    {
        FTimer->stop();
        FTimer->setInterval(period);
        FTimer->start();
    }

    void StopPeriod() override { FTimer->stop(); }

private:
    QTimer* FTimer;
};
} // namespace

TTimeOut::TTimeOut(QObject* owner, TPeriodClock* clock)
    : QObject(owner)
    , FTimer(clock != nullptr ? clock : new TTimerClock(this))
{
    connect(FTimer, &TPeriodClock::Elapsed, this, &TTimeOut::TimerTick);
}

TTimeOut::~TTimeOut() = default;

void TTimeOut::Start(std::chrono::milliseconds period)
{
    FIsTimeOut = false;
    FTimer->StartPeriod(period);
}

void TTimeOut::Stop()
{
    FTimer->StopPeriod();
    // A stopped period also counts as timed out, but TimedOut is not emitted.
    FIsTimeOut = true;
}

void TTimeOut::TimerTick()
{
    FTimer->StopPeriod();
    // Set before the signal, so that a directly connected slot sees IsTimeOut true and can call
    // Start again without its reset being overwritten.
    FIsTimeOut = true;
    Q_EMIT TimedOut();
}
