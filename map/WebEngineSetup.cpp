#include "map/WebEngineSetup.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {
bool engineLogWanted()
{
    const QByteArray value = qgetenv(engineLogVariable);
    return !value.isEmpty() && value != "0";
}
} // namespace

void PrepareWebEngineEnvironment()
{
#ifndef Q_OS_WIN
    // Chromium refuses to run as root with its sandbox on; Windows has no such rule.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    }
#endif
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", QByteArrayLiteral("1"));
    }
    if (!engineLogWanted()) {
        // The engine's multi-line set-up dump; rules in QT_LOGGING_RULES still win over this.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    }
}
