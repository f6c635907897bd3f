#pragma once

#include "common/CommonUnit.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/ClientSettingFile.h"

// A fresh home folder: HOME names a temporary folder while this lives, and APPDATA, WINEPREFIX and
// XDG_CONFIG_HOME are unset, so that the client's files are looked for as on a user's machine
// whose home this is. Everything is set back when it goes.
class TTestHome
{
public:
    TTestHome();
    ~TTestHome();
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    QString Path() const { return FFolder.path(); }
    // The edition's Setting.xml under the roaming folder at home/roaming; the file is written.
    QString Put(const QString& roaming, TAppType appType, const QByteArray& bytes) const;

private:
    QTemporaryDir FFolder;
    QByteArray FHome;
    QByteArray FAppData;
    QByteArray FWinePrefix;
    QByteArray FConfigHome;
};

// The roaming folder of a Windows user in the Wine prefix at prefix (relative to the home).
QString RoamingOf(const QString& prefix, const QString& user = QStringLiteral("taro"));
