// The six values of the client's file read in one search, and the same values written back.
#include "common/PelmorError.h"
#include "settings/ClientPlace.h"
#include "settings/SettingValues.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include "tests/support/Cp932.h"
#include "tests/support/TestAppData.h"

// Lets QTest keep the record in a data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(TSettingValuesRec)

namespace {
QString shown(const std::optional<TSettingValuesRec>& values)
{
    if (!values) {
        return QStringLiteral("<none>");
    }
    return QStringList{values->Lon, values->Lat, values->AreaCode, values->Amp, values->Pref, values->City}.join(u'|');
}

// What the six elements read one by one give, each as ElementValue finds it.
std::optional<TSettingValuesRec> readOneByOne(const QString& text)
{
    TSettingValuesRec values;
    // Serves as the yardstick for SettingValuesOf. A field marked Place that is not found voids
    // the whole record; another one only becomes empty. Value is a pointer to member, so the loop
    // fills the right member without naming it.
    for (const TSettingFieldRec& field : SettingFields) {
        const std::optional<QString> value = ElementValue(text, field.NameText());
        if (!value && field.Place) {
            return std::nullopt;
        }
        values.*field.Value = value.value_or(QString());
    }
    return values;
}
} // namespace

class TestSettingValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void valuesOfText_data();
    void valuesOfText();
    void readFile_data();
    void readFile();
    void writtenThenRead_sameValues_data();
    void writtenThenRead_sameValues();
    void tooLongValue_namesItsElement_data();
    void tooLongValue_namesItsElement();

private:
    void put(TAppType appType, const QByteArray& bytes) const;
    QByteArray bytesOf(TAppType appType) const;
    // Made anew before each row by init and released in cleanup, so it is held for as long as the
    // row uses the setting files.
    std::unique_ptr<TTestAppData> FAppData;
};

void TestSettingValues::init()
{
    FAppData = std::make_unique<TTestAppData>();
}

void TestSettingValues::cleanup()
{
    FAppData.reset();
}

// Replaces the edition's setting file with exactly these bytes, making the folders above it when
// needed. A QVERIFY that fails here marks the test as failed but returns only from put, not from
// the test that called it.
void TestSettingValues::put(TAppType appType, const QByteArray& bytes) const
{
    const QString path = GetSettingFilePath(appType);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file is closed when out goes out of scope, so the bytes are written out before the
    // caller reads them.
    out.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray TestSettingValues::bytesOf(TAppType appType) const
{
    QFile file(GetSettingFilePath(appType));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSettingValues::valuesOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("values"); // lon|lat|areaCode|amp|pref|city, or <none>
    // The base text for several rows, which change it by replacing one piece.
    const QString all = QStringLiteral("<setting>\r\n  <lon>135.5023</lon>\r\n  <lat>34.6937</lat>\r\n"
                                       "  <areaCode>520</areaCode>\r\n  <amp>1.5</amp>\r\n  <pref>大阪府</pref>\r\n"
                                       "  <city>大阪市北区</city>\r\n</setting>\r\n");
    QTest::newRow("all six") << all << "135.5023|34.6937|520|1.5|大阪府|大阪市北区";
    // The values come out in the fixed order of the column, not in that of the text: lon 0, lat 1,
    // no areaCode, amp 2, no pref, city c.
    QTest::newRow("in another order, one line") << "<s><city>c</city><amp>2</amp><lat>1</lat><lon>0</lon></s>"
                                                << "0|1||2||c";
    QTest::newRow("lon and lat only: the others empty") << "<s><lon>1</lon><lat>2</lat></s>"
                                                        << "1|2||||";
    // The replacement hits the start tag and the end tag alike, so the element stays well formed
    // and merely has another name.
    QTest::newRow("no lon: none") << QString(all).replace(QStringLiteral("lon>"), QStringLiteral("lom>")) << "<none>";
    // With two candidates for a place value neither is chosen, and without lat there is no record.
    QTest::newRow("two lat under the root: none")
        << QString(all).replace(QStringLiteral("<setting>"), QStringLiteral("<setting><lat>9</lat>")) << "<none>";
    // The same doubling in a value that is not part of the place costs only that value: between
    // 520 and the pref the amp is empty.
    QTest::newRow("two amp under the root: amp empty, the rest read")
        << QString(all).replace(QStringLiteral("<setting>"), QStringLiteral("<setting><amp>9</amp>"))
        << "135.5023|34.6937|520||大阪府|大阪市北区";
    QTest::newRow("an old place in a comment and a nested element: the root's own children")
        << QString(all).replace(QStringLiteral("<setting>"),
                                QStringLiteral("<setting><!-- <lon>1</lon> --><old><lat>2</lat><pref>x</pref></old>"))
        << "135.5023|34.6937|520|1.5|大阪府|大阪市北区";
    // The same characters end differently: &amp; in pref becomes &, while in the CDATA section of
    // city they stay as written.
    QTest::newRow("references resolved, CDATA as it is, nil empty")
        << "<s xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><lon>1</lon><lat>2</lat>"
           "<pref>A &amp; B</pref><city><![CDATA[a&amp;]]></city><amp xsi:nil=\"true\" /></s>"
        << "1|2|||A & B|a&amp;";
    // The bare & makes this malformed XML, yet the elements are still found. The spaces around 1
    // are kept, so values are not trimmed.
    QTest::newRow("not XML, the elements told apart: read") << "<s>&<lon> 1 </lon><lat>2</lat><amp>3</amp></s>"
                                                            << " 1 |2||3||";
    // The open comment swallows everything after it. Both place values come before it, so the
    // record exists and only amp is lost; in the next row lat is behind the comment and the record
    // is gone.
    QTest::newRow("a comment not closed after lat: lon and lat read, the rest empty")
        << "<s><lon>1</lon><lat>2</lat><!-- <amp>3</amp></s>"
        << "1|2||||";
    QTest::newRow("a comment not closed before lat: none") << "<s><lon>1</lon><!-- <lat>2</lat></s>"
                                                           << "<none>";
    QTest::newRow("lat without its end tag: none") << "<s><lon>1</lon><lat>2</s>"
                                                   << "<none>";
    QTest::newRow("empty text: none") << ""
                                      << "<none>";
}

void TestSettingValues::valuesOfText()
{
    QFETCH(QString, text);
    QFETCH(QString, values);
    QCOMPARE(shown(SettingValuesOf(text)), values);
    // The one search finds what six searches of one element each find.
    QCOMPARE(shown(SettingValuesOf(text)), shown(readOneByOne(text)));
}

void TestSettingValues::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("values");
    // Has no declaration of its own, so each row can put a declaration or a mark in front of the
    // same text and expect the same values.
    const QString text = QStringLiteral("<setting>\r\n  <lon>135.5</lon>\r\n  <lat>34.6</lat>\r\n"
                                        "  <areaCode>520</areaCode>\r\n  <amp>1.5</amp>\r\n  <pref>大阪府</pref>\r\n"
                                        "  <city>大阪市北区</city>\r\n</setting>\r\n");
    const QString values = QStringLiteral("135.5|34.6|520|1.5|大阪府|大阪市北区");
    QTest::newRow("UTF-8 with its declaration")
        << (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + text).toUtf8() << values;
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << values;
    QTest::newRow("code page 932 under its declaration")
        << Cp932(QStringLiteral("<?xml version=\"1.0\" encoding=\"shift_jis\"?>\r\n") + text) << values;
    // The length is given in bytes, and each UTF-16 code unit takes two, hence size() * 2 for the
    // text added below.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16LE with a mark") << utf16 << values;
    // The length is spelled out because the literal contains a zero byte, where a plain C string
    // would end.
    QTest::newRow("not text at all: none") << QByteArray("\xff\xfe\x00\xd8", 4) << "<none>";
}

void TestSettingValues::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, values);
    put(apExpress, bytes);
    QCOMPARE(shown(ReadSettingValues(apExpress)), values);
    // Reading by edition and reading by path have to agree on the same file.
    QCOMPARE(shown(ReadSettingValuesAt(GetSettingFilePath(apExpress))), values);
    QCOMPARE(bytesOf(apExpress), bytes);                                          // only read
    QCOMPARE(shown(ReadSettingValues(apProfessional)), QStringLiteral("<none>")); // no file
}

void TestSettingValues::writtenThenRead_sameValues_data()
{
    QTest::addColumn<int>("appType");
    QTest::addColumn<TSettingValuesRec>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("Express, all six") << int(apExpress)
                                      << TSettingValuesRec{"139.7", "35.6", "350", "1.2", "東京都", "千代田区"}
                                      << "139.7|35.6|350|1.2|東京都|千代田区";
    QTest::newRow("Professional, all six")
        << int(apProfessional) << TSettingValuesRec{"139.69", "35.61", "350", "1.2", "東京都", "千代田区"}
        << "139.69|35.61|350|1.2|東京都|千代田区";
    // Empty values are not all treated alike: areaCode and amp are written as empty and lose the
    // 520 and 1.5 of the file, while pref and city keep what the file had.
    QTest::newRow("pref and city empty: the file's own kept")
        << int(apExpress) << TSettingValuesRec{"139.7", "35.6", "", "", "", ""} << "139.7|35.6|||大阪府|大阪市北区";
    // The characters & and < cannot stand in an element's text as they are, so this row passes
    // only if writing escapes them and reading undoes it.
    QTest::newRow("references in a value written and read back")
        << int(apExpress) << TSettingValuesRec{"1", "2", "3", "4", "A & <B>", "C"} << "1|2|3|4|A & <B>|C";
}

void TestSettingValues::writtenThenRead_sameValues()
{
    QFETCH(int, appType);
    QFETCH(TSettingValuesRec, written);
    QFETCH(QString, read);
    // The starting content for every row. Its values differ from the ones written, so a value left
    // unwritten would show in the comparison.
    const QByteArray osaka("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<setting>\r\n  <lon>135.5023</lon>\r\n"
                           "  <lat>34.6937</lat>\r\n  <areaCode>520</areaCode>\r\n  <amp>1.5</amp>\r\n"
                           "  <pref>大阪府</pref>\r\n  <city>大阪市北区</city>\r\n</setting>\r\n");
    put(TAppType(appType), osaka);
    WriteSettingValues(TAppType(appType), written);
    QCOMPARE(shown(ReadSettingValues(TAppType(appType))), read);
    // The six-argument form writes the same bytes.
    const QByteArray bytes = bytesOf(TAppType(appType));
    // Back to the starting content, so that both forms work on the same input; otherwise the
    // second would run on a file the first had already changed.
    put(TAppType(appType), osaka);
    WriteSettingFile(
        TAppType(appType), written.Lon, written.Lat, written.AreaCode, written.Amp, written.Pref, written.City);
    QCOMPARE(bytesOf(TAppType(appType)), bytes);
}

void TestSettingValues::tooLongValue_namesItsElement_data()
{
    QTest::addColumn<int>("field");
    // The rows come from SettingFields itself, so a field added there gets a row without a change
    // here. The chain of names in the test has to be extended with it, because its last branch
    // takes every other name for the city.
    for (qsizetype i = 0; i < qsizetype(SettingFields.size()); ++i) {
        QTest::newRow(qPrintable(SettingFields.at(size_t(i)).NameText())) << int(i);
    }
}

// Makes one value a single character too long and expects the error to name that element and no
// other. The place is read from a file first, so the other five values are known to be within the
// limit.
void TestSettingValues::tooLongValue_namesItsElement()
{
    QFETCH(int, field);
    put(apExpress,
        "<s><lon>135.5</lon><lat>34.6</lat><areaCode>520</areaCode><amp>1.5</amp><pref>p</pref>"
        "<city>c</city></s>");
    std::optional<TClientPlaceRec> place = ReadClientPlace(apExpress);
    QVERIFY(place);
    // Passes by not throwing. It shows that the error further down comes from the one value
    // changed in between.
    CheckClientPlaceLengths(*place); // within the limit
    QCOMPARE(shown(ShownValues(*place)), QStringLiteral("135.5|34.6|520|1.5|p|c"));
    const TSettingFieldRec& tooLong = SettingFields.at(size_t(field));
    // The value just over the limit, put where the form shows it.
    const QString over(ClientValueMaxLength + 1, u'1');
    // The field is known by its element name, but the place record keeps its texts in members of
    // its own, so each name is matched to its member by hand.
    if (tooLong.Name == u"lon") {
        place->LongitudeText = over;
    } else if (tooLong.Name == u"lat") {
        place->LatitudeText = over;
    } else if (tooLong.Name == u"areaCode") {
        place->AreaCode = over;
    } else if (tooLong.Name == u"amp") {
        place->Amp = over;
    } else if (tooLong.Name == u"pref") {
        place->Pref = over;
    } else {
        place->City = over;
    }
    try {
        CheckClientPlaceLengths(*place);
        // Reached only if the check did not throw. QFAIL records the failure and returns from the
        // test.
        QFAIL("a value over the limit passed");
    } catch (const EPelmorError& error) {
        // The message must hold both the element's name and the actual length, one more than the
        // limit. Either part alone would not show that the right value was measured.
        QVERIFY2(error.Message().contains(
                     QStringLiteral(" の %1 の値は %2 文字あり").arg(tooLong.NameText()).arg(ClientValueMaxLength + 1)),
                 qPrintable(error.Message()));
    }
}

QTEST_GUILESS_MAIN(TestSettingValues)
#include "TestSettingValues.moc"
