#include "app/SingleInstance.h"

#include "common/Platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace {
const QString instanceId = QStringLiteral("org.pelmor.Pelmor");
constexpr int askForMs = 5000;

// The lock and the socket live only in a folder that is the user's alone: in a shared one
// (/tmp) another user could hold the lock, and this user's copy would never start.
QString userRuntimeFolder()
{
#ifdef Q_OS_WIN
    // %TEMP% is the user's own.
    return QDir::tempPath();
#else
    // XDG_RUNTIME_DIR (or Qt's per-user fallback): private to the user and emptied at log-out.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && IsPrivateFolder(runtime)) {
        return runtime;
    }
    // Else a folder of the user's own data folder, made private.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) {
        return QString();
    }
    const QString folder = data + QStringLiteral("/instance");
    if (QDir().mkpath(folder)) {
        MakeFolderPrivate(folder);
    }
    return folder;
#endif
}
} // namespace

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , FFolder(folder.isEmpty() ? userRuntimeFolder() : folder)
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::ServerName() const
{
#ifdef Q_OS_WIN
    // Pipe names are machine-wide: the user's name keeps the copies of different users apart.
    return instanceId + u'-' + qEnvironmentVariable("USERNAME");
#else
    // A full path puts the socket in the user's private folder instead of /tmp.
    return FFolder + QStringLiteral("/") + instanceId + QStringLiteral(".socket");
#endif
}

bool TSingleInstance::Claim()
{
    if (!IsPrivateFolder(FFolder)) {
        // No folder of the user's own to meet in: better to run than to share one.
        return true;
    }
    FLock = std::make_unique<QLockFile>(FFolder + QStringLiteral("/") + instanceId + QStringLiteral(".lock"));
    // A lock left by a copy that died is taken over (QLockFile checks whether its process lives);
    // a running copy's lock never goes stale however long it runs.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        Listen();
        return true;
    }
    if (FLock->error() != QLockFile::LockFailedError || !IsOwnFile(FLock->fileName())) {
        // The lock cannot be made at all (a folder we may not write), or another user holds it:
        // better to run than to refuse.
        return true;
    }
    AskRunningCopy();
    return false;
}

void TSingleInstance::Listen()
{
    // A socket file left by a copy that died would block listening.
    QLocalServer::removeServer(ServerName());
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            Q_EMIT ActivationRequested();
        }
    });
    FServer->listen(ServerName());
}

bool TSingleInstance::AskRunningCopy() const
{
    // The running copy may still be starting and not listen yet.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < askForMs) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(500)) {
            socket.write("show\n");
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void BringToFront(QWidget* window)
{
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
}
