// Where the client's Setting.xml files are found: fixture home folders of each Wine manager's
// layout, $APPDATA, the user's remembered choice, and folders that cannot be looked into.
#include "common/PelmorError.h"
#include "settings/ClientFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

namespace {
// A client's file holding a place in Osaka, another one in Tokyo.
QByteArray osakaFile()
{
    return ClientSettingFile(QStringLiteral("135.5"), QStringLiteral("34.6"));
}

QByteArray tokyoFile()
{
    return ClientSettingFile(QStringLiteral("139.7"), QStringLiteral("35.7"));
}
} // namespace

// Every test here builds its own TTestHome and stores in locals, so the tests share no fixture
// members and can run in any order. FindClientFiles() makes the search record, ResolveClientFile()
// combines it with the remembered choices, and most tests follow that path from folder tree to
// result.
class TestClientFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachLayout_found_data();
    void eachLayout_found();
    void appData_isTheOnePlaceLookedIn();
    void twoFound_severalUntilChosen_choiceSurvivesANewStore();
    void chosenFileGone_choiceDropped();
    void badFolders_namedAndPassedOver();
    void unreadablePrefix_named();
    void sameFileTwice_foundOnce();
    void checkClientFile_data();
    void checkClientFile();
};

void TestClientFiles::eachLayout_found_data()
{
    // The roaming column is relative to the home folder: eachLayout_found() joins it to
    // home.Path() itself, so a row must not start with a slash or "~".
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<bool>("emptyWineRoaming");
    QTest::newRow("~/.wine") << RoamingOf(QStringLiteral(".wine")) << false;
    QTest::newRow("winetricks") << RoamingOf(QStringLiteral(".local/share/wineprefixes/signalnow")) << false;
    QTest::newRow("Bottles") << RoamingOf(QStringLiteral(".local/share/bottles/bottles/SignalNow")) << false;
    QTest::newRow("Bottles as a Flatpak")
        << RoamingOf(QStringLiteral(".var/app/com.usebottles.bottles/data/bottles/bottles/SignalNow")) << false;
    QTest::newRow("Lutris") << RoamingOf(QStringLiteral("Games/signalnow")) << false;
    QTest::newRow("PlayOnLinux") << RoamingOf(QStringLiteral(".PlayOnLinux/wineprefix/SignalNow")) << false;
    // The second argument of RoamingOf() is the Windows user's folder name. Without it the path
    // has "users/taro", as the message expected in badFolders_namedAndPassedOver() shows, so this
    // row proves that the user part is matched as a wildcard and not by one fixed name.
    QTest::newRow("CrossOver, Windows user crossover")
        << RoamingOf(QStringLiteral(".cxoffice/SignalNow"), QStringLiteral("crossover")) << false;
    // This path is taken as it stands, without RoamingOf(), since the folder holds the client's
    // folder directly and has no drive_c above it.
    QTest::newRow("XDG config folder") << QStringLiteral(".config") << false;
    // With true, eachLayout_found() also makes the roaming folder of ~/.wine but puts nothing in
    // it. A search that stopped at the first existing roaming folder would then miss the files
    // under Games.
    QTest::newRow("an empty ~/.wine roaming folder does not hide a Lutris prefix")
        << RoamingOf(QStringLiteral("Games/signalnow")) << true;
}

// Runs once per layout row. Each row puts both editions' files into one roaming folder and expects
// exactly these two paths, so a file found twice or filed under the wrong edition fails the
// comparison.
void TestClientFiles::eachLayout_found()
{
    QFETCH(QString, roaming);
    QFETCH(bool, emptyWineRoaming);
    TTestHome home;
    if (emptyWineRoaming) {
        QVERIFY(QDir().mkpath(home.Path() + u'/' + RoamingOf(QStringLiteral(".wine"))));
    }
    // Lutris keeps native games beside prefixes: a folder that is no prefix is passed over.
    QVERIFY(QDir().mkpath(home.Path() + QStringLiteral("/Games/native-game/bin")));
    const QString express = home.Put(roaming, apExpress, tokyoFile());
    const QString professional = home.Put(roaming, apProfessional, tokyoFile());
    const TClientFileSearchRec search = FindClientFiles(home.Path());
    QCOMPARE(search.ExpressFiles, QStringList{express});
    QCOMPARE(search.ProfessionalFiles, QStringList{professional});
    // An exact comparison with an empty list, so the native-game folder must be passed over
    // silently and not reported as a problem, and neither may the layouts that don't exist in this
    // home.
    QCOMPARE(search.Problems, QStringList());
    // Looked holds the patterns searched, with the home folder shortened to "~", and not the
    // folders found. Both patterns are expected in every row, also where the home has no .cxoffice
    // at all.
    QVERIFY(search.Looked.contains(QStringLiteral("~/Games/*/drive_c/users/*/AppData/Roaming")));
    QVERIFY(search.Looked.contains(QStringLiteral("~/.cxoffice/*/drive_c/users/*/AppData/Roaming")));
    // A store on a home without any remembered choice. The single file is therefore picked because
    // it is the one candidate, which is why Chosen has to be false below although State is
    // cfFound.
    TClientFileChoices choices(home.Path());
    const TClientFileRec file = ResolveClientFile(apExpress, search, choices);
    QCOMPARE(file.State, TClientFileState::cfFound);
    QCOMPARE(file.Path, express);
    QVERIFY(!file.Chosen);
}

void TestClientFiles::appData_isTheOnePlaceLookedIn()
{
    TTestHome home;
    // A decoy: this Express file would be found by the search of the home folder. It has to stay
    // out of the result once APPDATA is set.
    home.Put(RoamingOf(QStringLiteral("Games/signalnow")),
             apExpress,
             ClientSettingFile(QStringLiteral("1"), QStringLiteral("2")));
    QTemporaryDir appData;
    // The trailing slash is added on purpose for the test: the expected paths below have a single
    // slash, and the text in Looked has none at its end, so the search must clean the value before
    // it uses it.
    qputenv("APPDATA", (appData.path() + u'/').toUtf8());
    WriteBytes(appData.filePath(QStringLiteral("SignalNowProfessional/Setting.xml")),
               ClientSettingFile(QStringLiteral("1"), QStringLiteral("2")));
    // Just the Professional file exists under APPDATA. An empty Express list together with one
    // Professional file shows that the home folder was not searched as well.
    const TClientFileSearchRec search = FindClientFiles(home.Path());
    QCOMPARE(search.ExpressFiles, QStringList());
    QCOMPARE(search.ProfessionalFiles,
             QStringList{appData.path() + QStringLiteral("/SignalNowProfessional/Setting.xml")});
    QCOMPARE(search.Looked, QStringList{QStringLiteral("$APPDATA (%1)").arg(appData.path())});
}

void TestClientFiles::twoFound_severalUntilChosen_choiceSurvivesANewStore()
{
    TTestHome home;
    QTemporaryDir data;
    const QString bottles =
        home.Put(RoamingOf(QStringLiteral(".local/share/bottles/bottles/SignalNow")), apExpress, osakaFile());
    const QString wine = home.Put(RoamingOf(QStringLiteral(".wine")), apExpress, tokyoFile());
    const TClientFileSearchRec search = FindClientFiles(home.Path());
    // The Bottles file was put first, yet ~/.wine is expected first: the order comes from the
    // search and not from when the files were made. The list of candidates below keeps the same
    // order.
    QCOMPARE(search.ExpressFiles, (QStringList{wine, bottles}));
    {
        // The inner block ends this store's life before the next one is made on the same folder,
        // so the choice has to travel through the settings file and not through the object.
        TClientFileChoices choices(data.path());
        const TClientFileRec several = ResolveClientFile(apExpress, search, choices);
        QCOMPARE(several.State, TClientFileState::cfSeveral);
        QCOMPARE(several.Candidates, (QStringList{wine, bottles}));
        // With two candidates and no choice no path is offered, so a caller must look at State
        // before it uses Path.
        QVERIFY(several.Path.isEmpty());
        choices.Remember(apExpress, bottles);
    }
    // The program started again: its settings read anew from its data folder.
    TClientFileChoices again(data.path());
    // The same search record is used again, so the change from cfSeveral to cfFound comes from the
    // remembered choice alone.
    const TClientFileRec chosen = ResolveClientFile(apExpress, search, again);
    QCOMPARE(chosen.State, TClientFileState::cfFound);
    QCOMPARE(chosen.Path, bottles);
    QVERIFY(chosen.Chosen);
    QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("Pelmor.ini"))));
    // The other edition has no choice of its own.
    QCOMPARE(ResolveClientFile(apProfessional, search, again).State, TClientFileState::cfNotFound);
}

void TestClientFiles::chosenFileGone_choiceDropped()
{
    TTestHome home;
    QTemporaryDir data;
    const QString lutris = home.Put(RoamingOf(QStringLiteral("Games/signalnow")), apProfessional, osakaFile());
    // This path is never created, so the remembered choice points at a missing file, and outside
    // every folder the search looks into.
    const QString elsewhere = data.filePath(QStringLiteral("old/Setting.xml"));
    TClientFileChoices choices(data.path());
    choices.Remember(apProfessional, elsewhere);
    const TClientFileRec file = ResolveClientFile(apProfessional, FindClientFiles(home.Path()), choices);
    // The dropped path is handed back in the record so that a caller can name it. Resolving then
    // goes on as if nothing had been chosen: one candidate is left, so it is found with Chosen
    // false.
    QCOMPARE(file.DroppedChoice, std::optional<QString>(elsewhere));
    QCOMPARE(file.State, TClientFileState::cfFound);
    QCOMPARE(file.Path, lutris);
    QVERIFY(!file.Chosen);
    // A store newly made on the same folder finds no choice, so dropping it has to reach the
    // settings file and not just the first store's memory.
    QCOMPARE(TClientFileChoices(data.path()).Chosen(apProfessional), std::nullopt);
}

void TestClientFiles::badFolders_namedAndPassedOver()
{
    TTestHome home;
    const QString games = home.Path() + QStringLiteral("/Games");
    QVERIFY(QDir().mkpath(games));
    // A link to itself, and two that lead to each other.
    QVERIFY(QFile::link(games + QStringLiteral("/loop"), games + QStringLiteral("/loop")));
    QVERIFY(QFile::link(games + QStringLiteral("/b"), games + QStringLiteral("/a")));
    QVERIFY(QFile::link(games + QStringLiteral("/a"), games + QStringLiteral("/b")));
    // A link back up to the manager's folder: looked at once, no deeper.
    QVERIFY(QFile::link(games, games + QStringLiteral("/up")));
    // A Setting.xml that is a folder.
    const QString folder =
        home.Path() + u'/' + RoamingOf(QStringLiteral(".wine")) + QStringLiteral("/SignalNowExpress/Setting.xml");
    // mkpath() makes the last part a folder too, so a folder named Setting.xml lies where the
    // Express file of ~/.wine would be.
    QVERIFY(QDir().mkpath(folder));
    const QString good =
        home.Put(RoamingOf(QStringLiteral(".cxoffice/SignalNow"), QStringLiteral("crossover")), apExpress, tokyoFile());
    const TClientFileSearchRec search = FindClientFiles(home.Path());
    // One good file among all the bad entries: each of them must be passed over without ending the
    // search, and the folder named Setting.xml must not count as a second candidate.
    QCOMPARE(search.ExpressFiles, QStringList{good});
    // The messages are joined and searched for parts, so the test depends neither on their order
    // nor on the rest of their wording. On failure the whole text is printed.
    const QString problems = search.Problems.join(u'\n');
    for (const QString& link :
         {QStringLiteral("~/Games/loop"), QStringLiteral("~/Games/a"), QStringLiteral("~/Games/b")}) {
        QVERIFY2(problems.contains(QStringLiteral("リンク \"%1\" の先をたどれない").arg(link)), qPrintable(problems));
    }
    QVERIFY2(
        problems.contains(QStringLiteral("\"~/.wine/drive_c/users/taro/AppData/Roaming/SignalNowExpress/Setting.xml\" "
                                         "はファイルではない")),
        qPrintable(problems));
    TClientFileChoices choices(home.Path());
    QCOMPARE(ResolveClientFile(apExpress, search, choices).Path, good);
}

void TestClientFiles::unreadablePrefix_named()
{
    TTestHome home;
    const QString users = home.Path() + QStringLiteral("/.local/share/wineprefixes/locked/drive_c/users");
    QVERIFY(QDir().mkpath(users + QStringLiteral("/taro/AppData/Roaming")));
    // Write permission alone: without the read bit the folder can't be listed, and without the
    // execute bit nothing below it can be reached, although the path under it exists.
    QVERIFY(QFile::setPermissions(users, QFileDevice::WriteOwner));
    if (::geteuid() == 0) {
        // The permissions are put back before QSKIP, because QSKIP returns from the test at once.
        QFile::setPermissions(users, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSKIP("root reads every folder whatever its mode");
    }
    const TClientFileSearchRec search = FindClientFiles(home.Path());
    // Put back before the comparison and not after it: a failing QCOMPARE returns immediately and
    // would leave a folder that can't be listed when the tree is to be removed.
    QFile::setPermissions(users, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(
        search.Problems,
        QStringList{QStringLiteral("フォルダー \"~/.local/share/wineprefixes/locked/drive_c/users\" を読めないため、"
                                   "その中は探していません。")});
}

void TestClientFiles::sameFileTwice_foundOnce()
{
    TTestHome home;
    const QString bottle = QStringLiteral(".local/share/bottles/bottles/SignalNow");
    const QString file = home.Put(RoamingOf(bottle), apExpress, tokyoFile());
    QVERIFY(QDir().mkpath(home.Path() + QStringLiteral("/Games")));
    // One bottle reached by two routes, as a Bottles folder and through a link as a Lutris prefix.
    // The expected path is the one without the link, so the two hits have to be recognised as one
    // file; otherwise the user would be asked to choose between a file and itself.
    QVERIFY(QFile::link(home.Path() + u'/' + bottle, home.Path() + QStringLiteral("/Games/SignalNow")));
    QCOMPARE(FindClientFiles(home.Path()).ExpressFiles, QStringList{file});
}

void TestClientFiles::checkClientFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");
    // An empty message means that the file must be accepted. Any other text is a part of the
    // message that the refusal must contain.
    QTest::addColumn<QString>("message");
    QTest::newRow("the client's file") << tokyoFile() << false << QString();
    QTest::newRow("no lon or lat: another program's file")
        << QByteArray("<?xml version=\"1.0\"?>\r\n<config><volume>3</volume></config>\r\n") << false
        << QStringLiteral("には経度と緯度（lon と lat の要素）がありません。SignalNowExpress "
                          "の設定ファイル（Setting.xml）ではないため、使いません。");
    // Half a position is refused like none at all. The expected text is just the start of the full
    // message in the row above.
    QTest::newRow("lon only") << QByteArray("<setting><lon>1</lon></setting>") << false
                              << QStringLiteral("には経度と緯度（lon と lat の要素）がありません。");
    // The empty bytes are not written in this row; they are what the final read of the folder is
    // compared with.
    QTest::newRow("a folder") << QByteArray() << true
                              << QStringLiteral(
                                     "はファイルではないため、SignalNowExpress の設定ファイルとして使えません。");
}

void TestClientFiles::checkClientFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Setting.xml"));
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        WriteBytes(path, bytes);
    }
    try {
        CheckClientFile(apExpress, path);
        // Reached when CheckClientFile() returned without throwing, which is right just for the
        // rows with an empty message.
        QVERIFY2(message.isEmpty(), "the file was taken");
    } catch (const EPelmorError& e) {
        // The message must also contain the full path, so that the user can tell which file was
        // refused.
        QVERIFY2(!message.isEmpty() && e.Message().contains(message) && e.Message().contains(path),
                 qPrintable(e.Message()));
    }
    // Only read.
    QCOMPARE(ReadBytes(path), bytes);
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestClientFiles)
#include "TestClientFiles.moc"
