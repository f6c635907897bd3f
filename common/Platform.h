#pragma once

#include <QList>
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

// A handle open for appending to the regular file at path, made (mode 0666 less the umask) when
// missing. A link at path is not followed, and anything but a regular file is refused (a pipe
// would hold the writer): -1 then, or on any failure. The caller closes the handle.
int OpenAppendNoFollow(const QString& path);

// Whether the folder at path is this user's alone: a real folder (no link), owned by the user,
// with no rights for anyone else. Where the system keeps no owners (Windows): whether it exists.
bool IsPrivateFolder(const QString& path);

// Makes the folder at path private to the user (mode 0700 where the system has modes).
void MakeFolderPrivate(const QString& path);

// Whether the file at path (not followed when a link) belongs to this user.
bool IsOwnFile(const QString& path);

// A handle that becomes readable when the process is asked to end (SIGTERM); -1 where the system
// sends no such request. TakeEndRequests reads what is pending on it.
int WatchEndRequests();
void TakeEndRequests(int handle);

// Where the client's roaming folder may be. A roaming folder holds the editions' folders
// (SignalNowExpress, SignalNowProfessional); a Wine prefix holds one roaming folder per Windows
// user (drive_c/users/<user>/AppData/Roaming).
struct TClientSearchPlaceRec
{
    enum TKind
    {
        skRoamingFolder, // the folder itself holds the editions' folders
        skPrefix,        // a Wine prefix
        skPrefixParent,  // a folder whose subfolders are Wine prefixes (a Wine manager's)
    };
    TKind Kind = skRoamingFolder;
    QString Path;
};

// The places to look in, in the order they are looked in. Windows: the shell's roaming folder
// alone. Elsewhere the client runs under Wine: $WINEPREFIX, ~/.wine, the prefixes of winetricks,
// Bottles (native and Flatpak), Lutris, PlayOnLinux and CrossOver under home, then the XDG config
// folder.
QList<TClientSearchPlaceRec> ClientSearchPlaces(const QString& home);

// The shell's roaming application-data folder (Windows); none where the system has no such folder.
std::optional<QString> SystemRoamingFolder();
