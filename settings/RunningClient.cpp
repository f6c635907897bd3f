#include "settings/RunningClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
// Needs the declarations of windows.h first.
#include <tlhelp32.h>
#else
#include <unistd.h>
#endif

namespace {
constexpr TAppType editions[] = {apExpress, apProfessional};

// The file name of a path written the Unix way or the Windows way (Wine shows the latter).
QString programFileName(const QString& program)
{
    const qsizetype slash = std::max(program.lastIndexOf(u'/'), program.lastIndexOf(u'\\'));
    return program.mid(slash + 1);
}

// Wine's programs that load a Windows program named by a later argument.
bool isWineLoader(const QString& program)
{
    static const QStringList loaders{QStringLiteral("wine"),
                                     QStringLiteral("wine64"),
                                     QStringLiteral("wine-preloader"),
                                     QStringLiteral("wine64-preloader")};
    return loaders.contains(programFileName(program));
}

#ifndef Q_OS_WIN
bool isProcessId(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isDigit();
    });
}

// The path /proc/PID/exe points to; empty when it cannot be read (a kernel thread, another
// user's process, a process that ended).
QString processExecutable(const QString& folder)
{
    QByteArray target(4096, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(folder + QStringLiteral("/exe")).constData(), target.data(), target.size());
    if (length <= 0) {
        return {};
    }
    target.truncate(length);
    // The kernel marks an executable that was removed or replaced after the start.
    const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return QFile::decodeName(target);
}

// /proc/PID/cmdline: the arguments, each ended by a NUL.
QStringList processCommandLine(const QString& folder)
{
    QFile file(folder + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0')) {
        arguments.append(QFile::decodeName(argument));
    }
    // A program that rewrites its arguments (Wine does) may leave NULs behind them.
    while (!arguments.isEmpty() && arguments.last().isEmpty()) {
        arguments.removeLast();
    }
    return arguments;
}
#endif
} // namespace

std::optional<TAppType> EditionOfProgram(const QString& program)
{
    QString name = programFileName(program);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        name.chop(4);
    }
    for (const TAppType appType : editions) {
        if (name.compare(EditionName(appType), Qt::CaseInsensitive) == 0) {
            return appType;
        }
    }
    return std::nullopt;
}

std::optional<TAppType> EditionOfProcess(const QString& executable, const QStringList& commandLine)
{
    if (const std::optional<TAppType> edition = EditionOfProgram(executable)) {
        return edition;
    }
    if (commandLine.isEmpty()) {
        return std::nullopt;
    }
    if (const std::optional<TAppType> edition = EditionOfProgram(commandLine.first())) {
        return edition;
    }
    // Once Wine has started the program, the first argument is the program (the executable stays
    // Wine's preloader); only a command line that still begins with a loader names it later.
    if (!isWineLoader(commandLine.first())) {
        return std::nullopt;
    }
    // "wine64-preloader wine64 C:\...\X.exe": the program follows the loaders.
    qsizetype program = 1;
    while (program < commandLine.size() && isWineLoader(commandLine.at(program))) {
        ++program;
    }
    return program < commandLine.size() ? EditionOfProgram(commandLine.at(program)) : std::nullopt;
}

#ifndef Q_OS_WIN
QList<TRunningClientRec> RunningClientsInProc(const QString& procRoot, uint uid)
{
    QList<TRunningClientRec> found;
    const QDir root(procRoot);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isProcessId(name)) {
            continue;
        }
        const QString folder = root.filePath(name);
        // The folder of a process belongs to the user the process runs as.
        if (QFileInfo(folder).ownerId() != uid) {
            continue;
        }
        const QString executable = processExecutable(folder);
        const QStringList commandLine = processCommandLine(folder);
        if (const std::optional<TAppType> edition = EditionOfProcess(executable, commandLine)) {
            found.append(
                {*edition, name.toLongLong(), EditionOfProgram(executable) ? executable : commandLine.join(u' ')});
        }
    }
    return found;
}
#endif

#ifdef Q_OS_WIN
namespace {
// The user a process runs as (the security identifier of its token); empty when the process
// cannot be asked, as another user's process usually cannot.
QByteArray processUser(DWORD processId)
{
    QByteArray sid;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        return sid;
    }
    HANDLE token = nullptr;
    if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(qsizetype(size), '\0');
        if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.constData());
            if (::IsValidSid(user->User.Sid)) {
                sid = QByteArray(static_cast<const char*>(user->User.Sid), qsizetype(::GetLengthSid(user->User.Sid)));
            }
        }
        ::CloseHandle(token);
    }
    ::CloseHandle(process);
    return sid;
}
} // namespace

QList<TRunningClientRec> RunningClientsInSnapshot()
{
    QList<TRunningClientRec> found;
    const QByteArray currentUser = processUser(::GetCurrentProcessId());
    if (currentUser.isEmpty()) {
        return found;
    }
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // The snapshot names each process by its executable's file name.
        const QString executable = QString::fromWCharArray(entry.szExeFile);
        const std::optional<TAppType> edition = EditionOfProgram(executable);
        if (edition && processUser(entry.th32ProcessID) == currentUser) {
            found.append({*edition, qint64(entry.th32ProcessID), executable});
        }
    }
    ::CloseHandle(snapshot);
    return found;
}
#endif

QList<TRunningClientRec> RunningClients()
{
#if defined(Q_OS_WIN)
    return RunningClientsInSnapshot();
#elif defined(Q_OS_LINUX)
    return RunningClientsInProc(QStringLiteral("/proc"), ::getuid());
#else
    return {};
#endif
}

QList<TAppType> RunningEditions(const QList<TRunningClientRec>& clients)
{
    QList<TAppType> running;
    for (const TAppType appType : editions) {
        if (std::any_of(clients.cbegin(), clients.cend(), [appType](const TRunningClientRec& client) {
                return client.AppType == appType;
            })) {
            running.append(appType);
        }
    }
    return running;
}
