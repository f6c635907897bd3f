#include "common/CommonUnit.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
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
    void filesBesideWritableExecutable();
    void filesInDataFolderWhenReadOnlyOrInstalled_data();
    void filesInDataFolderWhenReadOnlyOrInstalled();
};

void TestCommonUnit::settingFilePathFromAppData_data()
{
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
    QVERIFY(QDir().mkpath(roaming));
    QCOMPARE(GetAppDataFolder(), roaming);
    QCOMPARE(GetSettingFilePath(apExpress), roaming + QStringLiteral("/SignalNowExpress/Setting.xml"));
    qunsetenv("WINEPREFIX");
}

void TestCommonUnit::timeOutStates()
{
    TTimeOut timeOut;
    QVERIFY(timeOut.IsTimeOut());
    timeOut.Start(1);
    QVERIFY(!timeOut.IsTimeOut());
    QSignalSpy fired(&timeOut, &TTimeOut::TimedOut);
    QVERIFY(fired.wait(5000));
    QVERIFY(timeOut.IsTimeOut());
    timeOut.Start(10);
    QVERIFY(!timeOut.IsTimeOut());
    timeOut.Stop();
    QVERIFY(timeOut.IsTimeOut());
    // A stopped period never fires.
    QVERIFY(!fired.wait(200) || fired.count() == 1);
}

void TestCommonUnit::timeOutRestart()
{
    TTimeOut timeOut;
    timeOut.Start(1);
    QTest::qWait(600);
    timeOut.Start(1); // the full period again
    QTest::qWait(600);
    QVERIFY(!timeOut.IsTimeOut());
    QTRY_VERIFY_WITH_TIMEOUT(timeOut.IsTimeOut(), 5000);
}

void TestCommonUnit::errorLogCreatesAndAppends()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("地震ツール"));
    QVERIFY(QDir().mkpath(folder));
    SetExeDir(folder);
    const QString log = folder + QStringLiteral("/Error.log");
    WriteErrorLog(QStringLiteral("TAreaCode.Create"), QStringLiteral("リソースがありません"));
    const QByteArray first = QStringLiteral("TAreaCode.Create:リソースがありません").toUtf8();
    QCOMPARE(readBytes(log), first);
    WriteErrorLog(QStringLiteral("TAreaCode.setAddress"), QStringLiteral("x"));
    QCOMPARE(readBytes(log), first + QByteArray("TAreaCode.setAddress:x"));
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
    QString exeDir = dir.filePath(QStringLiteral("missing"));
    if (what == QLatin1String("folder")) {
        exeDir = dir.path();
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Error.log"))));
    } else if (what == QLatin1String("file")) {
        exeDir = dir.filePath(QStringLiteral("plain"));
        QFile f(exeDir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("long")) {
        exeDir = dir.path() + u'/' + QString(5000, u'a');
    }
    SetExeDir(exeDir);
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("msg")); // must neither throw nor crash
    QVERIFY(!QFileInfo(exeDir + QStringLiteral("/Error.log")).isFile());
}

void TestCommonUnit::filesBesideWritableExecutable()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("展開先"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(FilesFolderFor(folder), folder);
    // The probe leaves nothing behind.
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestCommonUnit::filesInDataFolderWhenReadOnlyOrInstalled_data()
{
    QTest::addColumn<QString>("what");
    // /proc takes no new file even from root, who writes anywhere else (CI runs as root).
    QTest::newRow("read-only for every user (/proc)") << QStringLiteral("proc");
    QTest::newRow("folder without write permission") << QStringLiteral("mode");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("installed: bin beside share, writable") << QStringLiteral("installed");
    QTest::newRow("build folder (CMakeCache.txt), writable") << QStringLiteral("build");
}

void TestCommonUnit::filesInDataFolderWhenReadOnlyOrInstalled()
{
    QFETCH(QString, what);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("PelmorTest"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(data).removeRecursively();

    QTemporaryDir dir;
    QString exeFolder = dir.filePath(QStringLiteral("missing"));
    if (what == QLatin1String("proc")) {
        exeFolder = QStringLiteral("/proc");
    } else if (what == QLatin1String("mode")) {
        exeFolder = dir.path();
        QVERIFY(QFile::setPermissions(exeFolder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFile probe(exeFolder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(exeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("This user writes into folders without write permission (root)");
        }
    } else if (what == QLatin1String("installed")) {
        exeFolder = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(exeFolder));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share/applications"))));
        QFile entry(dir.filePath(QStringLiteral("share/applications/org.pelmor.Pelmor.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("build")) {
        exeFolder = dir.path();
        QFile cache(dir.filePath(QStringLiteral("CMakeCache.txt")));
        QVERIFY(cache.open(QIODevice::WriteOnly));
    }
    const QString chosen = FilesFolderFor(exeFolder);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(chosen, QDir::cleanPath(data));
    QVERIFY(QFileInfo(data).isDir());

    // The log then lands in the data folder.
    SetExeDir(chosen);
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("読めません"));
    QCOMPARE(readBytes(data + QStringLiteral("/Error.log")), QStringLiteral("ctx:読めません").toUtf8());
    QDir(data).removeRecursively();
}

QTEST_GUILESS_MAIN(TestCommonUnit)
#include "TestCommonUnit.moc"
