#include "common/Platform.h"

#include <QFileInfo>

#include <cerrno>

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
