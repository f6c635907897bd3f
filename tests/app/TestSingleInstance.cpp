#include "app/SingleInstance.h"
#include "tests/support/ProgramRun.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QApplication>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartAsksTheRunningCopyToFront();
    void lockOfACopyThatDiedIsTakenOver_data();
    void lockOfACopyThatDiedIsTakenOver();
    void bringToFrontRestoresAMinimisedWindow();
    void secondProgramStartEndsAndFirstRunsOn();
};

void TestSingleInstance::laterStartAsksTheRunningCopyToFront()
{
    QTemporaryDir folder;
    TSingleInstance first(folder.path());
    QVERIFY(first.Claim());
    QSignalSpy asked(&first, &TSingleInstance::ActivationRequested);

    TSingleInstance second(folder.path());
    QVERIFY(!second.Claim());
    QVERIFY(asked.wait(5000));
    QCOMPARE(asked.count(), 1);

    TSingleInstance third(folder.path());
    QVERIFY(!third.Claim());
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
        lock.close();
        QFile socket(folder.filePath(QStringLiteral("org.pelmor.Pelmor.socket")));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    } else {
        TSingleInstance ended(folder.path());
        QVERIFY(ended.Claim());
    }
    TSingleInstance next(folder.path());
    QVERIFY(next.Claim());
    QSignalSpy asked(&next, &TSingleInstance::ActivationRequested);
    TSingleInstance later(folder.path());
    QVERIFY(!later.Claim());
    QVERIFY(asked.wait(5000));
}

void TestSingleInstance::bringToFrontRestoresAMinimisedWindow()
{
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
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
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PELMOR_EXECUTABLE), engineArgs);
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished();
    }
}

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
