#include "common/ErrorLog.h"

#include "common/Platform.h"
#include "common/TextFile.h"

#include <QCoreApplication>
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

QString& programDirValue()
{
    static QString value;
    return value;
}

// A CMake build folder (where ./tools/pelmor.sh run starts the program): deleted as such.
bool isBuildFolder(const QString& exeFolder)
{
    return QFileInfo::exists(exeFolder + QStringLiteral("/CMakeCache.txt"));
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

QString ProgramDir()
{
    return programDirValue().isEmpty() ? QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                                       : programDirValue();
}

void SetProgramDir(const QString& folder)
{
    programDirValue() = QDir::toNativeSeparators(folder);
}

QString FilesFolderFor(const QString& exeFolder)
{
    // An installed program (bin/ beside share/ holding its desktop entry) keeps nothing in its
    // bin folder, even where it could write there (root, a prefix in the user's home).
    const bool installed =
        QFileInfo::exists(exeFolder + QStringLiteral("/../share/applications/org.pelmor.Pelmor.desktop"));
    // Permission bits do not tell (root, ACLs, read-only mounts): try to make a file.
    if (!installed && !isBuildFolder(exeFolder) && QFileInfo(exeFolder).isDir()) {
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
        IgnoreFileSizeSignal(); // a log past the file size limit must not end the program
        QFile log(ExeDir() + QDir::separator() + QStringLiteral("Error.log"));
        // Append only: entries follow each other with no separator.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            log.write((context + u':' + message).toUtf8());
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): the log must never fail its caller
    }
}
