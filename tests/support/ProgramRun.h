#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// The real program started as a user starts it, in folders of its own: a private runtime folder
// (where its single-instance lock lives) and a private data folder (where it keeps its presets
// when run from the build folder), and the browser engine kept off the network.
class TProgramRun
{
public:
    TProgramRun();

    // The test run's environment with the two folders in it.
    QProcessEnvironment Environment() const;
    QString RuntimeFolder() const { return FRuntime.path(); }
    // The folder the program keeps its files in (its presets), when run from the build folder.
    QString FilesFolder() const { return FData.path() + QStringLiteral("/Pelmor"); }
    // The program's arguments that keep its browser engine from resolving any host but localhost.
    static QStringList OfflineArguments();

    // True once the program has started the browser engine: a helper process of the engine runs
    // below it.
    static bool EngineRunsBelow(qint64 pid);
    // True once a renderer of the engine runs below the program: the engine's set-up is done
    // (a page is made only after it).
    static bool RendererRunsBelow(qint64 pid);
    // Asks the program to end as the system does (SIGTERM) and waits for it. Empty when it ended
    // by itself with exit code 0; else what happened (it is killed when it does not end).
    static QString EndAndCheck(QProcess& program);
    // Empty when the program has ended by itself with exit code 0; else what happened.
    static QString CheckEnded(const QProcess& program);

private:
    // A helper process of the engine below pid; with forkedByHelper, one whose parent is a helper.
    static bool helperRunsBelow(qint64 pid, bool forkedByHelper);

    QTemporaryDir FRuntime;
    QTemporaryDir FData;
};
