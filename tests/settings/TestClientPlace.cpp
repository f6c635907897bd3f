/*
 * Checks how a place is taken out of the client's settings files and carried between the two
 * datums. The ElementValue() rows work on text in memory, while the place tests write raw bytes
 * with put() to the path GetSettingFilePath() gives and then let the readers find them there.
 * Expected places are in the datum of the Express file; the Professional file holds Tokyo datum
 * coordinates, which the reader has to convert back before two places can be compared. init() and
 * cleanup() surround each data row, so no row sees a file left by another.
 */
#include "common/NumberFormat.h"
#include "settings/ClientPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "tests/support/ClientSettingFile.h"
#include "tests/support/TestAppData.h"

class TestClientPlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tokyoDatum_writtenAndReadBack_samePlace_data();
    void tokyoDatum_writtenAndReadBack_samePlace();
    void elementValue_data();
    void elementValue();
    void readClientPlace_data();
    void readClientPlace();
    void samePlaceInBothEditions_readBackAsOne();

private:
    void put(TAppType appType, const QByteArray& bytes) const;
    // Held by pointer because one test object serves all rows: init() makes a new one and
    // cleanup() drops it. It has to exist before put() asks for a settings path.
    std::unique_ptr<TTestAppData> FAppData;
};

void TestClientPlace::init()
{
    FAppData = std::make_unique<TTestAppData>();
}

void TestClientPlace::cleanup()
{
    // Dropped here and not left to the next init(): there make_unique() would build the new object
    // before the assignment destroyed the old one, and the two would overlap.
    FAppData.reset();
}

void TestClientPlace::put(TAppType appType, const QByteArray& bytes) const
{
    const QString path = GetSettingFilePath(appType);
    // Opening a file for writing doesn't create its folders, so they are made first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file is flushed and closed when out goes out of scope, so its bytes are complete on disk
    // when put() returns and the caller reads them.
    out.write(bytes);
}

void TestClientPlace::tokyoDatum_writtenAndReadBack_samePlace_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::newRow("Sapporo") << 141.3507484 << 43.0686069;
    QTest::newRow("Osaka") << 135.5023 << 34.6937;
    QTest::newRow("Naha") << 127.6809317 << 26.2124013;
    QTest::newRow("a map report with all its digits") << 139.76710510253906 << 35.681198120117188;
    // Both values are negative and close to their limits, so the conversion is also tried far away
    // from Japan, where a formula that only suits nearby places would show.
    QTest::newRow("the far corner of the earth") << -179.999999 << -89.999999;
}

void TestClientPlace::tokyoDatum_writtenAndReadBack_samePlace()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    // As the update writes it (15 significant digits) and as the reader takes it back.
    const TLonLatRec tokyo = ConvertToTokyoDatum({longitude, latitude});
    // The tolerance leaves room for the text. With three digits before the point, 15 significant
    // digits keep 12 decimals, a rounding of at most 5e-13 degrees, while 1e-9 degrees of latitude
    // is about a tenth of a millimetre.
    const TLonLatRec back = ConvertFromTokyoDatum(
        {TextToFloat(FloatToText(tokyo.Longitude), u'.'), TextToFloat(FloatToText(tokyo.Latitude), u'.')});
    QVERIFY2(std::abs(back.Longitude - longitude) < 1e-9, qPrintable(FloatToText(back.Longitude)));
    QVERIFY2(std::abs(back.Latitude - latitude) < 1e-9, qPrintable(FloatToText(back.Latitude)));
    // The exact inverse: without the rounding of the text, the same numbers to the last digits.
    const TLonLatRec exact = ConvertFromTokyoDatum(tokyo);
    // Near 139 neighbouring doubles lie about 2.8e-14 apart, so this bound is finer than double
    // precision. It asks for long double through both conversions; a step through double would be
    // likely to break it.
    QVERIFY(std::abs(exact.Longitude - longitude) < 1e-14L);
    QVERIFY(std::abs(exact.Latitude - latitude) < 1e-14L);
}

void TestClientPlace::elementValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // "<none>": no value
    QTest::newRow("element alone") << "<s>\r\n\t<lon>135.5</lon>\r\n</s>"
                                   << "lon"
                                   << "135.5";
    QTest::newRow("among others on one line") << "<s><lat>1</lat><lon>2</lon></s>"
                                              << "lon"
                                              << "2";
    // A reference is resolved in one pass: "&amp;lt;" becomes "&lt;" and must not be resolved
    // again to "<". The two numeric references, one hexadecimal and one decimal, give 大 and 阪.
    QTest::newRow("references resolved once") << "<city>A &amp; B &amp;lt; &#x5927;&#38442;</city>"
                                              << "city"
                                              << "A & B &lt; 大阪";
    // The nested amp comes first in the text, so a plain search for the first tag would give 1.1.
    // Depth decides, not position.
    QTest::newRow("the root's own child, not one nested before it")
        << "<s><old><amp>1.1</amp></old>\n<amp>2.2</amp></s>"
        << "amp"
        << "2.2";
    // With two candidates at the same level there is no ground to prefer either, so no value is
    // given instead of a guess.
    QTest::newRow("two under the root: neither") << "<s><amp>1.1</amp>\n<amp>2.2</amp></s>"
                                                 << "amp"
                                                 << "<none>";
    QTest::newRow("nested only: none") << "<s><old><amp>1.1</amp></old></s>"
                                       << "amp"
                                       << "<none>";
    QTest::newRow("prefixed: none") << "<s:s xmlns:s=\"urn:s\"><s:amp>1.1</s:amp></s:s>"
                                    << "amp"
                                    << "<none>";
    // The wanted element is itself the root here, as in the city row, so a root must be matched as
    // well as a root's child.
    QTest::newRow("not the one in a comment") << "<!-- <amp>1.1</amp> -->\n<amp>2.2</amp>"
                                              << "amp"
                                              << "2.2";
    // "lat" is the start of "latitude"; the name must be compared up to its end.
    QTest::newRow("a longer name is another element") << "<latitude>9</latitude>"
                                                      << "lat"
                                                      << "<none>";
    QTest::newRow("over two lines, line ends as LF") << "<pref>大阪\r\n府</pref>"
                                                     << "pref"
                                                     << "大阪\n府";
    // Inside CDATA "&amp;" is plain text and stays five characters long, while the comment adds
    // nothing. The pieces around it are joined, giving "a&amp;" plus "b".
    QTest::newRow("CDATA as it is, a comment left out") << "<pref><![CDATA[a&amp;]]><!--x-->b</pref>"
                                                        << "pref"
                                                        << "a&amp;b";
    // A nil element is there but empty, so the result is an empty string and not a missing value.
    // The same holds for the empty element in the next row.
    QTest::newRow("nil: empty")
        << "<s xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><pref xsi:nil=\"true\" />"
           "</s>"
        << "pref"
        << "";
    QTest::newRow("empty element") << "<areaCode></areaCode>"
                                   << "areaCode"
                                   << "";
    // The text is not well formed, with a bare "&" and an end tag that doesn't match, yet amp can
    // be told apart and is read. Its blanks are kept; trimming is not done at this level.
    QTest::newRow("not XML, the element told apart: read") << "<a>&</b><amp> 1 </amp>"
                                                           << "amp"
                                                           << " 1 ";
    QTest::newRow("without its end tag: none") << "<pref>大阪"
                                               << "pref"
                                               << "<none>";
    // A comment that is not closed swallows everything after it, so the amp inside doesn't count.
    QTest::newRow("after a comment not closed: none") << "<!-- <amp>1</amp>"
                                                      << "amp"
                                                      << "<none>";
}

void TestClientPlace::elementValue()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(ElementValue(text, name).value_or(QStringLiteral("<none>")), value);
}

void TestClientPlace::readClientPlace_data()
{
    // QFETCH must name the column's exact type, so the edition travels as int and is cast back to
    // TAppType in readClientPlace().
    QTest::addColumn<int>("appType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("found");
    // The base file for the rows. Each row edits a copy, because QByteArray::replace() changes the
    // object it is called on.
    const QByteArray osaka = TClientSettingFile()
                                 .Lon(QStringLiteral("135.5023"))
                                 .Lat(QStringLiteral("34.6937"))
                                 .AreaCode(QStringLiteral("520"))
                                 .Amp(QStringLiteral("1.5"))
                                 .Pref(QStringLiteral("大阪府"))
                                 .City(QStringLiteral("大阪市北区"))
                                 .Utf8();
    QTest::newRow("Express at Osaka") << int(apExpress) << osaka << true;
    QTest::newRow("an old place in a comment above")
        << int(apExpress) << QByteArray(osaka).replace("<setting>", "<setting><!-- <lon>139.7</lon> -->") << true;
    // The number stands between line ends and the start tag has a blank before its ">"; chopped(2)
    // also takes off the final CR LF. None of this may change the place read.
    QTest::newRow("tags with blanks, a number over lines, no line end at the end")
        << int(apExpress)
        << QByteArray(osaka).replace("<lon>135.5023</lon>", "<lon >\r\n 135.5023\r\n</lon>").chopped(2) << true;
    QTest::newRow("an old place in a nested element above: the root's own children")
        << int(apExpress)
        << QByteArray(osaka).replace("<setting>", "<setting><old><lon>139.7</lon><lat>35.6</lat><amp>1.2</amp></old>")
        << true;
    QTest::newRow("lon twice under the root: no place")
        << int(apExpress) << QByteArray(osaka).replace("<setting>", "<setting><lon>139.7</lon>") << false;
    QTest::newRow("no number in lon") << int(apExpress) << QByteArray(osaka).replace("135.5023", "east") << false;
    // Replacing "lat>" hits the start tag and the end tag alike, so the file stays well formed and
    // merely lacks the element.
    QTest::newRow("no lat element") << int(apExpress) << QByteArray(osaka).replace("lat>", "lax>") << false;
    QTest::newRow("a longitude not of the earth")
        << int(apExpress) << QByteArray(osaka).replace("135.5023", "500") << false;
    // The length is given because the bytes include a zero, at which a plain C string would end.
    QTest::newRow("not text at all") << int(apExpress) << QByteArray("\xff\xfe\x00\xd8", 4) << false;
}

void TestClientPlace::readClientPlace()
{
    QFETCH(int, appType);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, found);
    put(TAppType(appType), bytes);
    const QByteArray before = bytes;
    const std::optional<TClientPlaceRec> place = ReadClientPlace(TAppType(appType));
    QCOMPARE(place.has_value(), found);
    QFile file(GetSettingFilePath(TAppType(appType)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before); // only read
    // If found and place.has_value() differed, the QCOMPARE above has already returned, so place
    // may be dereferenced here.
    if (found) {
        // Narrowed to double so that both sides are the double nearest to 135.5023; a long double
        // read from the text would differ from the double literal in its last digits.
        QCOMPARE(double(place->Longitude), 135.5023);
        QCOMPARE(double(place->Latitude), 34.6937);
        QCOMPARE(place->AreaCode, QStringLiteral("520"));
        QCOMPARE(place->Amp, QStringLiteral("1.5"));
        QCOMPARE(place->Pref, QStringLiteral("大阪府"));
        QCOMPARE(place->City, QStringLiteral("大阪市北区"));
    }
}

void TestClientPlace::samePlaceInBothEditions_readBackAsOne()
{
    // One place written into both editions by the update reads back as one place.
    const TLonLatRec tokyo = ConvertToTokyoDatum({141.3507484L, 43.0686069L});
    const QByteArray express("<s>\r\n<lon>141.3507484</lon>\r\n<lat>43.0686069</lat>\r\n<areaCode>100</areaCode>\r\n"
                             "<amp>1.2</amp>\r\n</s>\r\n");
    put(apExpress, express);
    // The same file with just its coordinates replaced by their Tokyo datum text. Area code and
    // amplification stay equal, so any difference found later comes from the conversion.
    put(apProfessional,
        QByteArray(express)
            .replace("141.3507484", FloatToText(tokyo.Longitude).toLatin1())
            .replace("43.0686069", FloatToText(tokyo.Latitude).toLatin1()));
    const QList<TClientPlaceRec> places = ReadClientPlaces();
    QCOMPARE(places.size(), 2);
    // Express is expected first, so a caller may rely on the order of the list.
    QCOMPARE(places.at(0).AppType, apExpress);
    QCOMPARE(places.at(1).AppType, apProfessional);
    QVERIFY(IsSamePlace(places.at(0), places.at(1)));
    TClientPlaceRec moved = places.at(1);
    // A shift of 1e-6 degrees, about 11 cm of latitude, must already count as another place, while
    // the error left by the conversion and its text must not. The tolerance of IsSamePlace() has
    // to lie between the two.
    moved.Latitude += 1e-6;
    QVERIFY(!IsSamePlace(places.at(0), moved));
    // Taken afresh from the list to undo the shift, so that the area code is the single difference
    // in the last check.
    moved = places.at(1);
    moved.AreaCode = QStringLiteral("101");
    QVERIFY(!IsSamePlace(places.at(0), moved));
}

// As each row needs files but no window, a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestClientPlace)
#include "TestClientPlace.moc"
