#include "common/ErrorLog.h"

#include "common/Platform.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString& exeDirValue()
{
    static QString value;
    return value;
}
} // namespace

const QString& ExeDir()
{
    return exeDirValue();
}

void SetExeDir(const QString& folder)
{
    exeDirValue() = QDir::toNativeSeparators(folder);
}

void WriteErrorLog(const QString& context, const QString& message) noexcept
{
    try {
        IgnoreFileSizeSignal(); // a log past the file size limit must not end the program
        QFile log(ExeDir() + QDir::separator() + QStringLiteral("Error.log"));
        // Append only: entries follow each other with no separator.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            log.write((context + u':' + message).toUtf8());
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): the log must never fail its caller
    }
}
