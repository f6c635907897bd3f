#pragma once

#include <QString>

#include <optional>

// What writing a file needs of the operating system, behind one interface: PlatformPosix.cpp
// (Linux, the client's Wine set-up) or PlatformWindows.cpp, chosen by the build
// (common/CMakeLists.txt). Errors are errno values, as the C library reports a failed write.

// The mode bits, owner and group of an existing file, as the replacing write keeps them.
struct TFileStatus
{
    unsigned Mode = 0;
    unsigned Owner = 0;
    unsigned Group = 0;
};

// The file's status; none when it does not exist or cannot be asked.
std::optional<TFileStatus> ReadFileStatus(const QString& path);

// Why the existing file may not be written by this user, as an errno value; none when it may.
std::optional<int> FileWriteRefusal(const QString& path, const TFileStatus& status);

// The new file behind the open handle takes the old one's mode bits and, where the user may give
// them, its owner and group. A negative handle is passed over.
void KeepModeAndOwner(int handle, const TFileStatus& old);

// Whether the errno value says that the user's disk quota is used up (no such error: false).
bool IsQuotaExceeded(int error);

// The process no longer dies of SIGXFSZ: a write past the file size limit fails with EFBIG. Where
// the system has no such signal, nothing to do.
void IgnoreFileSizeSignal();
