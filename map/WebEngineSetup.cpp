#include "map/WebEngineSetup.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

void PrepareWebEngineEnvironment()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    }
}
