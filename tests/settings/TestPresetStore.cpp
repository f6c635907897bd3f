/*
 * Exercises the INI store for place presets, the search for its file, and the choice of the folder
 * that the program writes to. Most tests work on a real file in a fresh temporary folder: a
 * TPlaceIni is changed in memory, UpdateFile brings the change to disk, and then either the raw
 * bytes are compared or a second TPlaceIni reads the file anew. Many tests take their cases from a
 * data function of the same name, one row per run. The folder tests change the process's
 * environment variable, application name or standard-path mode, and scope guards put these back
 * even when a check returns early.
 */
#include "common/ErrorLog.h"
#include "common/PelmorError.h"
#include "common/TextFile.h"
#include "settings/FilesFolder.h"
#include "settings/PresetStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Cp932.h"
#include "tests/support/TestFiles.h"

namespace {
// Every field is filled, so a lost or swapped field shows up in the byte comparison. Coordinates
// and amplification are texts, so they come back exactly as given, with no rounding.
TCurrentPlaceRec tokyoStation()
{
    return TCurrentPlaceRec{QStringLiteral("東京駅"),
                            QStringLiteral("139.767"),
                            QStringLiteral("35.681"),
                            QStringLiteral("東京都千代田区丸の内１丁目"),
                            QStringLiteral("東京都"),
                            QStringLiteral("千代田区"),
                            QStringLiteral("東京都２３区"),
                            QStringLiteral("350"),
                            QStringLiteral("1.8")};
}

// The written form of tokyoStation() without its header, so a test can put any [CPn] line before
// it. The two must be changed together. The blank line at the end belongs to the section. The
// literal is UTF-8 and goes through QString::fromUtf8, and then Cp932 where a code page 932 file
// is wanted.
const char* const tokyoStationSection = "Name=東京駅\r\n"
                                        "Longitude=139.767\r\n"
                                        "Latitude=35.681\r\n"
                                        "Address=東京都千代田区丸の内１丁目\r\n"
                                        "PrefName=東京都\r\n"
                                        "CityName=千代田区\r\n"
                                        "AreaName=東京都２３区\r\n"
                                        "AreaCode=350\r\n"
                                        "Amplification=1.8\r\n"
                                        "\r\n";
} // namespace

// Qt Test finds the private slots by name through the meta-object: a slot ending in _data fills
// the table for the test it is named after, and init runs before each test rather than as one. A
// renamed test therefore needs its data slot renamed with it.
class TestPresetStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesBesideWritableExecutable();
    void filesInDataFolderWhenReadOnlyOrInstalled_data();
    void filesInDataFolderWhenReadOnlyOrInstalled();
    void init();
    void readingRules_data();
    void readingRules();
    void sectionPresence_data();
    void sectionPresence();
    void writtenForm_exactBytes();
    void encodingOnWrite_data();
    void encodingOnWrite();
    void lineBreakInValue_writtenAsSpace();
    void roundTrip_valuesKeptWhole_data();
    void roundTrip_valuesKeptWhole();
    void missingFile_emptyStoreNothingCreated();
    void unreadableFile_raisesOpenMessage();
    void failedWrite_leavesOldFile();
    void readCurrentPlaces_everySectionInOrder_data();
    void readCurrentPlaces_everySectionInOrder();
    void writeCurrentPlaces_presetsFirstOtherSectionsKept();
    void writeCurrentPlaces_none_fileWithoutPresets();
    void utf8WithoutMark_everyShippedMunicipalityReadBackAsItself();
    void unreadableStore_refusesChanges();
    void emptiedStore_leavesFolderAsFound_data();
    void emptiedStore_leavesFolderAsFound();
    void findPresetFile_data();
    void findPresetFile();
    void buildFolderPresets_comeToDataFolderOnce_data();
    void buildFolderPresets_comeToDataFolderOnce();

private:
    // Gives only a name and creates nothing, so a test begins without the file unless it writes
    // one. It needs FDir, so it works only after init has run.
    QString iniPath() const { return FDir->filePath(QStringLiteral("CurrentPlace.ini")); }
    // Owns the folder of the running test or row. Destroying the object removes the folder with
    // its contents, so no file is carried over to the next row.
    std::unique_ptr<QTemporaryDir> FDir;
};

// Runs before every test function and before every row of a data-driven one. The assignment drops
// the previous folder, so each row meets the disk as if it were the first.
void TestPresetStore::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestPresetStore::readingRules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The value has a control character between blanks, so trimming must go on past it: stopping
    // at the first character that is no blank would leave \x01 before 東京. The space after \x01
    // also ends the hex escape.
    QTest::newRow("lines, keys and values are trimmed, also of control characters")
        << QStringList{"  [CP0]\t", " \tName \t=  \x01 東京 \t"} << "CP0"
        << "Name"
        << "東京";
    // QString::trimmed would remove U+3000 as white space, so the store has to trim by a narrower
    // rule. Otherwise a name typed with ideographic spaces would change on reading.
    QTest::newRow("the ideographic space is not trimmed") << QStringList{"[CP0]", "Name=\u3000東京\u3000"} << "CP0"
                                                          << "Name"
                                                          << "\u3000東京\u3000";
    // Only the first '=' divides: "Address=a=b" gives the key "Address" and the value "a=b".
    // Splitting at the last one would look for a key "Address=a".
    QTest::newRow("the value runs from the first '='") << QStringList{"[CP0]", "Address=a=b"} << "CP0"
                                                       << "Address"
                                                       << "a=b";
    QTest::newRow("section names match regardless of case") << QStringList{"[cp0]", "Name=x"} << "CP0"
                                                            << "Name"
                                                            << "x";
    QTest::newRow("key names match regardless of case") << QStringList{"[CP0]", "LONGITUDE=1"} << "CP0"
                                                        << "Longitude"
                                                        << "1";
    QTest::newRow("a line beginning with ';' is a comment")
        << QStringList{"[CP0]", ";Name=hidden", "  ;Name=hidden too", "Name=x"} << "CP0"
        << "Name"
        << "x";
    // The section CP0 exists here and has a line, yet the lookup gives an empty text: "Name=lost"
    // stands before any header and is not credited to the section that follows.
    QTest::newRow("lines before the first section are dropped") << QStringList{"Name=lost", "[CP0]", "Other=1"} << "CP0"
                                                                << "Name"
                                                                << "";
    // "name=b" is the same key as "Name=a", since case does not count, so the earlier line wins
    // and "b" is never returned.
    QTest::newRow("the first of two equal keys counts") << QStringList{"[CP0]", "Name=a", "name=b"} << "CP0"
                                                        << "Name"
                                                        << "a";
    QTest::newRow("a missing key reads as an empty text") << QStringList{"[CP0]", "Name=a"} << "CP0"
                                                          << "Latitude"
                                                          << "";
    // Latitude stands under the second [CP0], after [CP1] has come between. A lookup that stopped
    // at the end of the first [CP0] block would find nothing.
    QTest::newRow("a header repeated later adds to the same section")
        << QStringList{"[CP0]", "Name=a", "[CP1]", "Name=b", "[CP0]", "Latitude=3"} << "CP0"
        << "Latitude"
        << "3";
}

// SetStrings hands the lines to the store directly. No file exists at iniPath(), so only the
// parsing is tested here, with no decoding or writing involved.
void TestPresetStore::readingRules()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TPlaceIni ini(iniPath());
    ini.SetStrings(lines);
    QCOMPARE(ini.ReadString(section, key), expected);
}

// A section is present when it holds at least one line that is neither blank nor a comment. The
// line need not be a valid key: "junk" is enough, and so is "Name=" with an empty value.
void TestPresetStore::sectionPresence_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("present");
    QTest::newRow("a section with a key line is present") << QStringList{"[CP0]", "Name="} << true;
    QTest::newRow("a line without '=' makes the section present") << QStringList{"[CP0]", "junk"} << true;
    QTest::newRow("a section without lines is not present") << QStringList{"[CP0]", "[CP1]", "Name=x"} << false;
    QTest::newRow("only comments and empty lines: not present") << QStringList{"[CP0]", "; note", "", "   "} << false;
    QTest::newRow("no such section") << QStringList{"[CP1]", "Name=x"} << false;
}

void TestPresetStore::sectionPresence()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, present);
    TPlaceIni ini(iniPath());
    ini.SetStrings(lines);
    QCOMPARE(ini.SectionExists(QStringLiteral("CP0")), present);
}

// Compares the whole file, so the order of the keys, the line ends and the closing blank line are
// all fixed. Empty fields are still written as "Longitude=" and so on, and the index 10 becomes
// CP10 with no padding.
void TestPresetStore::writtenForm_exactBytes()
{
    TPlaceIni ini(iniPath());
    WriteCurrentPlace(ini, CurrentPlaceSection(0), tokyoStation());
    TCurrentPlaceRec empty;
    empty.Name = QStringLiteral("名無し");
    WriteCurrentPlace(ini, CurrentPlaceSection(10), empty);
    ini.UpdateFile();
    const QByteArray expected = Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection)
                                      + QStringLiteral("[CP10]\r\nName=名無し\r\nLongitude=\r\nLatitude=\r\n"
                                                       "Address=\r\nPrefName=\r\nCityName=\r\nAreaName=\r\n"
                                                       "AreaCode=\r\nAmplification=\r\n\r\n"));
    QCOMPARE(ReadBytes(iniPath()), expected);

    TPlaceIni again(iniPath());
    // The file was written without a mark, so the second store has to recognise code page 932 from
    // the bytes alone.
    QCOMPARE(again.Encoding(), TTextEncoding::teCp932);
    const TCurrentPlaceRec back = ReadCurrentPlace(again, QStringLiteral("CP0"));
    QCOMPARE(back.Address, tokyoStation().Address);
    QCOMPARE(back.Amplification, tokyoStation().Amplification);
}

// Each row gives the file's bytes before the change, the name to store, the mark expected at the
// start and the encoding of the rest. An existing file keeps its encoding unless the new name
// cannot be written in it.
void TestPresetStore::encodingOnWrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("encoding");
    const QByteArray bom("\xEF\xBB\xBF", 3);
    QTest::newRow("new file, every name in code page 932: code page 932 without mark")
        << QByteArray() << "東京駅" << QByteArray() << "cp932";
    QTest::newRow("new file, a name with an emoji: UTF-8 with mark, nothing lost")
        << QByteArray() << "家\U0001F3E0" << bom << "utf8";
    // Code page 932 as the platform defines it maps its wave dash to U+FF5E, so U+301C has no code
    // there. Keeping the old encoding would lose the character, hence the change to UTF-8, with a
    // mark so that the file is recognised again.
    QTest::newRow("code page 932 file, a name with a wave dash U+301C: UTF-8 with mark")
        << Cp932(QStringLiteral("[CP0]\r\nName=大阪\r\n")) << "東京〜" << bom << "utf8";
    QTest::newRow("UTF-8 file with mark stays UTF-8 with mark")
        << bom + QByteArray("[CP0]\r\nName=x\r\n") << "東京駅" << bom << "utf8";
    // The name holds bytes beyond ASCII that form valid UTF-8, which is how the file is known as
    // UTF-8 when it has no mark.
    QTest::newRow("UTF-8 file without mark stays UTF-8 without mark")
        << QByteArray("[CP0]\r\nName=\xE2\x91\xA0\xF0\x9F\x98\x80\r\n") << "東京駅" << QByteArray() << "utf8";
    // The length must be given because the text contains zero bytes, at which a plain literal
    // would end: 2 bytes of mark and 7 characters of 2 bytes each make 16. The digit is written
    // \x30 because a 0 straight after \0 would be read as part of the octal escape.
    QTest::newRow("UTF-16LE file stays UTF-16LE")
        << QByteArray("\xFF\xFE[\0C\0P\0\x30\0]\0\r\0\n\0", 16) << "東京駅" << QByteArray("\xFF\xFE", 2) << "utf16le";
}

void TestPresetStore::encodingOnWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, prefix);
    QFETCH(QString, encoding);
    // An empty value means that there is no file at all, so the store starts as a new one.
    if (!before.isEmpty()) {
        WriteBytes(iniPath(), before);
    }
    TPlaceIni ini(iniPath());
    TCurrentPlaceRec place = tokyoStation();
    place.Name = name;
    WriteCurrentPlace(ini, QStringLiteral("CP0"), place);
    ini.UpdateFile();

    const QByteArray bytes = ReadBytes(iniPath());
    // For rows with an empty prefix this holds for any bytes. The missing mark is then shown by
    // the checks on the body below.
    QVERIFY(bytes.startsWith(prefix));
    QByteArray body = bytes.mid(prefix.size());
    QString text;
    if (encoding == QLatin1String("cp932")) {
        text = QString(QStringDecoder("CP932").decode(body));
    } else if (encoding == QLatin1String("utf8")) {
        // After the expected prefix is cut off, no mark may be left. This catches a mark written
        // twice, and also one added to a file that had none, where the prefix is empty and nothing
        // was cut off.
        QVERIFY(!body.startsWith("\xEF\xBB\xBF"));
        text = QString::fromUtf8(body);
    } else {
        // The size is halved because it counts bytes while fromUtf16 counts 16-bit units. With the
        // mark cut off, the units are read in the host's byte order, so the comparison expects a
        // little-endian machine.
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    // The decoded text must begin with the header itself, so a stray character in front of it
    // fails too. The full text is printed on failure, since the name alone would not show a wrong
    // encoding.
    QVERIFY2(text.startsWith(QStringLiteral("[CP0]\r\nName=") + name + QStringLiteral("\r\n")), qPrintable(text));
    TPlaceIni again(iniPath());
    QCOMPARE(ReadCurrentPlace(again, QStringLiteral("CP0")).Name, name);
}

// A value takes one line of the file, so a break inside it would turn its rest into a key line of
// its own, here "Longitude=0". CR LF counts as one break and gives one space, while the single LF
// and the single CR in "a\nb\rc" give one space each.
void TestPresetStore::lineBreakInValue_writtenAsSpace()
{
    TPlaceIni ini(iniPath());
    TCurrentPlaceRec place = tokyoStation();
    place.Amplification = QStringLiteral("1.8\r\nLongitude=0");
    place.Address = QStringLiteral("a\nb\rc");
    WriteCurrentPlace(ini, QStringLiteral("CP0"), place);
    ini.UpdateFile();
    TPlaceIni again(iniPath());
    const TCurrentPlaceRec back = ReadCurrentPlace(again, QStringLiteral("CP0"));
    QCOMPARE(back.Amplification, QStringLiteral("1.8 Longitude=0"));
    QCOMPARE(back.Address, QStringLiteral("a b c"));
    QCOMPARE(back.Longitude, tokyoStation().Longitude);
}

void TestPresetStore::roundTrip_valuesKeptWhole_data()
{
    // What the file holds is read whole, and saved and read again nothing of it is lost.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    // Only the reading keeps the CR: a lone CR does not end a line, so 二番 still belongs to the
    // address. If it did end the line, 二番 would become a line without a key and the address would
    // be cut short.
    QTest::newRow("a lone CR in a value, as the platform's INI routines write it")
        << QStringLiteral("一丁目\r二番") << QStringLiteral("家");
    QTest::newRow("a lone CR in the name") << QStringLiteral("一丁目") << QStringLiteral("家\r別宅");
    QTest::newRow("ideographic spaces after the name") << QStringLiteral("一丁目") << QStringLiteral("家\u3000\u3000");
}

// Goes round twice: the first reading must give the values exactly as they are in the file, and
// the second, after saving, the same values with each CR turned into a space. The bytes are built
// by hand because saving through the store would already replace the CR.
void TestPresetStore::roundTrip_valuesKeptWhole()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    const QByteArray bytes = (QStringLiteral("[CP0]\r\nName=") + name
                              + QStringLiteral("\r\nLongitude=139.7\r\nLatitude=35.7\r\n"
                                               "Address=")
                              + address + QStringLiteral("\r\nAmplification=1.5\r\n\r\n"))
                                 .toUtf8();
    WriteBytes(iniPath(), bytes);
    TPlaceIni ini(iniPath());
    const QList<TCurrentPlaceRec> read = ReadCurrentPlaces(ini);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).Address, address);
    QCOMPARE(read.at(0).Name, name);
    // Amplification follows the address in the file, so it shows that the unusual value did not
    // swallow or detach the lines after it.
    QCOMPARE(read.at(0).Amplification, QStringLiteral("1.5"));
    WriteCurrentPlaces(ini, read);
    ini.UpdateFile();
    TPlaceIni again(iniPath());
    const QList<TCurrentPlaceRec> back = ReadCurrentPlaces(again);
    // Saved, the CR is a space, as every line break in a value is (one line per value).
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).Address, QString(address).replace(u'\r', u' '));
    QCOMPARE(back.at(0).Name, QString(name).replace(u'\r', u' '));
    QCOMPARE(back.at(0).Amplification, QStringLiteral("1.5"));
}

// A file that does not exist is an ordinary start: the constructor raises nothing, the store is
// empty, and reading alone creates no file. A file that exists but cannot be opened is treated
// differently, as the next test shows.
void TestPresetStore::missingFile_emptyStoreNothingCreated()
{
    TPlaceIni ini(iniPath());
    QVERIFY(ini.ReadSections().isEmpty());
    QVERIFY(!ini.SectionExists(QStringLiteral("CP0")));
    QVERIFY(!QFileInfo::exists(iniPath()));
}

void TestPresetStore::unreadableFile_raisesOpenMessage()
{
    // Root reads every file, so the file that cannot be read is a link to itself.
    QVERIFY(QFile::link(iniPath(), iniPath()));
    try {
        // The constructor itself reads the file and must throw here. Taking the failure for a
        // missing file would present an empty store, and saving that would replace the user's
        // presets.
        TPlaceIni ini(iniPath());
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        // Only the beginning is compared, up to the space after the fixed sentence. What follows
        // it is left open here.
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル ") + iniPath() + QStringLiteral(" は開けません。 ")),
                 qPrintable(e.Message()));
    }
}

void TestPresetStore::failedWrite_leavesOldFile()
{
    // The folder of the file is a regular file: nothing can be created there.
    const QString blocker = FDir->filePath(QStringLiteral("exe"));
    WriteBytes(blocker, "not a folder");
    // The path cannot exist, as its parent is no folder, yet constructing the store raises
    // nothing. WriteCurrentPlace works in memory as well, so the error comes only from UpdateFile,
    // and the test can place it exactly there.
    TPlaceIni ini(blocker + QStringLiteral("/CurrentPlace.ini"));
    WriteCurrentPlace(ini, QStringLiteral("CP0"), tokyoStation());
    try {
        ini.UpdateFile();
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル \"") + blocker
                                        + QStringLiteral("/CurrentPlace.ini\" を作成できません。")),
                 qPrintable(e.Message()));
    }
    // The attempt to write must not have replaced or shortened the regular file that stands in the
    // way.
    QCOMPARE(ReadBytes(blocker), QByteArray("not a folder"));
}

namespace {
// Puts the names in list order into one text, such as "a,b,d", so a single comparison checks the
// number of presets, their names and their order.
QString names(const QList<TCurrentPlaceRec>& places)
{
    QStringList list;
    for (const TCurrentPlaceRec& place : places) {
        list.append(place.Name);
    }
    return list.join(u',');
}
} // namespace

void TestPresetStore::readCurrentPlaces_everySectionInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("names");
    QTest::newRow("a gap in the numbering: every section read")
        << QStringList{"[CP0]", "Name=a", "[CP1]", "Name=b", "[CP3]", "Name=d"} << "a,b,d";
    // Sorting the section names as text would put CP10 before CP2 and give "a,b,k,c". The numbers
    // are compared instead, and [cp0] counts as number 0 despite its case.
    QTest::newRow("in order of the number, not of the file")
        << QStringList{"[CP10]", "Name=k", "[CP2]", "Name=c", "[cp0]", "Name=a", "[CP1]", "Name=b"} << "a,b,c,k";
    QTest::newRow("an empty section is no preset, the next is read")
        << QStringList{"[CP0]", "; nothing", "[CP1]", "Name=b"} << "b";
    // Only CP followed by a plain decimal number is a preset. If CP01 counted as well, it would
    // share the number 1 with CP1, and rewriting the presets would remove a section that belongs
    // to something else.
    QTest::newRow("other sections, a leading zero or a sign are no presets") << QStringList{"[Window]",
                                                                                            "Name=w",
                                                                                            "[CP01]",
                                                                                            "Name=z",
                                                                                            "[CP-1]",
                                                                                            "Name=m",
                                                                                            "[CPx]",
                                                                                            "Name=x",
                                                                                            "[CP5]",
                                                                                            "Name=f"}
                                                                             << "f";
}

void TestPresetStore::readCurrentPlaces_everySectionInOrder()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, names);
    TPlaceIni ini(iniPath());
    ini.SetStrings(lines);
    // The fetched column is a local variable called names, which hides the function, so the call
    // needs the leading colons.
    QCOMPARE(::names(ReadCurrentPlaces(ini)), names);
}

// The whole set of presets is replaced: the old CP3 and CP0 both go, although only CP0 and CP1 are
// written. The comment above the first section stays at the top, and the other sections follow the
// presets in their old order.
void TestPresetStore::writeCurrentPlaces_presetsFirstOtherSectionsKept()
{
    // Comments, blanks around "=" and ED 40 (a character with two codes) in sections that are no
    // presets come back as they were; the presets come first, numbered from 0.
    const QByteArray before = QByteArray("; presets of the tool\r\n"
                                         "[Window]\r\n"
                                         "Left = 10\r\n"
                                         "; kept\r\n"
                                         "\r\n"
                                         "[CP3]\r\n"
                                         "Name=old\r\n"
                                         "[Extra]\r\n"
                                         "Mark=\xED\x40\r\n"
                                         "[CP0]\r\n"
                                         "Name=older\r\n");
    WriteBytes(iniPath(), before);
    TPlaceIni ini(iniPath());
    TCurrentPlaceRec second = tokyoStation();
    second.Name = QStringLiteral("二");
    WriteCurrentPlaces(ini, {tokyoStation(), second});
    ini.UpdateFile();
    // Mark keeps ED 40 only if the bytes of foreign lines are retained, since encoding the decoded
    // character again could give its other code. [Extra] had no blank line at its end and receives
    // one, while [Window] already had one and does not get a second.
    const QByteArray expected =
        QByteArray("; presets of the tool\r\n")
        + Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection) + QStringLiteral("[CP1]\r\n")
                + QString::fromUtf8(tokyoStationSection).replace(QStringLiteral("東京駅"), QStringLiteral("二")))
        + QByteArray("[Window]\r\nLeft = 10\r\n; kept\r\n\r\n[Extra]\r\nMark=\xED\x40\r\n\r\n");
    QCOMPARE(ReadBytes(iniPath()), expected);
    TPlaceIni again(iniPath());
    QCOMPARE(names(ReadCurrentPlaces(again)), QStringLiteral("東京駅,二"));
    // Looking up "left" finds "Left = 10" and returns the trimmed "10", though the bytes compared
    // above still have the blanks. The trimming applies to lookups, not to the stored line.
    QCOMPARE(again.ReadString(QStringLiteral("Window"), QStringLiteral("left")), QStringLiteral("10"));
}

// An empty list removes every preset section. With no other section in the file nothing is left to
// write, so the result is zero bytes, without even a blank line.
void TestPresetStore::writeCurrentPlaces_none_fileWithoutPresets()
{
    WriteBytes(iniPath(), Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection)));
    TPlaceIni ini(iniPath());
    QCOMPARE(ReadCurrentPlaces(ini).size(), 1);
    WriteCurrentPlaces(ini, {});
    ini.UpdateFile();
    QCOMPARE(ReadBytes(iniPath()), QByteArray());
    QVERIFY(ReadCurrentPlaces(TPlaceIni(iniPath())).isEmpty());
}

void TestPresetStore::utf8WithoutMark_everyShippedMunicipalityReadBackAsItself()
{
    // A one-preset file in UTF-8 without a mark is often valid code page 932 too (茨城県稲敷郡
    // reads as 闌ｨ蝓守恁遞ｲ謨ｷ驛｡ there): its bytes hold non-ASCII and are valid UTF-8, so it is
    // UTF-8, and stays so when a preset is added.
    const TTextFileRec table = ReadTextFile(QStringLiteral(PELMOR_TEST_DATA "/../../resources/AreaName.txt"));
    QStringList municipalities;
    for (const QString& line : table.Lines) {
        // The municipality is the part of the line before the first comma. A line without a comma
        // gives the whole line.
        municipalities.append(line.section(u',', 0, 0));
    }
    // This check and the next guard the loop: with a table that is empty or decoded wrongly it
    // would run over nothing, or over garbled names, and prove little.
    QVERIFY(municipalities.contains(QStringLiteral("茨城県稲敷郡")));
    QVERIFY(municipalities.size() > 1000);
    int alsoCp932 = 0;
    for (const QString& name : std::as_const(municipalities)) {
        const QByteArray bytes = (QStringLiteral("[CP0]\r\nName=") + name + QStringLiteral("\r\nCityName=") + name
                                  + QStringLiteral("\r\n\r\n"))
                                     .toUtf8();
        WriteBytes(iniPath(), bytes);
        TPlaceIni ini(iniPath());
        // The encoding is checked before the values, so a name whose bytes would also pass as code
        // page 932 fails here with a clear cause.
        QVERIFY2(ini.Encoding() == TTextEncoding::teUtf8 && !ini.HasBom(), qPrintable(name));
        QList<TCurrentPlaceRec> places = ReadCurrentPlaces(ini);
        QVERIFY2(places.size() == 1 && places.at(0).Name == name && places.at(0).CityName == name, qPrintable(name));
        // Adding a preset is written in UTF-8 too; shown for the names whose bytes are valid code
        // page 932 as well (the others could never be taken for it).
        QStringDecoder asCp932("CP932");
        // decode() converts only when its result is turned into a QString, so hasError() says
        // something only after this assignment. The text itself is not needed. A new decoder is
        // made for each name, so an error from an earlier one cannot carry over.
        const QString misread = asCp932.decode(bytes);
        if (asCp932.hasError()) {
            continue;
        }
        ++alsoCp932;
        places.append(tokyoStation());
        WriteCurrentPlaces(ini, places);
        ini.UpdateFile();
        const QByteArray written = ReadBytes(iniPath());
        // The file must start with the header itself, which rules out a mark, and the name must
        // follow in UTF-8. The next check does the same for the added preset, whose name could
        // have been written in code page 932.
        QVERIFY2(written.startsWith("[CP0]\r\nName=" + name.toUtf8() + "\r\n"), qPrintable(name));
        QVERIFY2(written.contains(QByteArray("Name=") + tokyoStation().Name.toUtf8()), qPrintable(name));
        QCOMPARE(names(ReadCurrentPlaces(TPlaceIni(iniPath()))), name + u',' + tokyoStation().Name);
    }
    qInfo("%d of %d one-preset files are valid code page 932 as well", alsoCp932, int(municipalities.size()));
    // With a count of zero, everything after the continue above would have been skipped for every
    // name, and the test would have shown nothing about saving.
    QVERIFY(alsoCp932 > 0);
}

// The file on disk is readable and has a preset, but the store is made as unreadable and so
// reports none. The point is that its contents survive whatever is then done with the store.
void TestPresetStore::unreadableStore_refusesChanges()
{
    WriteBytes(iniPath(), "[CP0]\r\nName=x\r\n");
    TPlaceIni ini = TPlaceIni::Unreadable(iniPath());
    QVERIFY(ini.IsUnreadable());
    QVERIFY(ReadCurrentPlaces(ini).isEmpty());
    const QString message =
        QStringLiteral("プリセットのファイル %1 を読み込めなかったため、プリセットは変更できません。").arg(iniPath());
    try {
        ini.CheckChangeable();
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(), message);
    }
    // Changing the list in memory raises nothing even here, so UpdateFile has to refuse by itself.
    // Otherwise a caller that skips CheckChangeable would replace the old presets with this single
    // one.
    WriteCurrentPlaces(ini, {tokyoStation()});
    QVERIFY_THROWS_EXCEPTION(EPelmorError, ini.UpdateFile());
    QCOMPARE(ReadBytes(iniPath()), QByteArray("[CP0]\r\nName=x\r\n"));
}

// What decides is whether the file existed at the start, not what was in it: a file that the store
// created itself goes away once it is empty, while one found there stays, even with zero bytes.
void TestPresetStore::emptiedStore_leavesFolderAsFound_data()
{
    QTest::addColumn<bool>("thereAtStart");
    QTest::addColumn<QByteArray>("atStart");
    QTest::addColumn<bool>("thereAtEnd");
    QTest::addColumn<QByteArray>("atEnd");
    const QByteArray withPreset = Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection));
    QTest::newRow("no file at the start: presets added and deleted leave none")
        << false << QByteArray() << false << QByteArray();
    QTest::newRow("a file at the start: every preset deleted leaves it empty")
        << true << withPreset << true << QByteArray();
    QTest::newRow("an empty file at the start stays") << true << QByteArray() << true << QByteArray();
    // [Window] ends without a blank line at the start and with one at the end, because each
    // section is closed by a blank line on writing.
    QTest::newRow("a file with another section: the section stays")
        << true << withPreset + "[Window]\r\nleft=10\r\n"
        << true << QByteArray("[Window]\r\nleft=10\r\n\r\n");
}

void TestPresetStore::emptiedStore_leavesFolderAsFound()
{
    QFETCH(bool, thereAtStart);
    QFETCH(QByteArray, atStart);
    QFETCH(bool, thereAtEnd);
    QFETCH(QByteArray, atEnd);
    if (thereAtStart) {
        WriteBytes(iniPath(), atStart);
    }
    TPlaceIni ini(iniPath());
    // Each change is written at once, as the form does: one preset added, then deleted.
    WriteCurrentPlaces(ini, ReadCurrentPlaces(ini) + QList<TCurrentPlaceRec>{tokyoStation()});
    ini.UpdateFile();
    QVERIFY(QFileInfo::exists(iniPath()));
    // FileExists() has to follow each write and not keep the answer from the time of construction.
    // It is compared with the disk again after the deletion.
    QVERIFY(ini.FileExists());
    WriteCurrentPlaces(ini, {});
    ini.UpdateFile();
    QCOMPARE(QFileInfo::exists(iniPath()), thereAtEnd);
    QCOMPARE(ini.FileExists(), thereAtEnd);
    // ReadBytes gives empty bytes for a missing file as well as for an empty one, so existence is
    // compared separately above.
    QCOMPARE(ReadBytes(iniPath()), atEnd);
    // Writing again changes nothing.
    ini.UpdateFile();
    QCOMPARE(QFileInfo::exists(iniPath()), thereAtEnd);
    // And a preset added once more is written again.
    WriteCurrentPlaces(ini, {tokyoStation()});
    ini.UpdateFile();
    // A new store reads the file here, so this proves that the preset reached the disk again after
    // the file had been emptied or removed, and not just the list in memory.
    QCOMPARE(ReadCurrentPlaces(TPlaceIni(iniPath())).size(), 1);
}

// Null and empty bytes differ in this table: QByteArray() stands for no file, QByteArray("") for a
// file of zero bytes. The checks therefore ask isNull() and not isEmpty().
void TestPresetStore::findPresetFile_data()
{
    QTest::addColumn<QString>("filesFolder"); // "same": the program's folder
    QTest::addColumn<QByteArray>("inFiles");  // null: no file
    QTest::addColumn<QByteArray>("beside");   // null: no file; "link": a file that cannot be read
    QTest::addColumn<QString>("read");        // "files" or "beside"
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("copyFailed");
    const QByteArray presets = Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection));
    const QByteArray other = Cp932(QStringLiteral("[CP0]\r\nName=自宅\r\n"));
    QTest::newRow("the files folder's presets are read where they are")
        << "data" << other << presets << "files" << false << false;
    QTest::newRow("presets only beside the program: copied into the files folder, read there")
        << "data" << QByteArray() << presets << "files" << true << false;
    QTest::newRow("an empty file beside the program is copied as it is")
        << "data" << QByteArray() << QByteArray("") << "files" << true << false;
    // With no file in either place the answer is still the path in the files folder, where the
    // first preset will be saved. That path need not exist.
    QTest::newRow("no presets anywhere: nothing made")
        << "data" << QByteArray() << QByteArray() << "files" << false << false;
    QTest::newRow("files kept beside the program: nothing to copy")
        << "same" << QByteArray() << presets << "files" << false << false;
    QTest::newRow("the files folder cannot be written: read beside the program, said why")
        << "blocked" << QByteArray() << presets << "beside" << false << true;
    // Neither copied nor reported as a failed copy: the path beside the program is returned, and
    // it is the reading of that file that raises the error.
    QTest::newRow("a file beside the program that cannot be read: read there, which says why")
        << "data" << QByteArray() << QByteArray("link") << "beside" << false << false;
}

void TestPresetStore::findPresetFile()
{
    QFETCH(QString, filesFolder);
    QFETCH(QByteArray, inFiles);
    QFETCH(QByteArray, beside);
    QFETCH(QString, read);
    QFETCH(bool, copied);
    QFETCH(bool, copyFailed);
    const QString program = FDir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(program));
    QString files = FDir->filePath(QStringLiteral("data"));
    if (filesFolder == QLatin1String("same")) {
        files = program;
    } else if (filesFolder == QLatin1String("blocked")) {
        // A regular file where the folder would be: nothing can be made in it.
        files = FDir->filePath(QStringLiteral("blocked"));
        WriteBytes(files, "not a folder");
    } else {
        QVERIFY(QDir().mkpath(files));
    }
    const QString filesPath = files + QStringLiteral("/CurrentPlace.ini");
    const QString besidePath = program + QStringLiteral("/CurrentPlace.ini");
    if (!inFiles.isNull()) {
        WriteBytes(filesPath, inFiles);
    }
    // "link" is a marker and not contents. The file becomes a symbolic link that points to itself,
    // which no user can open.
    if (beside == "link") {
        QVERIFY(QFile::link(besidePath, besidePath)); // root reads every file
    } else if (!beside.isNull()) {
        WriteBytes(besidePath, beside);
    }

    const TPresetFileRec found = FindPresetFile(filesPath, besidePath);
    QCOMPARE(found.Path, read == QLatin1String("files") ? filesPath : besidePath);
    QCOMPARE(found.CopiedFrom, copied ? besidePath : QString());
    // Both sides are truth values: the message must begin with this text exactly when a failed
    // copy is expected. It names the target, filesPath, and not the source.
    QVERIFY2(copyFailed
                 == found.CopyFailure.startsWith(QStringLiteral("ファイル \"%1\" を作成できません。").arg(filesPath)),
             qPrintable(found.CopyFailure));
    if (copied) {
        // The copy must be equal byte for byte, not merely have the same presets, so neither
        // encoding nor layout may change on the way.
        QCOMPARE(ReadBytes(filesPath), beside);
    } else if (filesFolder != QLatin1String("same")) {
        // When both folders are the same, filesPath is the file beside the program and exists
        // although inFiles is null, so that case is left out. In the blocked case nothing can
        // exist below a regular file, which agrees with inFiles being null.
        QCOMPARE(QFileInfo::exists(filesPath), !inFiles.isNull());
        QCOMPARE(ReadBytes(filesPath), inFiles);
    }
    // The file beside the program is left as it is.
    if (beside != "link" && !beside.isNull()) {
        QCOMPARE(ReadBytes(besidePath), beside);
    }
}

// CMakeCache.txt in the program's folder is what makes it a build folder. In each row the presets
// may be in either place or in both, and a file already in the data folder wins.
void TestPresetStore::buildFolderPresets_comeToDataFolderOnce_data()
{
    QTest::addColumn<bool>("buildFolder"); // CMakeCache.txt beside the executable
    QTest::addColumn<bool>("inProgram");   // CurrentPlace.ini beside the executable
    QTest::addColumn<bool>("inData");      // CurrentPlace.ini already in the data folder
    QTest::addColumn<bool>("dataBlocked"); // a file where the data folder would be
    QTest::addColumn<QString>("read");     // "data", "program": where the presets are read
    QTest::addColumn<bool>("copied");      // the program folder's file now in the data folder
    QTest::newRow("build folder's presets come to the data folder, which had none")
        << true << true << false << false << "data" << true;
    QTest::newRow("the data folder's presets are kept, the build folder's left alone")
        << true << true << true << false << "data" << false;
    QTest::newRow("no presets in the build folder: nothing made") << true << false << false << false << "data" << false;
    // Without CMakeCache.txt the writable program folder is itself the files folder, so source and
    // target are the same file and nothing is copied.
    QTest::newRow("an unpacked folder keeps its presets") << false << true << false << false << "program" << false;
    // The data folder is still the one aimed at, although it cannot be made. That is why a copy is
    // attempted and its failure reported, and the path falls back to the program's folder.
    QTest::newRow("the copy fails: the presets are read where they were, said why")
        << true << true << false << true << "program" << false;
}

// The program started from its build folder keeps its presets where the installed one does: the
// files folder chosen for it and the presets found there, as the form does at the start.
void TestPresetStore::buildFolderPresets_comeToDataFolderOnce()
{
    QFETCH(bool, buildFolder);
    QFETCH(bool, inProgram);
    QFETCH(bool, inData);
    QFETCH(bool, dataBlocked);
    QFETCH(QString, read);
    QFETCH(bool, copied);
    const QString dataHome = FDir->filePath(QStringLiteral("share"));
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // QStandardPaths takes the data folder from this variable on Linux, so it must be set before
    // the location is asked for below.
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    // Runs at every way out, including a failed check. A null value means that the variable was
    // not set before, and then it is removed again, since an empty variable is not the same as
    // none.
    const auto restore = qScopeGuard([&oldDataHome] {
        if (oldDataHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", oldDataHome);
        }
    });
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Proves that the redirection took effect before anything is written, so the test cannot touch
    // the real data folder of the user who runs it.
    QVERIFY2(data.startsWith(dataHome), qPrintable(data));
    const QString program = FDir->filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(program));
    const QByteArray programPresets = Cp932(QStringLiteral("[CP0]\r\n") + QString::fromUtf8(tokyoStationSection));
    const QByteArray dataPresets = Cp932(QStringLiteral("[CP0]\r\nName=自宅\r\n"));
    if (buildFolder) {
        WriteBytes(program + QStringLiteral("/CMakeCache.txt"), "# CMake");
    }
    if (inProgram) {
        WriteBytes(program + QStringLiteral("/CurrentPlace.ini"), programPresets);
    }
    if (dataBlocked) {
        // Only the parent is made, so that a regular file can take the name the data folder would
        // have.
        QVERIFY(QDir().mkpath(QFileInfo(data).path()));
        WriteBytes(data, "not a folder"); // nothing can be made in it, not even by root
    } else if (inData) {
        QVERIFY(QDir().mkpath(data));
        WriteBytes(data + QStringLiteral("/CurrentPlace.ini"), dataPresets);
    }

    // Does what a program start does: first the folder is chosen, then the presets are looked for
    // there and beside the program. Each call judges the disk anew, so calling it twice shows the
    // effect of the first start on the second.
    const auto start = [&program] {
        return FindPresetFile(FilesFolderFor(program) + QStringLiteral("/CurrentPlace.ini"),
                              program + QStringLiteral("/CurrentPlace.ini"));
    };
    const QString dataPath = data + QStringLiteral("/CurrentPlace.ini");
    const QString programPath = program + QStringLiteral("/CurrentPlace.ini");
    const QString expectedPath = read == QLatin1String("data") ? dataPath : programPath;
    const TPresetFileRec first = start();
    QCOMPARE(first.Path, expectedPath);
    QCOMPARE(first.CopiedFrom, copied ? programPath : QString());
    QCOMPARE(first.CopyFailure.isEmpty(), !dataBlocked);
    // Three outcomes in one comparison: the copied presets, the ones that were there before, or
    // empty bytes when there is no file.
    QCOMPARE(ReadBytes(dataPath), copied ? programPresets : inData ? dataPresets : QByteArray());
    QCOMPARE(QFileInfo::exists(dataPath), copied || inData);
    // The file beside the program is left as it is.
    QCOMPARE(ReadBytes(programPath), inProgram ? programPresets : QByteArray());

    // Once: the next start reads the same file and copies nothing more.
    const TPresetFileRec next = start();
    QCOMPARE(next.Path, expectedPath);
    // After a copy the data folder has its own file, so there is nothing left to fetch. When that
    // folder is blocked, the second start fails to copy just as the first did, and CopiedFrom is
    // empty again.
    QCOMPARE(next.CopiedFrom, QString());
    QCOMPARE(ReadBytes(dataPath), copied ? programPresets : inData ? dataPresets : QByteArray());
}

// A writable folder that is neither installed nor a build folder is returned unchanged. Its name
// is not ASCII, so the path has to pass through the file functions without loss.
void TestPresetStore::filesBesideWritableExecutable()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("展開先"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(FilesFolderFor(folder), folder);
    // The probe leaves nothing behind.
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestPresetStore::filesInDataFolderWhenReadOnlyOrInstalled_data()
{
    QTest::addColumn<QString>("what");
    // /proc takes no new file even from root, who writes anywhere else (CI runs as root).
    QTest::newRow("read-only for every user (/proc)") << QStringLiteral("proc");
    QTest::newRow("folder without write permission") << QStringLiteral("mode");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("installed: bin beside share, writable") << QStringLiteral("installed");
    QTest::newRow("build folder (CMakeCache.txt), writable") << QStringLiteral("build");
}

void TestPresetStore::filesInDataFolderWhenReadOnlyOrInstalled()
{
    QFETCH(QString, what);
    // Test mode moves the standard locations away from the user's own, and the application name is
    // part of the data folder's path. Both must be set before the location is asked for, or the
    // removal below would hit another folder.
    QStandardPaths::setTestModeEnabled(true);
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("PelmorTest"));
    const auto restore = qScopeGuard([&applicationName] {
        QStandardPaths::setTestModeEnabled(false);
        QCoreApplication::setApplicationName(applicationName);
    });
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Clears what an earlier run that stopped halfway may have left. The later checks need this:
    // the folder must be made anew by FilesFolderFor, and Error.log must hold one message only.
    QDir(data).removeRecursively();

    QTemporaryDir dir;
    // This is also the case "missing", which therefore has no branch of its own: the folder is
    // named but never made.
    QString exeFolder = dir.filePath(QStringLiteral("missing"));
    if (what == QLatin1String("proc")) {
        exeFolder = QStringLiteral("/proc");
    } else if (what == QLatin1String("mode")) {
        exeFolder = dir.path();
        QVERIFY(QFile::setPermissions(exeFolder, QFile::ReadOwner | QFile::ExeOwner));
        // Permissions do not bind root, so an actual attempt to create a file decides whether the
        // case can be tested. Before the skip, the probe is removed and write permission given
        // back, so that the temporary folder can be deleted.
        if (QFile probe(exeFolder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(exeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("This user writes into folders without write permission (root)");
        }
    } else if (what == QLatin1String("installed")) {
        exeFolder = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(exeFolder));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share/applications"))));
        // The desktop entry in the share folder beside bin marks the program as installed. Opening
        // it for writing is enough to create it, and it stays empty, as does CMakeCache.txt below.
        QFile entry(dir.filePath(QStringLiteral("share/applications/org.pelmor.Pelmor.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("build")) {
        exeFolder = dir.path();
        QFile cache(dir.filePath(QStringLiteral("CMakeCache.txt")));
        QVERIFY(cache.open(QIODevice::WriteOnly));
    }
    const QString chosen = FilesFolderFor(exeFolder);
    // Comes before the checks, because a failed one returns at once and would leave a folder that
    // cannot be cleaned up. In the other cases it makes no difference.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(chosen, QDir::cleanPath(data));
    // The folder was removed at the start, so its presence shows that choosing it also creates it.
    // A caller can write there straight away.
    QVERIFY(QFileInfo(data).isDir());

    // The log then lands in the data folder.
    SetExeDir(chosen);
    WriteErrorLog(QStringLiteral("ctx"), QStringLiteral("読めません"));
    // The file holds the context, a colon and the message in UTF-8, with neither a mark nor a line
    // end. Since the bytes are compared exactly, any addition to this format must be made here
    // too.
    QCOMPARE(ReadBytes(data + QStringLiteral("/Error.log")), QStringLiteral("ctx:読めません").toUtf8());
    QDir(data).removeRecursively();
}

// Makes a main with a QCoreApplication, which the application name above relies on, and needs no
// display. The moc file included after it is required because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPresetStore)
#include "TestPresetStore.moc"
