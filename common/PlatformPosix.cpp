#include "common/Platform.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<TFileStatus> ReadFileStatus(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return TFileStatus{status.st_mode, status.st_uid, status.st_gid};
}

// access() answers for the user as the system would, but root passes it whatever the mode: for
// root the owner's write permission decides, so that a file made read-only stays so for every user.
std::optional<int> FileWriteRefusal(const QString& path, const TFileStatus& status)
{
    if (::geteuid() == 0) {
        return (status.Mode & S_IWUSR) != 0 ? std::nullopt : std::optional<int>(EACCES);
    }
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
        return errno;
    }
    return std::nullopt;
}

// The client running as its user must still be able to write the file it had (root may give it).
void KeepModeAndOwner(int handle, const TFileStatus& old)
{
    if (handle < 0) {
        return;
    }
    ::fchmod(handle, old.Mode & 07777);
    struct stat now = {};
    if (::fstat(handle, &now) == 0 && (now.st_uid != old.Owner || now.st_gid != old.Group)) {
        if (::fchown(handle, old.Owner, old.Group) == 0) {
            ::fchmod(handle, old.Mode & 07777); // a change of owner clears the set-id bits
        }
    }
}

bool IsQuotaExceeded(int error)
{
    return error == EDQUOT;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int OpenAppendNoFollow(const QString& path)
{
    // Non-blocking only so that a pipe put there cannot hold the open; a regular file ignores it.
    const int handle = ::open(
        QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (handle < 0) {
        return -1;
    }
    struct stat status = {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return -1;
    }
    return handle;
}

bool IsPrivateFolder(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

void MakeFolderPrivate(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

bool IsOwnFile(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid == ::geteuid();
}

namespace {
int endRequestPipe[2] = {-1, -1};

void requestEnd(int /*signal*/)
{
    // Only what a signal handler may do: one byte into the pipe the event loop watches.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(endRequestPipe[1], "e", 1);
    errno = saved;
}
} // namespace

int WatchEndRequests()
{
    if (endRequestPipe[0] >= 0) {
        return endRequestPipe[0];
    }
    if (::pipe2(endRequestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    struct sigaction action = {};
    action.sa_handler = requestEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    return endRequestPipe[0];
}

void TakeEndRequests(int handle)
{
    char pending[16];
    while (::read(handle, pending, sizeof pending) > 0) {
    }
}

QList<TClientSearchPlaceRec> ClientSearchPlaces(const QString& home)
{
    using R = TClientSearchPlaceRec;
    QList<R> places;
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty()) {
        places.append({R::skPrefix, prefix});
    }
    // Where the usual Wine managers keep their prefixes (CrossOver calls them bottles, its Windows
    // user is "crossover"; Lutris puts each game's prefix under ~/Games by default).
    places.append({R::skPrefix, home + QStringLiteral("/.wine")});
    places.append({R::skPrefixParent, home + QStringLiteral("/.local/share/wineprefixes")});
    places.append({R::skPrefixParent, home + QStringLiteral("/.local/share/bottles/bottles")});
    places.append({R::skPrefixParent, home + QStringLiteral("/.var/app/com.usebottles.bottles/data/bottles/bottles")});
    places.append({R::skPrefixParent, home + QStringLiteral("/Games")});
    places.append({R::skPrefixParent, home + QStringLiteral("/.PlayOnLinux/wineprefix")});
    places.append({R::skPrefixParent, home + QStringLiteral("/.cxoffice")});
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) {
        places.append({R::skRoamingFolder, config});
    }
    return places;
}

std::optional<QString> SystemRoamingFolder()
{
    return std::nullopt;
}
