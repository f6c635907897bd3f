#include "common/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QtCore/qt_windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <sys/stat.h>

// Windows keeps no owner, group or mode bits the program must carry over: a file is only marked
// read-only, which QFileInfo reports.

std::optional<TFileStatus> ReadFileStatus(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    return TFileStatus{info.isWritable() ? 0200u : 0u, 0, 0};
}

std::optional<int> FileWriteRefusal(const QString& /*path*/, const TFileStatus& status)
{
    return (status.Mode & 0200u) != 0 ? std::nullopt : std::optional<int>(EACCES);
}

void KeepModeAndOwner(int /*handle*/, const TFileStatus& /*old*/)
{
}

bool IsQuotaExceeded(int /*error*/)
{
    return false;
}

void IgnoreFileSizeSignal()
{
}

int OpenAppendNoFollow(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || (info.exists() && !info.isFile())) {
        return -1;
    }
    return ::_wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

bool IsPrivateFolder(const QString& path)
{
    // The user's own folders (%TEMP%, the profile) are kept private by their access lists.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

void MakeFolderPrivate(const QString& /*path*/)
{
}

bool IsOwnFile(const QString& /*path*/)
{
    return true;
}

int WatchEndRequests()
{
    return -1;
}

void TakeEndRequests(int /*handle*/)
{
}

// The client is a Windows program: its files are in the user's roaming folder and nowhere else.
QList<TClientSearchPlaceRec> ClientSearchPlaces(const QString& /*home*/)
{
    const std::optional<QString> roaming = SystemRoamingFolder();
    if (!roaming) {
        return {};
    }
    return {TClientSearchPlaceRec{TClientSearchPlaceRec::skRoamingFolder, *roaming}};
}

std::optional<QString> SystemRoamingFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE)) {
        return std::nullopt;
    }
    QString path = QString::fromWCharArray(buffer);
    while (path.size() > 3 && (path.endsWith(u'\\') || path.endsWith(u'/'))) {
        path.chop(1);
    }
    return path;
}
