#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

QString FilesFolderFor(const QString& exeFolder)
{
    // Permission bits do not tell (root, ACLs, read-only mounts): try to make a file.
    if (QFileInfo(exeFolder).isDir()) {
        QTemporaryFile probe(exeFolder + QStringLiteral("/.pelmor-probe-XXXXXX"));
        if (probe.open()) {
            return QDir::cleanPath(exeFolder);
        }
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir::cleanPath(data);
}

void WriteErrorLog(const QString& context, const QString& message) noexcept
{
    try {
        QFile log(ExeDir() + QDir::separator() + QStringLiteral("Error.log"));
        // Append only: entries follow each other with no separator.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            log.write((context + u':' + message).toUtf8());
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): the log must never fail its caller
    }
}
