// Finding the client's running processes: the rules on a process's executable and command line,
// a small /proc tree for the owner, and real stand-in processes started here.
#include "settings/RunningClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
// Wine command lines carry Windows paths like these. The edition's name is in the folder as well
// as in the file name, so rows further down check that the folder alone is not enough.
const QString wineExpress = QStringLiteral("C:\\Program Files\\SignalNowExpress\\SignalNowExpress.exe");
const QString wineProfessional = QStringLiteral("C:\\Program Files\\SignalNowProfessional\\SignalNowProfessional.exe");
// An account that is not the one running the tests.
constexpr uint otherUid = 65534;
} // namespace

// QTest runs each slot that has a _data partner once for each row, and calls cleanup after every
// row, also when a check failed or the row was skipped. Whatever a row starts or copies therefore
// has to be held in the two fields below, or it would outlive the row.
class TestRunningClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void editionOfProcess_data();
    void editionOfProcess();
    void procTree_onlyTheUsersClients();
    void standIn_found_data();
    void standIn_found();
    void notTheClient_data();
    void notTheClient();

private:
    // Starts a process that the test ends in cleanup.
    QProcess* start(const QString& program, const QStringList& arguments);
    // A copy of sleep under the given name, in a folder every user may enter.
    QString sleepCopy(const QString& name);

    // Owns the started processes. The vector holds pointers, so the raw QProcess* that start
    // returns stays valid when the vector grows, until cleanup clears it.
    std::vector<std::unique_ptr<QProcess>> FProcesses;
    // Null until a row first calls sleepCopy. Resetting it deletes the folder together with the
    // copies in it.
    std::unique_ptr<QTemporaryDir> FFolder;
};

void TestRunningClient::cleanup()
{
    for (const std::unique_ptr<QProcess>& process : FProcesses) {
        process->kill();
        process->waitForFinished();
    }
    FProcesses.clear();
    // Last, so that no process is still running from a file in the folder when it is removed.
    FFolder.reset();
}

// Returns a borrowed pointer, or nullptr when the program could not be started. In that case the
// reason is logged and nothing is kept for cleanup. Success means only that the named program was
// launched: when bash or setpriv then replaces itself with another program, that happens later,
// and the caller has to wait for it.
QProcess* TestRunningClient::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        qWarning() << program << process->errorString();
        return nullptr;
    }
    FProcesses.push_back(std::move(process));
    return FProcesses.back().get();
}

// Returns the path of the copy, or an empty string when sleep is not found or cannot be copied.
// QFile::copy does not overwrite, so asking for the same name twice within one row also gives the
// empty string.
QString TestRunningClient::sleepCopy(const QString& name)
{
    if (!FFolder) {
        FFolder = std::make_unique<QTemporaryDir>();
        // QTemporaryDir makes a folder that only its owner may enter. Without the group and other
        // bits, the process started as another user could not reach its executable.
        QFile::setPermissions(FFolder->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    const QString copy = FFolder->filePath(name);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty() || !QFile::copy(sleep, copy)) {
        return {};
    }
    // The copy keeps the permissions of sleep itself and gains execute for everyone, which the
    // other user's process needs.
    QFile::setPermissions(copy, QFile::permissions(sleep) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return copy;
}

void TestRunningClient::editionOfProcess_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<int>("edition"); // -1: not the client
    const QString preloader = QStringLiteral("/usr/lib/wine/wine64-preloader");
    QTest::newRow("native, by its executable")
        << "/opt/client/SignalNowExpress" << QStringList{"/opt/client/SignalNowExpress"} << int(apExpress);
    QTest::newRow("native, other case, with .EXE")
        << "/opt/client/signalnowprofessional.EXE" << QStringList{"signalnowprofessional.EXE"} << int(apProfessional);
    QTest::newRow("native, its command line unreadable: the executable is enough")
        << "/tmp/SignalNowExpress" << QStringList{} << int(apExpress);
    // The executable is Wine's own and says nothing about the client, so from here on the edition
    // has to come from the command line.
    QTest::newRow("Wine: the first argument is the Windows path")
        << preloader << QStringList{wineExpress} << int(apExpress);
    // The folder is in its short form, PROGRA~1, and the file name in capitals: the comparison
    // must ignore case and must not depend on the full folder path.
    QTest::newRow("Wine: Professional in capitals")
        << preloader << QStringList{"C:\\PROGRA~1\\SIGNALNOWPROFESSIONAL\\SIGNALNOWPROFESSIONAL.EXE"}
        << int(apProfessional);
    QTest::newRow("Wine: the Unix path of the program")
        << preloader << QStringList{"/home/u/.wine/drive_c/Program Files/SignalNowExpress/SignalNowExpress.exe", "/min"}
        << int(apExpress);
    QTest::newRow("Wine's loader starting the client")
        << "/usr/lib/wine/wine64" << QStringList{"wine", wineProfessional} << int(apProfessional);
    // Two loader entries come before the program. Both are passed over, and the third argument
    // decides the edition.
    QTest::newRow("Wine's preloader before the loader")
        << preloader << QStringList{preloader, "/usr/lib/wine/wine64", wineExpress} << int(apExpress);
    // From here on the client is named somewhere, but it is not the program being run, so the
    // expected result is -1.
    QTest::newRow("a search for the name")
        << "/usr/bin/grep" << QStringList{"grep", "-r", "SignalNowExpress", "."} << -1;
    QTest::newRow("an editor on the client's settings")
        << "/usr/bin/less" << QStringList{"less", "/home/u/.wine/drive_c/SignalNowExpress/Setting.xml"} << -1;
    QTest::newRow("a program given the client's path as a later argument")
        << "/usr/bin/file" << QStringList{"file", wineExpress} << -1;
    // The counterpart of the loader rows above: the first entry that is not a loader is the
    // program. Here that is notepad.exe, and the client's path after it must not be considered.
    QTest::newRow("Wine running another program with the client's path as its argument")
        << preloader << QStringList{"C:\\windows\\system32\\notepad.exe", wineExpress} << -1;
    QTest::newRow("Wine's loader starting another program")
        << "/usr/lib/wine/wine64" << QStringList{"wine", "notepad.exe", wineExpress} << -1;
    QTest::newRow("a name that only begins with the edition's")
        << "/opt/SignalNowExpressUpdater.exe" << QStringList{"SignalNowExpressUpdater.exe"} << -1;
    // Only the last part of the path counts. Here that is launcher, although the folder has
    // exactly the edition's name.
    QTest::newRow("a program in the edition's folder")
        << "/opt/SignalNowExpress/launcher" << QStringList{"/opt/SignalNowExpress/launcher"} << -1;
    QTest::newRow("another extension") << "/opt/SignalNowExpress.exe.old" << QStringList{"SignalNowExpress.exe.old"}
                                       << -1;
    QTest::newRow("a kernel thread: nothing to read") << "" << QStringList{} << -1;
}

void TestRunningClient::editionOfProcess()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, commandLine);
    QFETCH(int, edition);
    const std::optional<TAppType> found = EditionOfProcess(executable, commandLine);
    // An empty optional becomes -1, the table's mark for a process that is not the client.
    QCOMPARE(found ? int(*found) : -1, edition);
}

void TestRunningClient::procTree_onlyTheUsersClients()
{
    // A /proc tree as the kernel shows it: a folder per process owned by the process's user, exe
    // a link to the executable, cmdline the arguments each ended by a NUL.
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    struct TProcessRec
    {
        const char* Id;
        const char* Executable; // nullptr: exe cannot be read
        QStringList Arguments;
        bool OtherUser;
        int Padding = 0; // NULs after the arguments, as Wine leaves them when it rewrites them
    };
    // For the current user, 100, 101 and 106 are to be found; for the other user, 103 and 104. 102
    // has the name only as an argument, 105 has neither an exe link nor any arguments, and sys is
    // not a process number though its content would match. In 106 the link target ends in "
    // (deleted)", which the kernel adds once the executable has been removed.
    const TProcessRec processes[] = {
        {"100", "/opt/x/SignalNowExpress", {"/opt/x/SignalNowExpress", "300"}, false},
        {"101", "/usr/lib/wine/wine64-preloader", {wineProfessional}, false, 3},
        {"102", "/usr/bin/grep", {"grep", "SignalNowExpress"}, false},
        {"103", "/opt/x/SignalNowExpress", {"/opt/x/SignalNowExpress"}, true},
        {"104", "/usr/lib/wine/wine64-preloader", {wineExpress}, true},
        {"105", nullptr, {}, false},
        {"106", "/tmp/SignalNowExpress (deleted)", {"/tmp/SignalNowExpress"}, false},
        {"sys", "/opt/x/SignalNowExpress", {"SignalNowExpress"}, false},
    };
    // Only root may give a folder to another user, so this decides which of the checks below can
    // be made.
    const bool canChown = ::geteuid() == 0;
    for (const TProcessRec& process : processes) {
        const QString folder = proc.filePath(QString::fromLatin1(process.Id));
        QVERIFY(QDir().mkpath(folder));
        if (process.Executable != nullptr) {
            // A symbolic link may point to a file that does not exist, so none of these programs
            // has to be installed.
            QVERIFY(QFile::link(QString::fromUtf8(process.Executable), folder + QStringLiteral("/exe")));
        }
        QFile cmdline(folder + QStringLiteral("/cmdline"));
        QVERIFY(cmdline.open(QIODevice::WriteOnly));
        for (const QString& argument : process.Arguments) {
            cmdline.write(argument.toUtf8() + '\0');
        }
        // With Padding 3, process 101 ends in four NULs: the one that closes its argument and
        // three more. For 105 the file stays empty.
        cmdline.write(QByteArray(process.Padding, '\0'));
        cmdline.close();
        if (process.OtherUser && canChown) {
            // Only the folder changes hands; exe and cmdline inside it stay with the user running
            // the test. The search therefore has to take the owner from the folder.
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), otherUid, otherUid), 0);
        }
    }
    // "self" links to a process folder, as in /proc.
    QVERIFY(QFile::link(proc.filePath(QStringLiteral("100")), proc.filePath(QStringLiteral("self"))));

    // Turns the clients into texts such as "100:SignalNowExpress". They are sorted so that the
    // comparison does not depend on the order in which the folders are listed.
    const auto ids = [](const QList<TRunningClientRec>& clients) {
        QStringList found;
        for (const TRunningClientRec& client : clients) {
            found.append(QStringLiteral("%1:%2").arg(client.ProcessId).arg(EditionName(client.AppType)));
        }
        found.sort();
        return found;
    };
    const QList<TRunningClientRec> mine = RunningClientsInProc(proc.path(), ::getuid());
    // Without root the count is five: 100, 101 and 106 as before, plus 103 and 104, which could
    // not be given away. Nothing belongs to otherUid then, so that search has to come back empty.
    if (!canChown) {
        // Every folder is the current user's: the other user's stand-ins count as the user's own.
        QCOMPARE(ids(mine).size(), 5);
        QCOMPARE(RunningClientsInProc(proc.path(), otherUid).size(), 0);
        QSKIP("the other user's processes need a folder owned by another user (chown needs root)");
    }
    QCOMPARE(ids(mine), QStringList({"100:SignalNowExpress", "101:SignalNowProfessional", "106:SignalNowExpress"}));
    // 100 and 106 are both Express, yet the edition is listed once.
    QCOMPARE(RunningEditions(mine), QList<TAppType>({apExpress, apProfessional}));
    // The other user's clients are there, and taken only when asked for that user.
    QCOMPARE(ids(RunningClientsInProc(proc.path(), otherUid)),
             QStringList({"103:SignalNowExpress", "104:SignalNowExpress"}));
    // A tree that is not there gives an empty list, not an error.
    QCOMPARE(RunningClientsInProc(proc.filePath(QStringLiteral("missing")), ::getuid()).size(), 0);
}

void TestRunningClient::standIn_found_data()
{
    QTest::addColumn<QString>("name");        // a copy of sleep under this name
    QTest::addColumn<QString>("windowsPath"); // or sleep with this first argument, as Wine shows it
    QTest::addColumn<int>("edition");
    // Each row fills either name or windowsPath. An empty name is what sends standIn_found to the
    // shell.
    QTest::newRow("a copy of sleep named SignalNowExpress") << "SignalNowExpress"
                                                            << "" << int(apExpress);
    QTest::newRow("a copy named signalnowprofessional.exe") << "signalnowprofessional.exe"
                                                            << "" << int(apProfessional);
    QTest::newRow("Wine's command line of Express") << "" << wineExpress << int(apExpress);
    QTest::newRow("Wine's command line of Professional") << "" << wineProfessional << int(apProfessional);
}

void TestRunningClient::standIn_found()
{
    QFETCH(QString, name);
    QFETCH(QString, windowsPath);
    QFETCH(int, edition);
    QProcess* process = nullptr;
    if (!name.isEmpty()) {
        const QString copy = sleepCopy(name);
        QVERIFY(!copy.isEmpty());
        process = start(copy, {QStringLiteral("300")});
    } else {
        // The shell replaces itself with sleep, whose first argument is then the Windows path.
        process = start(QStringLiteral("bash"),
                        {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep 300"), windowsPath});
    }
    QVERIFY(process != nullptr);
    // Replacing a program by exec keeps the process number, so the number of the shell is also
    // that of the sleep it turns into.
    const qint64 id = process->processId();
    const auto edition_of_stand_in = [id]() -> int {
        for (const TRunningClientRec& client : RunningClients()) {
            if (client.ProcessId == id) {
                return int(client.AppType);
            }
        }
        return -1;
    };
    // Tried again until it holds or the time is up: right after start the shell may not have
    // become sleep yet, and a single look could still see bash.
    QTRY_COMPARE(edition_of_stand_in(), edition);
    // Checked with contains, because a real client may be running on the same machine and add its
    // own edition.
    QVERIFY(RunningEditions(RunningClients()).contains(TAppType(edition)));
    // Only looked at.
    QCOMPARE(process->state(), QProcess::Running);
}

void TestRunningClient::notTheClient_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("arguments that merely name the client") << false;
    QTest::newRow("the client's name, run by another user") << true;
}

void TestRunningClient::notTheClient()
{
    QFETCH(bool, otherUser);
    QProcess* process = nullptr;
    if (otherUser) {
        if (::geteuid() != 0) {
            QSKIP("starting a process as another user needs root");
        }
        const QString copy = sleepCopy(QStringLiteral("SignalNowExpress"));
        QVERIFY(!copy.isEmpty());
        // setpriv replaces itself with the copy, now running as the other user.
        process = start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(otherUid),
                         QStringLiteral("--regid=%1").arg(otherUid),
                         QStringLiteral("--clear-groups"),
                         copy,
                         QStringLiteral("300")});
        QVERIFY(process != nullptr);
        const qint64 id = process->processId();
        // Found as that user's client: the owner alone keeps it out of the current user's.
        const auto asOtherUser = [id] {
            const QList<TRunningClientRec> clients = RunningClientsInProc(QStringLiteral("/proc"), otherUid);
            return std::any_of(clients.cbegin(), clients.cend(), [id](const TRunningClientRec& c) {
                return c.ProcessId == id;
            });
        };
        // Without this wait the loop below could look while the process is still setpriv, which is
        // not the client under any owner, and would pass without having tested the owner rule.
        QTRY_VERIFY(asOtherUser());
    } else {
        // cat reads its input (kept open) before the files named after it.
        process = start(QStringLiteral("cat"), {QStringLiteral("-"), wineExpress, QStringLiteral("SignalNowExpress")});
        QVERIFY(process != nullptr);
    }
    const qint64 id = process->processId();
    // Compared by process number, not by expecting an empty list, since the user's real client may
    // be running during the test.
    for (const TRunningClientRec& client : RunningClients()) {
        QVERIFY2(client.ProcessId != id, qPrintable(client.Program));
    }
    // A process that had already ended would be missing from the list as well, so the loop above
    // proves something only if this one is still running.
    QCOMPARE(process->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestRunningClient)
#include "TestRunningClient.moc"
