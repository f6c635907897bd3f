#include "settings/FilesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
// A CMake build folder (where ./tools/pelmor.sh run starts the program): deleted as such.
bool isBuildFolder(const QString& exeFolder)
{
    return QFileInfo::exists(exeFolder + QStringLiteral("/CMakeCache.txt"));
}
} // namespace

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
