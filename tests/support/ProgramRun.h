#pragma once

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
    // The program's arguments that keep its browser engine from resolving any host but localhost.
    static QStringList OfflineArguments();

private:
    QTemporaryDir FRuntime;
    QTemporaryDir FData;
};
