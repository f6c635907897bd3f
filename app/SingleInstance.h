#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

// One running copy per user. The first start holds a lock file and listens on a local socket;
// a later start finds the lock held, asks the running copy to come to the front and ends. So two
// copies never both save the presets at close.
class TSingleInstance : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSingleInstance)

public:
    // folder: where the lock and (on Unix) the socket live; empty: the user's runtime folder, or,
    // where that is not the user's alone, the folder "instance" of the user's data folder.
    explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the only copy (it now listens for later starts); false when another copy
    // runs, which has been asked to come to the front. Also true, without a lock, when the folder
    // is not the user's alone or the lock there belongs to another user: this user's copy runs.
    bool Claim();

    // The name the copies meet under; per user.
    QString ServerName() const;

Q_SIGNALS:
    // A later start asked this copy to come to the front.
    void ActivationRequested();

private:
    void Listen();
    bool AskRunningCopy() const;

    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};

// Shows the window, restored if it was minimised, in front of the others.
void BringToFront(QWidget* window);
