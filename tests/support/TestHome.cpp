/*
 * Swaps the environment variables that lead to a user's files for an empty home folder, and puts
 * the saved values back at the end.
 */
#include "tests/support/TestHome.h"

#include <QtGlobal>

#include "tests/support/TestFiles.h"

namespace {
// A null value means the variable was not set; one set to an empty text comes back as empty.
void restore(const char* name, const QByteArray& value)
{
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}
} // namespace

TTestHome::TTestHome()
    : FHome(qgetenv("HOME"))
    , FAppData(qgetenv("APPDATA"))
    , FWinePrefix(qgetenv("WINEPREFIX"))
    , FConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    if (!FFolder.isValid()) {
        qFatal("no temporary folder for the home folder");
    }
    qputenv("HOME", FFolder.path().toUtf8());
    qunsetenv("APPDATA");
    qunsetenv("WINEPREFIX");
    qunsetenv("XDG_CONFIG_HOME");
}

TTestHome::~TTestHome()
{
    restore("HOME", FHome);
    restore("APPDATA", FAppData);
    restore("WINEPREFIX", FWinePrefix);
    restore("XDG_CONFIG_HOME", FConfigHome);
}

QString TTestHome::Put(const QString& roaming, TAppType appType, const QByteArray& bytes) const
{
    // With RoamingOf(".wine") this is .wine/drive_c/users/taro/AppData/Roaming, then the edition's
    // folder, below the temporary home.
    const QString path = FFolder.filePath(roaming) + u'/' + EditionName(appType) + QStringLiteral("/Setting.xml");
    WriteBytes(path, bytes);
    return path;
}

QString RoamingOf(const QString& prefix, const QString& user)
{
    return prefix + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/AppData/Roaming");
}
