#include "tests/support/ProgramRun.h"

#include <QFile>

TProgramRun::TProgramRun()
{
    // The runtime folder must be the user's alone, as the session's is.
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TProgramRun::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), FData.path());
    return env;
}

QStringList TProgramRun::OfflineArguments()
{
    return {QStringLiteral("--webEngineArgs"),
            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost")};
}
