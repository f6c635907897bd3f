#include "common/Platform.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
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
