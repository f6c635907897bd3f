#pragma once

#include "common/CommonUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Which editions of the client run now. The client keeps its settings in memory and writes its
// Setting.xml when it exits, so a place written while it runs is overwritten later with the old
// one. The look-up only reads what the system tells about processes: it never signals or ends one.

// One running process of the client.
struct TRunningClientRec
{
    TAppType AppType = apExpress;
    qint64 ProcessId = 0;
    // What named it: the executable's path or the first argument of its command line.
    QString Program;
};

// The edition whose executable a program names: its file name (after the last "/" or "\") is the
// edition's folder name, case-insensitively, with or without ".exe"; none otherwise.
std::optional<TAppType> EditionOfProgram(const QString& program);

// The edition a process runs, from its executable's path and its command line (the program
// first): the executable itself (a native program), the command line's first argument (Wine puts
// the Windows path of the .exe there), or, when the process is Wine's loader, the first argument
// after the loader. Further arguments that merely name the client (an editor opening its folder,
// a search for its name) do not count.
std::optional<TAppType> EditionOfProcess(const QString& executable, const QStringList& commandLine);

#ifndef Q_OS_WIN
// Linux: the client's processes in a /proc tree (normally "/proc") whose folder belongs to uid.
// A process that cannot be read (it ended meanwhile, or is another user's) is passed over.
QList<TRunningClientRec> RunningClientsInProc(const QString& procRoot, uint uid);
#else
// Windows: the client's processes in a snapshot of the system's processes, of the current user.
QList<TRunningClientRec> RunningClientsInSnapshot();
#endif

// The current user's processes of the client, looked up the platform's way; none where the
// platform offers no way.
QList<TRunningClientRec> RunningClients();

// The editions among them, Express first, each once.
QList<TAppType> RunningEditions(const QList<TRunningClientRec>& clients);
