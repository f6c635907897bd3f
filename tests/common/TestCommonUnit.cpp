/*
 * Checks three helpers of the program: where the settings file lives, how a timeout starts, ends
 * and restarts, and how the error log is written. The path tests steer the code through
 * environment variables, and the log tests point it at a temporary folder with SetExeDir before
 * calling WriteErrorLog, then read the bytes back. Both are state of the whole process, so each
 * test sets what it depends on. The timeout runs once on the real clock and once on a manual clock
 * that the test moves, which makes exact milliseconds checkable.
 */
#include "common/CommonUnit.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>

#include "tests/support/TestFiles.h"

namespace {
} // namespace

using namespace std::chrono_literals;

namespace {
// A clock that moves only when told to.
class TManualClock : public TPeriodClock
{
public:
    // Overwrites whatever was left of a running period: 400 ms into a 1 s period, a new start of 1
    // s leaves 1000 ms, not 600 ms.
    void StartPeriod(std::chrono::milliseconds period) override { FLeft = period; }
    void StopPeriod() override { FLeft.reset(); }

    // Emits at most one Elapsed per started period, however far the time jumps. Time beyond the
    // end is dropped, not carried into a later period.
    void Advance(std::chrono::milliseconds time)
    {
        if (!FLeft) {
            return;
        }
        *FLeft -= time;
        if (*FLeft <= std::chrono::milliseconds::zero()) {
            // Cleared before the signal goes out, because a directly connected slot may start the
            // next period at once; clearing afterwards would wipe that new period.
            FLeft.reset();
            Q_EMIT Elapsed();
        }
    }

private:
    // Empty while no period is running, which turns Advance into a no-op.
    std::optional<std::chrono::milliseconds> FLeft;
};
} // namespace

class TestCommonUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingFilePathFromAppData_data();
    void settingFilePathFromAppData();
    void wineRoamingFolderWhenNoAppData();
    void timeOutStates();
    void timeOutRestart();
    void errorLogCreatesAndAppends();
    void errorLogNeverFails_data();
    void errorLogNeverFails();
    void errorLogWritesNoLinkOrPipe_data();
    void errorLogWritesNoLinkOrPipe();
    void errorLogEntryIsOneCutLine();
    void errorLogBeginsAnewPastItsCap();
};

void TestCommonUnit::settingFilePathFromAppData_data()
{
    // The enum travels as an int and is cast back in the test, so QtTest needs no metatype for it.
    QTest::addColumn<int>("appType");
    QTest::addColumn<QString>("folder");
    QTest::newRow("Express") << int(apExpress) << QStringLiteral("SignalNowExpress");
    QTest::newRow("Professional") << int(apProfessional) << QStringLiteral("SignalNowProfessional");
    QTest::newRow("Kunren means Professional") << int(apKunren) << QStringLiteral("SignalNowProfessional");
}

void TestCommonUnit::settingFilePathFromAppData()
{
    QFETCH(int, appType);
    QFETCH(QString, folder);
    // The value ends in a slash while the expected path has a single one there, so joining must
    // not double it.
    qputenv("APPDATA", QByteArray("/tmp/roaming/"));
    QCOMPARE(GetSettingFilePath(TAppType(appType)), QStringLiteral("/tmp/roaming/%1/Setting.xml").arg(folder));
    qunsetenv("APPDATA");
}

void TestCommonUnit::wineRoamingFolderWhenNoAppData()
{
    QTemporaryDir prefix;
    qunsetenv("APPDATA");
    qputenv("WINEPREFIX", prefix.path().toUtf8());
    qputenv("USER", QByteArray("taro"));
    // Without the prefix's roaming folder the XDG config folder is used.
    QVERIFY(!GetAppDataFolder().startsWith(prefix.path()));
    const QString roaming = prefix.path() + QStringLiteral("/drive_c/users/taro/AppData/Roaming");
    // The environment stays the same between the calls before and after this line; only the folder
    // appears. The lookup must therefore test for the folder each time and not remember its first
    // answer.
    QVERIFY(QDir().mkpath(roaming));
    QCOMPARE(GetAppDataFolder(), roaming);
    QCOMPARE(GetSettingFilePath(apExpress), roaming + QStringLiteral("/SignalNowExpress/Setting.xml"));
    qunsetenv("WINEPREFIX");
}

void TestCommonUnit::timeOutStates()
{
    TTimeOut timeOut;
    // A timeout that was never started already counts as timed out.
    QVERIFY(timeOut.IsTimeOut());
    timeOut.Start(1s);
    QVERIFY(!timeOut.IsTimeOut());
    QSignalSpy fired(&timeOut, &TTimeOut::TimedOut);
    // The wait returns as soon as the signal arrives; 5000 ms is only the upper limit, leaving
    // slack for a slow machine on a 1 s period.
    QVERIFY(fired.wait(5000));
    QVERIFY(timeOut.IsTimeOut());
    timeOut.Start(10s);
    QVERIFY(!timeOut.IsTimeOut());
    timeOut.Stop();
    QVERIFY(timeOut.IsTimeOut());
    // A stopped period never fires.
    QVERIFY(!fired.wait(200) || fired.count() == 1);
}

void TestCommonUnit::timeOutRestart()
{
    // Started again before its end, a period runs its full length from the restart, not from
    // the first start; a stopped one never ends. The clock is moved by hand.
    TManualClock clock;
    // The timeout holds a pointer to the clock, so the clock is declared first and is destroyed
    // last.
    TTimeOut timeOut(nullptr, &clock);
    QSignalSpy fired(&timeOut, &TTimeOut::TimedOut);
    timeOut.Start(1s);
    clock.Advance(400ms);
    QVERIFY(fired.isEmpty());
    timeOut.Start(1s);
    clock.Advance(999ms); // 1399 ms after the first start
    QVERIFY(fired.isEmpty());
    QVERIFY(!timeOut.IsTimeOut());
    // Exactly 1 ms is left (1000 - 999), so the period ends when the remainder reaches zero, not
    // once it has gone below.
    clock.Advance(1ms);
    QCOMPARE(fired.count(), 1);
    QVERIFY(timeOut.IsTimeOut());
    clock.Advance(5000ms); // once per start
    QCOMPARE(fired.count(), 1);
    timeOut.Start(2s);
    clock.Advance(1000ms);
    // Stopped with 1000 ms of the 2000 left. IsTimeOut turns true although no signal is sent, so
    // the count stays at 1 from the first period.
    timeOut.Stop();
    clock.Advance(5000ms);
    QCOMPARE(fired.count(), 1);
    QVERIFY(timeOut.IsTimeOut());
}

void TestCommonUnit::errorLogCreatesAndAppends()
{
    QTemporaryDir dir;
    // A folder name outside ASCII shows that the path survives conversion to the file system's
    // encoding.
    const QString folder = dir.filePath(QStringLiteral("地震ツール"));
    QVERIFY(QDir().mkpath(folder));
    SetExeDir(folder);
    const QString log = folder + QStringLiteral("/Error.log");
    WriteErrorLog(QStringLiteral("TAreaCode.Create"), QStringLiteral("リソースがありません"));
    const QByteArray first = QStringLiteral("TAreaCode.Create:リソースがありません").toUtf8();
    QCOMPARE(ReadBytes(log), first);
    WriteErrorLog(QStringLiteral("TAreaCode.setAddress"), QStringLiteral("x"));
    // The comparison is byte for byte: UTF-8 without a byte order mark, and nothing between one
    // entry and the next.
    QCOMPARE(ReadBytes(log), first + QByteArray("TAreaCode.setAddress:x"));
}

void TestCommonUnit::errorLogNeverFails_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("log is a folder") << QStringLiteral("folder");
    QTest::newRow("exe dir is a file") << QStringLiteral("file");
    QTest::newRow("path too long") << QStringLiteral("long");
}

void TestCommonUnit::errorLogNeverFails()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    // The "missing" row keeps this value: a folder that is never made.
    QString exeDir = dir.filePath(QStringLiteral("missing"));
    if (what == QLatin1String("folder")) {
        exeDir = dir.path();
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Error.log"))));
    } else if (what == QLatin1String("file")) {
        exeDir = dir.filePath(QStringLiteral("plain"));
        QFile f(exeDir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("long")) {
        // A single name of 5000 characters, far above the usual limit of 255 bytes for a name, so
        // the system refuses the path itself.
        exeDir = dir.path() + u'/' + QString(5000, u'a');
    }
    SetExeDir(exeDir);
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("msg")); // must neither throw nor crash
    // isFile is false both for a path that doesn't exist and for a folder, so the check also fits
    // the row where Error.log is a directory.
    QVERIFY(!QFileInfo(exeDir + QStringLiteral("/Error.log")).isFile());
}

void TestCommonUnit::errorLogWritesNoLinkOrPipe_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a link to another file") << QStringLiteral("link");
    QTest::newRow("a link to nowhere, which would make the file") << QStringLiteral("dangling");
    QTest::newRow("a pipe, which would hold the program") << QStringLiteral("fifo");
}

void TestCommonUnit::errorLogWritesNoLinkOrPipe()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    SetExeDir(dir.path());
    const QString log = dir.filePath(QStringLiteral("Error.log"));
    const QString target = dir.filePath(QStringLiteral("target"));
    if (what == QLatin1String("link")) {
        WriteBytes(target, "the user's own file\n");
        QVERIFY(QFile::link(target, log));
    } else if (what == QLatin1String("dangling")) {
        QVERIFY(QFile::link(target, log));
    } else {
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {log}), 0);
    }
    // Opening a pipe for writing normally blocks until a reader appears, and there is none here.
    // For the "fifo" row, getting past this call is the real check.
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("the page's text"));
    if (what == QLatin1String("link")) {
        QCOMPARE(ReadBytes(target), QByteArray("the user's own file\n"));
    } else if (what == QLatin1String("dangling")) {
        QVERIFY(!QFileInfo::exists(target));
    }
    // The links must still be links afterwards, so the log may not replace them with a regular
    // file either.
    QCOMPARE(QFileInfo(log).isSymLink(), what != QLatin1String("fifo"));
}

void TestCommonUnit::errorLogEntryIsOneCutLine()
{
    QTemporaryDir dir;
    SetExeDir(dir.path());
    QString message;
    // Makes 12890 characters in all, from 4 for "行0" with its break to 7 for a four-digit line,
    // enough to force the cut.
    for (int line = 0; line < 2000; ++line) {
        message += QStringLiteral("行%1\r\n").arg(line);
    }
    WriteErrorLog(QStringLiteral("ctx"), message);
    const QString written = QString::fromUtf8(ReadBytes(dir.filePath(QStringLiteral("Error.log"))));
    QVERIFY(!written.contains(u'\n') && !written.contains(u'\r'));
    QVERIFY2(written.startsWith(QStringLiteral("ctx:行0<U+000d><U+000a>行1<U+000d><U+000a>")),
             qPrintable(written.left(80)));
    // The ellipsis marks the cut. Each break character becomes 8 characters, so a four-digit line
    // grows from 7 to 21; that is why the size is checked against a multiple of the entry length.
    QVERIFY(written.endsWith(QStringLiteral("…")));
    // The message's first errorLogEntryLength characters, each break written as two codes.
    QVERIFY2(written.size() < 4 * errorLogEntryLength, qPrintable(QString::number(written.size())));
}

void TestCommonUnit::errorLogBeginsAnewPastItsCap()
{
    QTemporaryDir dir;
    SetExeDir(dir.path());
    const QString log = dir.filePath(QStringLiteral("Error.log"));
    // Filled to exactly errorLogMaxBytes: reaching the cap is already enough for the next entry to
    // begin a new log.
    const QByteArray full(errorLogMaxBytes, 'x');
    WriteBytes(log, full);
    // With an older ".1" in place, the full log has to replace it, so just one earlier log is
    // kept.
    WriteBytes(log + QStringLiteral(".1"), "the one before");
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("next"));
    QCOMPARE(ReadBytes(log), QByteArray("ctx:next"));
    QCOMPARE(ReadBytes(log + QStringLiteral(".1")), full);
    // Below the cap, entries are appended.
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("more"));
    QCOMPARE(ReadBytes(log), QByteArray("ctx:nextctx:more"));
}

// Runs under a QCoreApplication, which needs no display but supplies the event loop that
// QSignalSpy::wait relies on.
QTEST_GUILESS_MAIN(TestCommonUnit)
#include "TestCommonUnit.moc"
