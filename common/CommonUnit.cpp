#include "common/CommonUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QtCore/qt_windows.h>
#include <shlobj.h>
#endif

namespace {
QString stripTrailingSeparator(QString path)
{
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) {
        path.chop(1);
    }
    return path;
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
    wchar_t buffer[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE);
    return stripTrailingSeparator(QString::fromWCharArray(buffer));
#else
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty()) {
        return stripTrailingSeparator(appData);
    }
    const QString wine = wineRoamingFolder();
    if (QFileInfo(wine).isDir()) {
        return wine;
    }
    return stripTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
#endif
}

QString EditionName(TAppType appType)
{
    return appType == apExpress ? QStringLiteral("SignalNowExpress") : QStringLiteral("SignalNowProfessional");
}

QString GetSettingFilePath(TAppType appType)
{
    return GetAppDataFolder() + QDir::separator() + EditionName(appType) + QDir::separator()
           + QStringLiteral("Setting.xml");
}

TTimeOut::TTimeOut(QObject* owner)
    : QObject(owner)
    , FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TTimeOut::TimerTick);
}

TTimeOut::~TTimeOut() = default;

void TTimeOut::Start(int second)
{
    FTimer->stop();
    FIsTimeOut = false;
    FTimer->setInterval(second * 1000);
    FTimer->start();
}

void TTimeOut::Stop()
{
    FTimer->stop();
    FIsTimeOut = true;
}

void TTimeOut::TimerTick()
{
    FTimer->stop();
    FIsTimeOut = true;
    Q_EMIT TimedOut();
}
