/*
 * Prepares the surroundings of the real program, judges how it ended, and searches /proc for
 * browser engine processes below it. The folders are members, so this object has to outlive the
 * program started in them. The process checks look once and do not wait; a caller that expects a
 * process to appear has to ask again.
 */
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>

TProgramRun::TProgramRun()
{
    // The runtime folder must be the user's alone, as the session's is.
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment TProgramRun::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserted after the copy, so these replace the session's own values.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), FData.path());
    return env;
}

QStringList TProgramRun::OfflineArguments()
{
    return {QStringLiteral("--webEngineArgs"),
            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost")};
}

QString TProgramRun::EndAndCheck(QProcess& program)
{
    // A program that has already ended gets no signal and is judged by its own end.
    if (program.state() == QProcess::NotRunning) {
        return CheckEnded(program);
    }
    program.terminate();
    if (!program.waitForFinished(30000)) {
        program.kill();
        // Waits for the killed process to be gone before the caller can destroy the QProcess.
        program.waitForFinished();
        return QStringLiteral("the program did not end within 30 s of SIGTERM");
    }
    return CheckEnded(program);
}

QString TProgramRun::CheckEnded(const QProcess& program)
{
    // Asked first, because exitCode() is an exit code only after a normal exit.
    if (program.exitStatus() != QProcess::NormalExit) {
        return QStringLiteral("the program ended by signal %1").arg(program.exitCode());
    }
    if (program.exitCode() != 0) {
        return QStringLiteral("the program ended with exit code %1").arg(program.exitCode());
    }
    return QString();
}

// The engine's zygotes are children of the program; the renderers are forked by a zygote (their
// command line still reads as the zygote's).
bool TProgramRun::EngineRunsBelow(qint64 pid)
{
    return helperRunsBelow(pid, false);
}

bool TProgramRun::RendererRunsBelow(qint64 pid)
{
    return helperRunsBelow(pid, true);
}

// Goes down the process tree level by level, three at most. With pid 100, helper 120 below it and
// helper 130 below 120, the plain search stops at 120; with forkedByHelper 120 is only noted, and
// 130 matches in the next round.
bool TProgramRun::helperRunsBelow(qint64 pid, bool forkedByHelper)
{
    const QDir proc(QStringLiteral("/proc"));
    QList<qint64> parents{pid};
    QList<qint64> helpers;
    for (int depth = 0; depth < 3 && !parents.isEmpty(); ++depth) {
        QList<qint64> children;
        for (const QString& entry : proc.entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 child = entry.toLongLong(&number);
            QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
            // Skips entries that are not processes, and processes that ended since the listing.
            if (!number || !stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            // The name in parentheses may itself hold spaces or parentheses, so the split starts
            // after the last one. "120 (name) S 100 ..." leaves "S", "100", and the parent is
            // field 1.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            const qint64 parent = fields.size() > 1 ? fields.at(1).toLongLong() : 0;
            if (!parents.contains(parent)) {
                continue;
            }
            // Linux cuts process names to 15 characters, hence the shortened name.
            if (text.contains("(QtWebEngineProc")) {
                if (!forkedByHelper || helpers.contains(parent)) {
                    return true;
                }
                helpers << child;
            }
            children << child;
        }
        parents = children;
    }
    return false;
}
