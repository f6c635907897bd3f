/*
 * Checks that among copies sharing one folder a single one holds the claim, and that a later start
 * asks the holder forward and steps aside. Some tests stay in this process: TSingleInstance
 * objects on one temporary folder act as separate copies, and a QSignalSpy on the holder counts
 * the requests it receives. Others start the real executable in the environment of a TProgramRun
 * and watch its socket file, windows and exit. Either way the holder must have its claim before
 * the next copy tries, so the tests verify or wait for that first.
 */
#include "app/SingleInstance.h"

#include <QApplication>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include "tests/app/ProgramWindows.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFiles.h"

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartAsksTheRunningCopyToFront();
    void lockOfACopyThatDiedIsTakenOver_data();
    void lockOfACopyThatDiedIsTakenOver();
    void bringToFrontRestoresAMinimisedWindow();
    void secondProgramStartEndsAndFirstRunsOn();
    void lockOfAnotherNeverStopsTheProgram_data();
    void lockOfAnotherNeverStopsTheProgram();
};

void TestSingleInstance::laterStartAsksTheRunningCopyToFront()
{
    QTemporaryDir folder;
    TSingleInstance first(folder.path());
    QVERIFY(first.Claim());
    QSignalSpy asked(&first, &TSingleInstance::ActivationRequested);

    TSingleInstance second(folder.path());
    QVERIFY(!second.Claim());
    // The holder lives in this same thread, so its signal can only come while an event loop runs
    // here; wait provides that loop. The refused Claim has already returned by then.
    QVERIFY(asked.wait(5000));
    QCOMPARE(asked.count(), 1);

    TSingleInstance third(folder.path());
    QVERIFY(!third.Claim());
    // A third start shows that the holder goes on listening after its first request: the count
    // rises from 1 to 2.
    QTRY_COMPARE(asked.count(), 2);
}

void TestSingleInstance::lockOfACopyThatDiedIsTakenOver_data()
{
    QTest::addColumn<bool>("leftByAProcess");
    QTest::newRow("copy ended normally") << false;
    QTest::newRow("copy crashed, its lock and socket left behind") << true;
}

void TestSingleInstance::lockOfACopyThatDiedIsTakenOver()
{
    QFETCH(bool, leftByAProcess);
    QTemporaryDir folder;
    if (leftByAProcess) {
        // QLockFile's content: process id, application name, host name. No process has this id
        // (above the kernel's pid_max).
        QFile lock(folder.filePath(QStringLiteral("org.pelmor.Pelmor.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("99999999\nPelmor\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        // Closing flushes the text to disk; otherwise Claim below could read an empty lock file.
        lock.close();
        // A plain file is enough here: it occupies the path where the next copy has to create its
        // socket.
        QFile socket(folder.filePath(QStringLiteral("org.pelmor.Pelmor.socket")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    } else {
        // The inner block matters: ended is destroyed at its brace, before next makes its claim on
        // the same folder.
        TSingleInstance ended(folder.path());
        QVERIFY(ended.Claim());
    }
    TSingleInstance next(folder.path());
    QVERIFY(next.Claim());
    QSignalSpy asked(&next, &TSingleInstance::ActivationRequested);
    // Holding the lock is not enough. The new holder must also be reachable at the path the old
    // socket file occupied, so a further start has to get its request through.
    TSingleInstance later(folder.path());
    QVERIFY(!later.Claim());
    QVERIFY(asked.wait(5000));
}

void TestSingleInstance::bringToFrontRestoresAMinimisedWindow()
{
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    // Window state changes arrive through the event loop, so the test waits for the minimised
    // state; without it the check after BringToFront could pass on a window that never was
    // minimised.
    QTRY_VERIFY(window.isMinimized());
    BringToFront(&window);
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

void TestSingleInstance::secondProgramStartEndsAndFirstRunsOn()
{
    // The real program twice, sharing one private runtime folder.
    const TProgramRun run;
    const QProcessEnvironment env = run.Environment();
    const QStringList engineArgs = TProgramRun::OfflineArguments();
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(PELMOR_EXECUTABLE), engineArgs);
    QVERIFY(first.waitForStarted());
    const QString socket = run.RuntimeFolder() + QStringLiteral("/org.pelmor.Pelmor.socket");
    // The socket file is the sign that the first program has its claim. Starting the second one
    // earlier would leave open which of the two wins.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PELMOR_EXECUTABLE), engineArgs);
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second program's clean exit must not have taken the first one with it.
    QCOMPARE(first.state(), QProcess::Running);

    const QString ended = TProgramRun::EndAndCheck(first);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

void TestSingleInstance::lockOfAnotherNeverStopsTheProgram_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::newRow("runtime folder refused, a lock held in the shared temporary folder") << false;
    QTest::newRow("a lock file of another user in the runtime folder") << true;
}

void TestSingleInstance::lockOfAnotherNeverStopsTheProgram()
{
    QFETCH(bool, anotherUser);
    if (anotherUser && ::geteuid() != 0) {
        QSKIP("Only root can give a file to another user.");
    }
    const TProgramRun run;
    QProcessEnvironment env = run.Environment();
    QTemporaryDir shared;
    QString lockFolder = run.RuntimeFolder();
    if (!anotherUser) {
        // No XDG_RUNTIME_DIR, and the per-user folder Qt falls back to in the temporary folder is
        // taken by a file: Qt gives no runtime folder. The shared folder holds a live lock.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        const passwd* user = ::getpwuid(::geteuid());
        QVERIFY(user != nullptr);
        WriteBytes(shared.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)), "taken");
        lockFolder = shared.path();
    }
    QLockFile foreign(lockFolder + QStringLiteral("/org.pelmor.Pelmor.lock"));
    // Zero switches off staleness by age for this object. The lock is held by the test process,
    // which stays alive while the program runs, so it is a live lock and not a leftover.
    foreign.setStaleLockTime(0);
    QVERIFY(foreign.tryLock(0));
    if (anotherUser) {
        QVERIFY(::chown(QFile::encodeName(foreign.fileName()).constData(), 65534, 65534) == 0);
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMOR_EXECUTABLE), TProgramRun::OfflineArguments());
    QVERIFY(program.waitForStarted());
    // The wait ends on a window or on an early exit, so a program that gives up fails at the next
    // check at once and not after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!ShownWindowsOf(program.processId()).isEmpty() || program.state() == QProcess::NotRunning,
                             30000);
    QCOMPARE(program.state(), QProcess::Running);
    if (!anotherUser) {
        // The lock and the socket went to a private folder of the user's data folder.
        const QString own = run.FilesFolder() + QStringLiteral("/instance");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(own + QStringLiteral("/org.pelmor.Pelmor.socket")), 30000);
        // The mask 0x0077 covers the read, write and execute bits of group (0x0070) and others
        // (0x0007); none may be set on the folder.
        QCOMPARE(QFile::permissions(own) & 0x0077, QFileDevice::Permissions());
        QVERIFY(!QFile::exists(shared.filePath(QStringLiteral("org.pelmor.Pelmor.socket"))));
    }
    const QString ended = TProgramRun::EndAndCheck(program);
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
