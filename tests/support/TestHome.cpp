#include "tests/support/TestHome.h"

#include <QtGlobal>

#include "tests/support/TestFiles.h"

namespace {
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
    const QString path = FFolder.filePath(roaming) + u'/' + EditionName(appType) + QStringLiteral("/Setting.xml");
    WriteBytes(path, bytes);
    return path;
}

QByteArray ClientSettingFile(const QString& lon, const QString& lat, const QString& areaCode)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<setting>\r\n  <lon>%1</lon>\r\n"
                          "  <lat>%2</lat>\r\n  <areaCode>%3</areaCode>\r\n  <amp>1.1</amp>\r\n  <pref></pref>\r\n"
                          "  <city></city>\r\n</setting>\r\n")
        .arg(lon, lat, areaCode)
        .toUtf8();
}
