#include "map/WebEngineSetup.h"

#include <QByteArray>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

void PrepareWebEngineEnvironment()
{
#ifndef Q_OS_WIN
    // Chromium refuses to run as root with its sandbox on; Windows has no such rule.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    }
#endif
}
