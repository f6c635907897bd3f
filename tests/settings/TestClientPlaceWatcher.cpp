// The watch of the written settings files: another process (a shell run here) writes the file
// the way programs do, and the watcher tells when the place written was changed back.
#include "common/NumberFormat.h"
#include "settings/ClientPlaceWatcher.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "tests/support/ClientSettingFile.h"
#include "tests/support/TestAppData.h"

namespace {
// A place in the Express file's datum, whatever edition it is written to; settingFile() converts
// it when needed. The area code is a plain C string so that the places below can be constexpr.
struct TPlaceRec
{
    long double Longitude;
    long double Latitude;
    const char* AreaCode;
};
constexpr TPlaceRec osaka{135.5023L, 34.6937L, "520"};
constexpr TPlaceRec tokyo{139.7L, 35.7L, "350"};
constexpr TPlaceRec sapporo{141.3507484L, 43.0686069L, "100"};

// A settings file as the client writes it; the Professional edition's in the Tokyo datum.
QByteArray settingFile(TAppType appType, const TPlaceRec& place, const QString& pref = QStringLiteral("大阪府"))
{
    TLonLatRec point{place.Longitude, place.Latitude};
    if (appType != apExpress) {
        point = ConvertToTokyoDatum(point);
    }
    return TClientSettingFile()
        .Lon(FloatToText(point.Longitude))
        .Lat(FloatToText(point.Latitude))
        .AreaCode(QString::fromLatin1(place.AreaCode))
        .Amp(QStringLiteral("1.5"))
        .Pref(pref)
        .City(QStringLiteral("大阪市北区"))
        .Utf8();
}

// Keeps the arguments of one PlaceChangedBack signal, so that a test can check them after the
// event loop has run.
struct TChangedBackRec
{
    TAppType AppType;
    TClientPlaceRec Written;
    TClientPlaceRec Now;
};
} // namespace

// Each test goes the same way: writeAndWatch() leaves the tokyo place written and watched,
// otherProcessWrites() changes the file from a shell and waits for FileChanged, and then
// FChangedBack shows what the watcher told.
class TestClientPlaceWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void changedBack_toldOncePerWrite_data();
    void changedBack_toldOncePerWrite();
    void noOtherPlace_notTold_data();
    void noOtherPlace_notTold();

private:
    QString path(TAppType appType) const { return GetSettingFilePath(appType); }
    void put(const QString& file, const QByteArray& bytes) const;
    // The client's old place in its file, then the place written by the tool, then watched.
    void writeAndWatch(TAppType appType);
    // Runs a shell command with $1 the edition's file and $2 the file with the content given, then
    // waits until the watcher has seen the file change.
    void otherProcessWrites(TAppType appType, const QString& command, const QByteArray& content);

    std::unique_ptr<TTestAppData> FAppData;
    std::unique_ptr<TClientPlaceWatcher> FWatcher;
    // Records FileChanged, which comes for any change seen. It serves as the signal that the
    // watcher has noticed a write, even where no PlaceChangedBack is expected.
    std::unique_ptr<QSignalSpy> FChanged;
    QList<TChangedBackRec> FChangedBack;
};

void TestClientPlaceWatcher::init()
{
    FAppData = std::make_unique<TTestAppData>();
    FWatcher = std::make_unique<TClientPlaceWatcher>();
    FChanged = std::make_unique<QSignalSpy>(FWatcher.get(), &TClientPlaceWatcher::FileChanged);
    // The test object lives through all rows, so records of the row before must be cleared. The
    // connection needs no such care: it ends with the watcher that cleanup() destroys.
    FChangedBack.clear();
    connect(FWatcher.get(),
            &TClientPlaceWatcher::PlaceChangedBack,
            this,
            [this](TAppType appType, const TClientPlaceRec& written, const TClientPlaceRec& now) {
                FChangedBack.append({appType, written, now});
            });
}

void TestClientPlaceWatcher::cleanup()
{
    // The spy goes before the watcher it listens to, and the watcher before the folder it watches,
    // so that taking the folder away isn't noticed as one more change.
    FChanged.reset();
    FWatcher.reset();
    FAppData.reset();
}

void TestClientPlaceWatcher::put(const QString& file, const QByteArray& bytes) const
{
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// Leaves the edition's file with the tokyo place, although it first held osaka. Tests then write
// osaka again to play a client that restores its old place.
void TestClientPlaceWatcher::writeAndWatch(TAppType appType)
{
    put(path(appType), settingFile(appType, osaka));
    TLonLatRec point{tokyo.Longitude, tokyo.Latitude};
    // WriteSettingFile() is given the numbers as they are to stand in the file, so for the
    // Professional edition they are converted beforehand.
    if (appType != apExpress) {
        point = ConvertToTokyoDatum(point);
    }
    WriteSettingFile(appType,
                     FloatToText(point.Longitude),
                     FloatToText(point.Latitude),
                     QString::fromLatin1(tokyo.AreaCode),
                     QStringLiteral("1.23"),
                     QStringLiteral("東京都"),
                     QStringLiteral("千代田区"));
    // Watching starts after the write, so that the tokyo place is the written one and the write
    // itself is not waited for as a change.
    QVERIFY(FWatcher->Watch(appType));
    QVERIFY(FWatcher->IsWatching(appType));
}

void TestClientPlaceWatcher::otherProcessWrites(TAppType appType, const QString& command, const QByteArray& content)
{
    const QString source = FAppData->FilePath(QStringLiteral("content"));
    put(source, content);
    // Counted before the command starts, so that a notice caused by it can't be taken for an old
    // one.
    const qsizetype seen = FChanged->size();
    // For "sh -c", the first argument after the command is $0, so the extra "sh" fills that slot
    // and the edition's file becomes $1 and the content file $2.
    QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                               {QStringLiteral("-c"), command, QStringLiteral("sh"), path(appType), source}),
             0);
    // execute() blocks until the shell has ended; the notice of the change then arrives while
    // QTRY_VERIFY runs the event loop, and the test fails if none comes in time.
    QTRY_VERIFY(FChanged->size() > seen);
    QCOMPARE(FChanged->last().at(0).value<TAppType>(), appType);
}

void TestClientPlaceWatcher::changedBack_toldOncePerWrite_data()
{
    QTest::addColumn<int>("appType");
    QTest::addColumn<QStringList>("commands"); // run in turn, the last one writing the old place
    const QString inPlace = QStringLiteral("cat \"$2\" > \"$1\"");
    QTest::newRow("Express rewritten in place") << int(apExpress) << QStringList{inPlace};
    // The rename puts a different file under the same name. A watch tied to the old file itself
    // would go silent here, so the watcher has to follow the path.
    QTest::newRow("Express replaced by a file renamed over it")
        << int(apExpress) << QStringList{QStringLiteral("cat \"$2\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"")};
    // Two commands, each waited for: the removal must be noticed but is not a changed place, and
    // the file must still be watched when it appears again.
    QTest::newRow("Express removed, then written anew")
        << int(apExpress) << QStringList{QStringLiteral("rm \"$1\""), inPlace};
    QTest::newRow("Professional rewritten in place, in the Tokyo datum") << int(apProfessional) << QStringList{inPlace};
}

void TestClientPlaceWatcher::changedBack_toldOncePerWrite()
{
    QFETCH(int, appType);
    QFETCH(QStringList, commands);
    const auto edition = TAppType(appType);
    writeAndWatch(edition);
    // The content is the old place for every command, though rm makes no use of it.
    for (const QString& command : commands) {
        otherProcessWrites(edition, command, settingFile(edition, osaka));
    }
    // Read straight after the wait for FileChanged, so the test relies on PlaceChangedBack having
    // been sent by then. Exactly one is expected, also after the remove and write pair.
    QCOMPARE(FChangedBack.size(), 1);
    const TChangedBackRec told = FChangedBack.at(0);
    QCOMPARE(told.AppType, edition);
    // Both places in WGS84, whatever the edition's datum.
    QVERIFY(std::abs(told.Written.Longitude - tokyo.Longitude) < 1e-9L);
    QVERIFY(std::abs(told.Written.Latitude - tokyo.Latitude) < 1e-9L);
    QCOMPARE(told.Written.AreaCode, QStringLiteral("350"));
    QVERIFY(std::abs(told.Now.Longitude - osaka.Longitude) < 1e-9L);
    QVERIFY(std::abs(told.Now.Latitude - osaka.Latitude) < 1e-9L);
    QCOMPARE(told.Now.AreaCode, QStringLiteral("520"));

    // Once for this write: a further change is seen but not told.
    const QString inPlace = QStringLiteral("cat \"$2\" > \"$1\"");
    // sapporo is neither the written nor the old place. otherProcessWrites() insists that the
    // change is seen, so the unchanged count means that it was kept quiet and not missed.
    otherProcessWrites(edition, inPlace, settingFile(edition, sapporo));
    QCOMPARE(FChangedBack.size(), 1);

    // Written again: the values first written, and told again when changed back again.
    const std::optional<TSettingValuesRec> values = FWatcher->WrittenValues(edition);
    QVERIFY(values.has_value());
    WriteSettingValues(edition, *values);
    // Watching again after the write arms the watcher for one more notice; without it the next
    // change would stay untold like the one above.
    QVERIFY(FWatcher->Watch(edition));
    const std::optional<TClientPlaceRec> again = ReadClientPlace(edition);
    QVERIFY(again.has_value());
    QVERIFY(IsSamePlace(*again, told.Written));
    otherProcessWrites(edition, inPlace, settingFile(edition, osaka));
    QCOMPARE(FChangedBack.size(), 2);
}

void TestClientPlaceWatcher::noOtherPlace_notTold_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray written = TClientSettingFile().Place(ChiyodaPlace()).Utf8();
    // Only the municipality's name differs, while coordinates and area code stay, so it still
    // counts as the written place.
    QTest::newRow("the place written, with another municipality (a client that took the place)")
        << QByteArray(written).replace("千代田区", "港区");
    // The "<" in the pattern ties it to the end of the element. 139.7 and 139.700000 are the same
    // number, so places must be compared as numbers and not as text.
    QTest::newRow("the coordinates written in another way") << QByteArray(written).replace("139.7<", "139.700000<");
    // Cut off just before lat, as a reader might catch a file while it is being written. No place
    // can be read from it, and that must not be taken for a change back.
    QTest::newRow("half a file, written so far") << written.left(written.indexOf("  <lat>"));
    QTest::newRow("emptied") << QByteArray();
}

void TestClientPlaceWatcher::noOtherPlace_notTold()
{
    QFETCH(QByteArray, content);
    writeAndWatch(apExpress);
    otherProcessWrites(apExpress, QStringLiteral("cat \"$2\" > \"$1\""), content);
    // otherProcessWrites() has returned, so the change was noticed; the empty list shows that the
    // watcher judged it to be no other place.
    QCOMPARE(FChangedBack.size(), 0);
}

QTEST_GUILESS_MAIN(TestClientPlaceWatcher)
#include "TestClientPlaceWatcher.moc"
