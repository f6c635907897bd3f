#include "app/SingleInstance.h"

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

QString userRuntimeFolder()
{
#ifdef Q_OS_WIN
    // %TEMP% is the user's own.
    return QDir::tempPath();
#else
    // XDG_RUNTIME_DIR (or Qt's per-user fallback): private to the user and emptied at log-out.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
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
    QDir().mkpath(FFolder);
    FLock = std::make_unique<QLockFile>(FFolder + QStringLiteral("/") + instanceId + QStringLiteral(".lock"));
    // A lock left by a copy that died is taken over (QLockFile checks whether its process lives);
    // a running copy's lock never goes stale however long it runs.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        Listen();
        return true;
    }
    if (FLock->error() != QLockFile::LockFailedError) {
        // The lock cannot be made at all (a folder we may not write): better to run than to refuse.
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
