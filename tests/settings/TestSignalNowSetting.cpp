#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {
QByteArray cp932(const QString& text)
{
    QStringEncoder encoder("CP932");
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        qFatal("fixture text not in code page 932");
    }
    return bytes;
}

QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

const QByteArray utf8Bom("\xEF\xBB\xBF", 3);

QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A plain Express settings file, CR LF line ends.
QByteArray plainSetting()
{
    return utf8("<?xml version=\"1.0\"?>\r\n"
                "<setting>\r\n"
                "  <lon>135.5</lon>\r\n"
                "  <lat>34.6</lat>\r\n"
                "  <areaCode>100</areaCode>\r\n"
                "  <amp>1.1</amp>\r\n"
                "  <pref>old pref</pref>\r\n"
                "  <city>old city</city>\r\n"
                "</setting>\r\n");
}

QByteArray expectedPlain(const char* areaCode, const char* amp, const char* pref, const char* city)
{
    return utf8("<?xml version=\"1.0\"?>\r\n"
                "<setting>\r\n"
                "  <lon>139.7</lon>\r\n"
                "  <lat>35.7</lat>\r\n")
           + "  <areaCode>" + areaCode + "</areaCode>\r\n" + "  <amp>" + amp + "</amp>\r\n" + "  <pref>" + pref
           + "</pref>\r\n" + "  <city>" + city + "</city>\r\n" + "</setting>\r\n";
}

} // namespace

Q_DECLARE_METATYPE(TAppType)

class TestSignalNowSetting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void findElementLine_data();
    void findElementLine();
    void writeSettingFile_data();
    void writeSettingFile();
    void editionFolders();
    void convertToTokyoDatum_data();
    void convertToTokyoDatum();
    void missingFile_raisesOpenMessage();
    void lineBreakInValue_refusedFileUntouched_data();
    void lineBreakInValue_refusedFileUntouched();
    void unencodableValue_refusedFileUntouched_data();
    void unencodableValue_refusedFileUntouched();
    void failedWritePartWay_leavesOriginal();
    void rewrite_keepsPermissions();

private:
    QString settingPath(TAppType appType) const { return GetSettingFilePath(appType); }
    void putSetting(TAppType appType, const QByteArray& bytes) const;
    QByteArray readSetting(TAppType appType) const;

    std::unique_ptr<QTemporaryDir> FAppData;
};

void TestSignalNowSetting::init()
{
    FAppData = std::make_unique<QTemporaryDir>();
    QVERIFY(FAppData->isValid());
    qputenv("APPDATA", FAppData->path().toUtf8());
}

void TestSignalNowSetting::cleanup()
{
    qunsetenv("APPDATA");
    FAppData.reset();
}

void TestSignalNowSetting::putSetting(TAppType appType, const QByteArray& bytes) const
{
    const QString path = settingPath(appType);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
}

QByteArray TestSignalNowSetting::readSetting(TAppType appType) const
{
    QFile in(settingPath(appType));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return in.readAll();
}

void TestSignalNowSetting::findElementLine_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    const QStringList lines{QStringLiteral("<setting>"),
                            QStringLiteral("  <latitude>1</latitude>"),
                            QStringLiteral("x <lat>2</lat> y"),
                            QStringLiteral("<lat>3</lat>"),
                            QStringLiteral("<Lon>4</Lon>")};
    QTest::newRow("whole opening tag: latitude above lat is passed over") << lines << "lat" << 2;
    QTest::newRow("the tag may stand anywhere in the line") << lines << "latitude" << 1;
    QTest::newRow("case-sensitive: <Lon> is not lon") << lines << "lon" << -1;
    QTest::newRow("empty name finds nothing") << lines << "" << -1;
    QTest::newRow("empty list finds nothing") << QStringList() << "lat" << -1;
    QTest::newRow("a tag with a blank inside is not the tag")
        << QStringList{QStringLiteral("<lat >1</lat>")} << "lat" << -1;
}

void TestSignalNowSetting::findElementLine()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(FindElementLine(lines, name), expected);
}

void TestSignalNowSetting::writeSettingFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("pref");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("plain file: six lines replaced, others kept")
        << plainSetting() << "351"
        << "pref"
        << "city" << expectedPlain("351", "1.23", "pref", "city");
    QTest::newRow("tab and four-space indentation come back as two spaces")
        << utf8("<s>\r\n\t<lon>1</lon>\r\n    <lat>2</lat>\r\n\t\t<amp>3</amp>  trailing\r\n</s>\r\n") << "351"
        << ""
        << "" << utf8("<s>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n  <amp>1.23</amp>\r\n</s>\r\n");
    QTest::newRow("latitude above lat is not touched") << utf8("<latitude>9</latitude>\r\n<lat>2</lat>\r\n") << ""
                                                       << ""
                                                       << "" << utf8("<latitude>9</latitude>\r\n  <lat>35.7</lat>\r\n");
    QTest::newRow("an element on two lines: only the first is replaced")
        << utf8("<lon>1</lon>\r\n<lon>2</lon>\r\n") << ""
        << ""
        << "" << utf8("  <lon>139.7</lon>\r\n<lon>2</lon>\r\n");
    QTest::newRow("empty pref and city keep their lines, empty areaCode is written empty")
        << plainSetting() << ""
        << ""
        << "" << expectedPlain("", "1.23", "old pref", "old city");
    QTest::newRow("ampersand, < and > in a value are entity references")
        << plainSetting() << "351"
        << "A<B>"
        << "Smith & Sons" << expectedPlain("351", "1.23", "A&lt;B&gt;", "Smith &amp; Sons");
    QTest::newRow("missing elements are not added, the others are written")
        << utf8("<s>\r\n<amp>1</amp>\r\n</s>\r\n") << "351"
        << "p"
        << "c" << utf8("<s>\r\n  <amp>1.23</amp>\r\n</s>\r\n");
    QTest::newRow("LF-only lines and no final line break: CR LF after every line")
        << utf8("<s>\n<lon>1</lon>\n<x>\r</x>\n</s>") << ""
        << ""
        << "" << utf8("<s>\r\n  <lon>139.7</lon>\r\n<x>\r\n</x>\r\n</s>\r\n");
    QTest::newRow("UTF-8 with mark stays UTF-8 with mark")
        << utf8Bom + utf8("<s>\r\n<city>大阪市</city>\r\n<note>メモ</note>\r\n") << ""
        << ""
        << "千代田区" << utf8Bom + utf8("<s>\r\n  <city>千代田区</city>\r\n<note>メモ</note>\r\n");
    QTest::newRow("code page 932 without mark stays code page 932 without mark")
        << cp932(QStringLiteral("<s>\r\n<city>大阪市</city>\r\n<note>～メモ①</note>\r\n")) << ""
        << ""
        << "千代田区" << cp932(QStringLiteral("<s>\r\n  <city>千代田区</city>\r\n<note>～メモ①</note>\r\n"));
    QTest::newRow("UTF-8 without mark, declared in the XML declaration, stays UTF-8 without mark")
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<city>大阪市</city>\r\n<note>メモ</note>\r\n") << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n  <city>千代田区</city>\r\n<note>メモ</note>\r\n");
    QTest::newRow("UTF-8 without mark or declaration, not code page 932, stays UTF-8")
        << utf8("<s>\r\n<city>x</city>\r\n<note>\xE2\x91\xA0\xF0\x9F\x98\x80</note>\r\n") << ""
        << ""
        << "千代田区" << utf8("<s>\r\n  <city>千代田区</city>\r\n<note>\xE2\x91\xA0\xF0\x9F\x98\x80</note>\r\n");
    // ED 40 (NEC-selected IBM row) and FA 5C (IBM row) are the same character; a decode and
    // encode of the line would turn one into the other.
    QTest::newRow("code page 932: an untouched line keeps its bytes even where a character has two codes")
        << QByteArray("<s>\r\n<city>x</city>\r\n<note>\xED\x40</note>\r\n") << ""
        << ""
        << "c" << QByteArray("<s>\r\n  <city>c</city>\r\n<note>\xED\x40</note>\r\n");
    QTest::newRow("UTF-16LE with mark stays UTF-16LE with mark")
        << utf16le(QStringLiteral("<s>\r\n<city>大阪市</city>\r\n")) << ""
        << ""
        << "c" << utf16le(QStringLiteral("<s>\r\n  <city>c</city>\r\n"));
}

void TestSignalNowSetting::writeSettingFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, areaCode);
    QFETCH(QString, pref);
    QFETCH(QString, city);
    QFETCH(QByteArray, after);
    putSetting(apExpress, before);
    WriteSettingFile(
        apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), areaCode, QStringLiteral("1.23"), pref, city);
    QCOMPARE(readSetting(apExpress), after);
}

void TestSignalNowSetting::editionFolders()
{
    QCOMPARE(GetSettingFilePath(apExpress), FAppData->path() + QStringLiteral("/SignalNowExpress/Setting.xml"));
    QCOMPARE(GetSettingFilePath(apProfessional),
             FAppData->path() + QStringLiteral("/SignalNowProfessional/Setting.xml"));
    putSetting(apProfessional, plainSetting());
    WriteSettingFile(apKunren, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    QVERIFY(readSetting(apProfessional).contains("  <lon>139.7</lon>\r\n"));
    QVERIFY(!QFileInfo::exists(settingPath(apExpress)));
}

void TestSignalNowSetting::convertToTokyoDatum_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("tokyoLongitude");
    QTest::addColumn<QString>("tokyoLatitude");
    QTest::newRow("Tokyo, as typed in the fields") << "139.7"
                                                   << "35.7"
                                                   << "139.7032048232"
                                                   << "35.6967763321";
    QTest::newRow("the origin gives the bare offsets") << "0"
                                                       << "0"
                                                       << "-0.010041"
                                                       << "-0.004602";
}

void TestSignalNowSetting::convertToTokyoDatum()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, tokyoLongitude);
    QFETCH(QString, tokyoLatitude);
    const TLonLatRec tokyo = ConvertToTokyoDatum(
        TLonLatRec{TextToFloat(longitude, QLatin1Char('.')), TextToFloat(latitude, QLatin1Char('.'))});
    QCOMPARE(FloatToText(tokyo.Longitude), tokyoLongitude);
    QCOMPARE(FloatToText(tokyo.Latitude), tokyoLatitude);
}

void TestSignalNowSetting::missingFile_raisesOpenMessage()
{
    try {
        WriteSettingFile(apExpress, QStringLiteral("1"), QStringLiteral("2"), {}, {}, {}, {});
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("ファイル ") + settingPath(apExpress)
                                        + QStringLiteral(" は開けません。 ")),
                 qPrintable(e.Message()));
        QVERIFY(e.Message().endsWith(u' '));
    }
    QVERIFY(!QFileInfo::exists(settingPath(apExpress)));
}

void TestSignalNowSetting::lineBreakInValue_refusedFileUntouched_data()
{
    QTest::addColumn<QString>("amp");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("element");
    QTest::newRow("LF at the end of the amplification (as an answer may end)") << "1.23\n"
                                                                               << "c"
                                                                               << "amp";
    QTest::newRow("CR inside the city") << "1"
                                        << "a\rb"
                                        << "city";
    QTest::newRow("CR LF inside the city") << "1"
                                           << "a\r\nb"
                                           << "city";
}

void TestSignalNowSetting::lineBreakInValue_refusedFileUntouched()
{
    QFETCH(QString, amp);
    QFETCH(QString, city);
    QFETCH(QString, element);
    putSetting(apExpress, plainSetting());
    try {
        WriteSettingFile(
            apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), QStringLiteral("1"), amp, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(),
                 element + QStringLiteral(" の値に改行が含まれているため、ファイル \"") + settingPath(apExpress)
                     + QStringLiteral("\" は更新しませんでした。"));
    }
    QCOMPARE(readSetting(apExpress), plainSetting());
}

void TestSignalNowSetting::unencodableValue_refusedFileUntouched_data()
{
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("character");
    QTest::newRow("wave dash U+301C (code page 932 has only U+FF5E)") << "東京〜"
                                                                      << "〜";
    QTest::newRow("minus sign U+2212") << "a−b"
                                       << "−";
    QTest::newRow("Korean syllable") << "서울"
                                     << "서";
}

void TestSignalNowSetting::unencodableValue_refusedFileUntouched()
{
    QFETCH(QString, city);
    QFETCH(QString, character);
    const QByteArray before = cp932(QStringLiteral("<s>\r\n<lon>1</lon>\r\n<city>大阪市</city>\r\n"));
    putSetting(apExpress, before);
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("city の値の文字 '") + character), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("Shift_JIS で保存できないため")), qPrintable(e.Message()));
    }
    QCOMPARE(readSetting(apExpress), before);
}

void TestSignalNowSetting::failedWritePartWay_leavesOriginal()
{
    // A file larger than the limit below: writing its new content fails part-way (the file size
    // limit stops root too, where a read-only folder would not).
    QByteArray before = plainSetting();
    for (int i = 0; i < 200; ++i) {
        before += "<other>padding line that the client owns</other>\r\n";
    }
    putSetting(apExpress, before);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    } catch (const EPelmorError& e) {
        message = e.Message();
    }
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    QVERIFY2(message.startsWith(QStringLiteral("ファイル \"") + settingPath(apExpress)
                                + QStringLiteral("\" を作成できません。")),
             qPrintable(message));
    QCOMPARE(readSetting(apExpress), before);
    // No temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(settingPath(apExpress)).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("Setting.xml")});
}

void TestSignalNowSetting::rewrite_keepsPermissions()
{
    putSetting(apExpress, plainSetting());
    // 0640, unlike the 0644 a new file gets here.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(settingPath(apExpress), permissions));
    WriteSettingFile(apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), {}, {}, {}, {});
    QVERIFY(readSetting(apExpress).contains("  <lon>139.7</lon>"));
    const QFile::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(settingPath(apExpress)) & ownerGroupOther, permissions);
}

QTEST_GUILESS_MAIN(TestSignalNowSetting)
#include "TestSignalNowSetting.moc"
