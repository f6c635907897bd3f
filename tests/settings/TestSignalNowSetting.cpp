#include "common/Messages.h"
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
    void refused_fileUntouched_data();
    void refused_fileUntouched();
    void replaceElementLine_data();
    void replaceElementLine();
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
    QStringList FMessages; // shown with ShowMessage
    TMessageHandler FOldHandler;
};

void TestSignalNowSetting::init()
{
    FAppData = std::make_unique<QTemporaryDir>();
    QVERIFY(FAppData->isValid());
    qputenv("APPDATA", FAppData->path().toUtf8());
    FMessages.clear();
    FOldHandler = SetMessageHandler([this](const QString& text) {
        FMessages.append(text);
    });
}

void TestSignalNowSetting::cleanup()
{
    SetMessageHandler(FOldHandler);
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
    QTest::addColumn<QString>("told"); // the one message, "%1" the file; empty: none

    // The four elements always written, on one line, before and after.
    const QByteArray place("<lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp>\r\n");
    const QByteArray placeAfter("<lon>139.7</lon><lat>35.7</lat><areaCode></areaCode><amp>1.23</amp>\r\n");
    const QString lacks = QStringLiteral(
        "ファイル \"%1\" に %2 の要素がないため、その値は書き込みませんでした。ほかの値は書き込みました。");

    // Line shapes.
    QTest::newRow("element alone on its line: two spaces, then the element")
        << plainSetting() << "351"
        << "pref"
        << "city" << expectedPlain("351", "1.23", "pref", "city") << QString();
    QTest::newRow("alone with tab, four-space or trailing blanks: two spaces, then the element")
        << utf8("<s>\r\n\t<lon>1</lon>\r\n    <lat>2</lat>  \r\n\t\t<amp>3</amp>\t\r\n "
                "<areaCode>x</areaCode>\r\n</s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<s>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n  <amp>1.23</amp>\r\n  <areaCode>351</areaCode>\r\n"
                "</s>\r\n")
        << QString();
    QTest::newRow("a control character beside the element is no blank: kept")
        << utf8("\x1A<lon>1</lon>\r\n<lat>2</lat> \x0C\r\n<areaCode/><amp/>\r\n") << "351"
        << ""
        << "" << utf8("\x1A<lon>139.7</lon>\r\n<lat>35.7</lat> \x0C\r\n<areaCode>351</areaCode><amp>1.23</amp>\r\n")
        << QString();
    QTest::newRow("two elements on a line: each replaced, the rest of the line kept")
        << utf8("<s>\r\n\t<lon>1</lon> <lat>2</lat><!-- WGS84 -->\r\n<areaCode>1</areaCode><amp>2</amp>\r\n</s>\r\n")
        << "351"
        << ""
        << ""
        << utf8("<s>\r\n\t<lon>139.7</lon> <lat>35.7</lat><!-- WGS84 -->\r\n<areaCode>351</areaCode><amp>1.23</amp>\r\n"
                "</s>\r\n")
        << QString();
    QTest::newRow("root and element on a line")
        << utf8("<setting><lon>1</lon>\r\n<lat>2</lat><areaCode>3</areaCode>\r\n<amp>4</amp></setting>\r\n") << "351"
        << ""
        << ""
        << utf8("<setting><lon>139.7</lon>\r\n<lat>35.7</lat><areaCode>351</areaCode>\r\n<amp>1.23</amp></setting>\r\n")
        << QString();
    QTest::newRow("declaration, root and every element on one line")
        << utf8("<?xml version=\"1.0\"?><setting><lon>1</lon><lat>2</lat><areaCode>3</areaCode><amp>4</amp>"
                "<pref>p</pref><city>c</city><other>x</other></setting>")
        << "351"
        << "東京都"
        << "千代田区"
        << cp932(
               QStringLiteral("<?xml version=\"1.0\"?><setting><lon>139.7</lon><lat>35.7</lat><areaCode>351</areaCode>"
                              "<amp>1.23</amp><pref>東京都</pref><city>千代田区</city><other>x</other></setting>\r\n"))
        << QString();
    QTest::newRow("self-closing elements replaced in place by the full element")
        << utf8("<s>\r\n<lon/>\r\n  <lat />\r\n<areaCode>1</areaCode><amp/>\r\n<pref   />\r\n<city/>x\r\n</s>\r\n")
        << "351"
        << "p"
        << "c"
        << utf8("<s>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n<areaCode>351</areaCode><amp>1.23</amp>\r\n"
                "  <pref>p</pref>\r\n<city>c</city>x\r\n</s>\r\n")
        << QString();
    QTest::newRow("latitude above lat is not touched")
        << utf8("<latitude>9</latitude>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n<areaCode/><amp/>\r\n") << ""
        << ""
        << ""
        << utf8("<latitude>9</latitude>\r\n  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n"
                "<areaCode></areaCode><amp>1.23</amp>\r\n")
        << QString();
    QTest::newRow("an element on two lines: only the first is replaced")
        << place + utf8("<lon>2</lon>\r\n") << ""
        << ""
        << "" << placeAfter + utf8("<lon>2</lon>\r\n") << QString();
    QTest::newRow("empty pref and city keep their lines, empty areaCode is written empty")
        << plainSetting() << ""
        << ""
        << "" << expectedPlain("", "1.23", "old pref", "old city") << QString();
    QTest::newRow("ampersand, < and > in a value are entity references")
        << plainSetting() << "351"
        << "A<B>"
        << "Smith & Sons" << expectedPlain("351", "1.23", "A&lt;B&gt;", "Smith &amp; Sons") << QString();
    QTest::newRow("LF-only lines and no final line break: CR LF after every line")
        << utf8("<s>\n") + place.chopped(2) + utf8("\n<x>\r</x>\n</s>") << ""
        << ""
        << "" << utf8("<s>\r\n") + placeAfter + utf8("<x>\r\n</x>\r\n</s>\r\n") << QString();

    // Missing elements.
    QTest::newRow("without areaCode and amp: the rest written, one message names both")
        << utf8("<lon>1</lon>\r\n<lat>2</lat>\r\n<city>x</city>\r\n") << "351"
        << ""
        << "c" << utf8("  <lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n  <city>c</city>\r\n")
        << lacks.arg(QStringLiteral("%1"), QStringLiteral("areaCode、amp"));
    QTest::newRow("without pref and city, both to be written: told")
        << place << ""
        << "p"
        << "c" << placeAfter << lacks.arg(QStringLiteral("%1"), QStringLiteral("pref、city"));
    QTest::newRow("without pref and city, neither to be written: not told") << place << ""
                                                                            << ""
                                                                            << "" << placeAfter << QString();

    // Encodings: one per file, new values in it, every other byte kept.
    QTest::newRow("UTF-8 with mark stays UTF-8 with mark")
        << utf8Bom + place + utf8("<city>大阪市</city>\r\n<note>メモ</note>\r\n") << ""
        << ""
        << "千代田区" << utf8Bom + placeAfter + utf8("  <city>千代田区</city>\r\n<note>メモ</note>\r\n") << QString();
    QTest::newRow("code page 932 without mark stays code page 932 without mark")
        << place + cp932(QStringLiteral("<city>大阪市</city>\r\n<note>～メモ①</note>\r\n")) << ""
        << ""
        << "千代田区" << placeAfter + cp932(QStringLiteral("  <city>千代田区</city>\r\n<note>～メモ①</note>\r\n"))
        << QString();
    QTest::newRow("UTF-8 without mark holding 東京都 (also valid code page 932) stays UTF-8")
        << place + utf8("<pref>東京都</pref>\r\n") << ""
        << "大阪府"
        << "" << placeAfter + utf8("  <pref>大阪府</pref>\r\n") << QString();
    QTest::newRow("code page 932 bytes under a UTF-8 declaration stay code page 932")
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + place
               + cp932(QStringLiteral("<city>大阪市</city>\r\n"))
        << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + placeAfter
               + cp932(QStringLiteral("  <city>千代田区</city>\r\n"))
        << QString();
    QTest::newRow("ASCII declaring UTF-8 gets UTF-8 values")
        << utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + place + utf8("<city>x</city>\r\n") << ""
        << ""
        << "千代田区"
        << utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + placeAfter + utf8("  <city>千代田区</city>\r\n")
        << QString();
    QTest::newRow("ASCII without declaration gets code page 932 values")
        << place + utf8("<city>x</city>\r\n") << ""
        << ""
        << "千代田区" << placeAfter + cp932(QStringLiteral("  <city>千代田区</city>\r\n")) << QString();
    // ED 40 (NEC-selected IBM row) and FA 5C (IBM row) are the same character; a decode and
    // encode would turn one into the other. 82 before CR is a lead byte without its trail; 80, A0,
    // 1A and 7F are bytes ICU's table would change.
    QTest::newRow("code page 932: every byte around the element and on other lines kept")
        << place + QByteArray("<city>x</city><!--\xED\x40-->\x82\r\n<note>\xED\x40\x80\xA0\x1A\x7F\x85\x40</note>\r\n")
        << ""
        << ""
        << "c"
        << placeAfter
               + QByteArray("<city>c</city><!--\xED\x40-->\x82\r\n<note>\xED\x40\x80\xA0\x1A\x7F\x85\x40</note>\r\n")
        << QString();
    // 98 92 is an unassigned pair, 85 before the tag a lead byte without its trail: bytes that are
    // no character on the same line as self-closing elements.
    QTest::newRow("code page 932: self-closing elements beside bytes that are no character")
        << QByteArray("<lon/><!--\x98\x92--><lat />\r\n<areaCode>1</areaCode><amp/>\x85<city/>\r\n") << "351"
        << ""
        << "c"
        << QByteArray("<lon>139.7</lon><!--\x98\x92--><lat>35.7</lat>\r\n<areaCode>351</areaCode><amp>1.23</amp>\x85"
                      "<city>c</city>\r\n")
        << QString();
    // FF, a lone C3, an overlong C0 80 and an encoded surrogate ED B2 80 are no UTF-8: on the
    // line that is edited they stay the bytes they were.
    QTest::newRow("UTF-8 with mark: bytes that are no character kept on an edited line")
        << QByteArray("\xEF\xBB\xBF") + place + QByteArray("\xFF<city>x</city>\xC3 \xC0\x80\xED\xB2\x80\r\n")
        << ""
        << ""
        << "大阪"
        << QByteArray("\xEF\xBB\xBF") + placeAfter
               + QByteArray("\xFF<city>\xE5\xA4\xA7\xE9\x98\xAA</city>\xC3 \xC0\x80\xED\xB2\x80\r\n")
        << QString();
    QTest::newRow("UTF-16LE with mark stays UTF-16LE with mark")
        << utf16le(QString::fromUtf8(place) + QStringLiteral("<s>\r\n<city>大阪市</city>\r\n")) << ""
        << ""
        << "c" << utf16le(QString::fromUtf8(placeAfter) + QStringLiteral("<s>\r\n  <city>c</city>\r\n")) << QString();
}

void TestSignalNowSetting::writeSettingFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, areaCode);
    QFETCH(QString, pref);
    QFETCH(QString, city);
    QFETCH(QByteArray, after);
    QFETCH(QString, told);
    putSetting(apExpress, before);
    WriteSettingFile(
        apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), areaCode, QStringLiteral("1.23"), pref, city);
    QCOMPARE(readSetting(apExpress), after);
    QCOMPARE(FMessages, told.isEmpty() ? QStringList() : QStringList{told.arg(settingPath(apExpress))});
}

void TestSignalNowSetting::refused_fileUntouched_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("amp");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("message"); // "%1" the file
    QTest::newRow("closing tag on the next line")
        << utf8("<lon>\r\n1</lon>\r\n<lat>2</lat>\r\n") << "1"
        << ""
        << "ファイル \"%1\" の lon は終了タグが同じ行にないため、ファイルは更新しませんでした。";
    QTest::newRow("city spread over lines, after the others")
        << utf8("<lon>1</lon><lat>2</lat>\r\n<city>\r\n  x\r\n</city>\r\n") << "1"
        << "c"
        << "ファイル \"%1\" の city は終了タグが同じ行にないため、ファイルは更新しませんでした。";
    QTest::newRow("without lon") << utf8("<lat>2</lat>\r\n<areaCode/>\r\n") << "1"
                                 << ""
                                 << "ファイル \"%1\" に lon の要素がないため、ファイルは更新しませんでした。";
    QTest::newRow("without lat") << utf8("<lon>2</lon>\r\n") << "1"
                                 << ""
                                 << "ファイル \"%1\" に lat の要素がないため、ファイルは更新しませんでした。";
    QTest::newRow("without either") << utf8("<setting/>\r\n") << "1"
                                    << ""
                                    << "ファイル \"%1\" に lon、lat の要素がないため、ファイルは更新しませんでした。";
    QTest::newRow("NUL in the amplification")
        << plainSetting() << QStringLiteral("1.2") + QChar(0) << ""
        << "amp の値に制御文字 (U+0000) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    QTest::newRow("tab in the city")
        << plainSetting() << "1"
        << "a\tb"
        << "city の値に制御文字 (U+0009) が含まれているため、ファイル \"%1\" は更新しませんでした。";
    QTest::newRow("DEL in the city")
        << plainSetting() << "1"
        << "a\x7F"
        << "city の値に制御文字 (U+007f) が含まれているため、ファイル \"%1\" は更新しませんでした。";
}

void TestSignalNowSetting::refused_fileUntouched()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, amp);
    QFETCH(QString, city);
    QFETCH(QString, message);
    putSetting(apExpress, before);
    try {
        WriteSettingFile(
            apExpress, QStringLiteral("139.7"), QStringLiteral("35.7"), QStringLiteral("1"), amp, {}, city);
        QFAIL("no failure");
    } catch (const EPelmorError& e) {
        QCOMPARE(e.Message(), message.arg(settingPath(apExpress)));
    }
    QCOMPARE(readSetting(apExpress), before);
    QCOMPARE(FMessages, QStringList());
}

void TestSignalNowSetting::replaceElementLine_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("alone") << QStringList{"\t<amp>1</amp> "} << int(TElementEdit::eeReplaced)
                           << QStringList{"  <amp>a&amp;b</amp>"};
    QTest::newRow("among others") << QStringList{"<x/><amp>1</amp><y/>"} << int(TElementEdit::eeReplaced)
                                  << QStringList{"<x/><amp>a&amp;b</amp><y/>"};
    QTest::newRow("self-closing") << QStringList{"<x/><amp />"} << int(TElementEdit::eeReplaced)
                                  << QStringList{"<x/><amp>a&amp;b</amp>"};
    QTest::newRow("closing tag not on the line")
        << QStringList{"<amp>1", "</amp>"} << int(TElementEdit::eeUnclosed) << QStringList{"<amp>1", "</amp>"};
    QTest::newRow("missing") << QStringList{"<ampx>1</ampx>"} << int(TElementEdit::eeMissing)
                             << QStringList{"<ampx>1</ampx>"};
}

void TestSignalNowSetting::replaceElementLine()
{
    QFETCH(QStringList, lines);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    QCOMPARE(int(ReplaceElementLine(lines, QStringLiteral("amp"), QStringLiteral("a&b"))), result);
    QCOMPARE(lines, after);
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
    const QByteArray before = cp932(QStringLiteral("<s>\r\n<lon>1</lon>\r\n<lat>1</lat>\r\n<city>大阪市</city>\r\n"));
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
    QVERIFY2(message.endsWith(QStringLiteral("ファイルの大きさの上限を超えます。")), qPrintable(message));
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
