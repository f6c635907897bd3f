/*
 * Checks the two kinds of judgement passed on a place: coordinates off the earth are refused with
 * an exception, while anything merely odd is put into notes and does not stop the snapshot.
 * CheckCoordinateRange is called with plain numbers. The notes are made from a TPlace filled with
 * texts, by way of its Snapshot() and a TAreaCode table, so OddPlaceNotes sees texts that are
 * already cleaned. Stale details reach the notes by the same way, and name the point they were
 * found for.
 */
#include "common/PelmorError.h"
#include "location/AreaCodeClass.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"

#include <QTest>

class TestPlaceCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coordinateRange_data();
    void coordinateRange();
    void oddNotes_data();
    void oddNotes();
    void staleDetails_named();
};

// An empty message means that the coordinates are accepted.
void TestPlaceCheck::coordinateRange_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("message");
    QTest::newRow("Tokyo") << 139.7 << 35.7 << QString();
    // The limits themselves belong to the range: exactly -180 and exactly 90 pass.
    QTest::newRow("the edges of the earth are places") << -180.0 << 90.0 << QString();
    QTest::newRow("longitude 500") << 500.0 << 35.7
                                   << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
    // A longitude past 180 is refused and not wrapped round to the other side, where it would be
    // about -179.999999.
    QTest::newRow("longitude just past the antimeridian")
        << 180.000001 << 35.7 << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
    QTest::newRow("latitude 95") << 139.7 << 95.0 << QStringLiteral("緯度: -90 から 90 までの値を入力してください。");
    QTest::newRow("latitude -90.5") << 139.7 << -90.5
                                    << QStringLiteral("緯度: -90 から 90 までの値を入力してください。");
    // Every ordering comparison with NaN is false, so a test of the form "below -180 or above 180"
    // would let it through. The check has to refuse it all the same.
    QTest::newRow("not a number") << qQNaN() << 35.7
                                  << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
}

void TestPlaceCheck::coordinateRange()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QString, message);
    QString raised;
    try {
        CheckCoordinateRange(longitude, latitude);
    } catch (const EPelmorError& e) {
        raised = e.Message();
    }
    // Without an exception the text stays empty, which is what the accepted rows expect.
    QCOMPARE(raised, message);
}

void TestPlaceCheck::oddNotes_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("areaName");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("amplification");
    QTest::addColumn<QString>("pref");
    QTest::addColumn<QStringList>("notes");
    const QString outside = QStringLiteral("日本の範囲（北緯20〜46度、東経122〜154度）の外の場所です。");
    const QString tokyo = QStringLiteral("東京都");
    QTest::newRow("a whole place in Tokyo") << "139.75"
                                            << "35.68" << QStringLiteral("東京都２３区") << "350"
                                            << "1.23" << tokyo << QStringList();
    // The point lies inside Japan, so only missing details are noted, in this order: area code,
    // amplification, prefecture and city. An empty area name gets no note of its own.
    QTest::newRow("the map's starting point before any details")
        << "139.6917"
        << "35.6894" << QString() << QString() << QString() << QString()
        << QStringList{
               QStringLiteral("エリアコードが空です。"),
               QStringLiteral("地盤増幅率が空です。"),
               QStringLiteral("都道府県・市区町村が空です。設定ファイルの都道府県・市区町村は今の値のまま残ります。")};
    // Longitude 2.35 and latitude 48.85 lie outside the range named in the note but still on the
    // earth, so Snapshot() succeeds and only a note results.
    QTest::newRow("outside Japan") << "2.35"
                                   << "48.85" << QStringLiteral("東京都２３区") << "350"
                                   << "1.23" << tokyo << QStringList{outside};
    // There is no table name to compare for an unknown code, so the area name beside it adds no
    // second note.
    QTest::newRow("a code the area table does not hold")
        << "139.75"
        << "35.68" << QStringLiteral("東京都２３区") << "999"
        << "1.23" << tokyo << QStringList{QStringLiteral("エリアコード「999」はエリアの表にありません。")};
    // The code is looked up in the table and its name is compared with the one in the field. The
    // note quotes both.
    QTest::newRow("the name of another area beside the code")
        << "139.75"
        << "35.68" << QStringLiteral("石狩地方北部") << "350"
        << "1.23" << tokyo
        << QStringList{
               QStringLiteral("エリア名「石狩地方北部」はエリアコード「350」のエリア名「東京都２３区」と違います。")};
    QTest::newRow("an amplification typed by hand that is no number")
        << "139.75"
        << "35.68" << QStringLiteral("東京都２３区") << "350" << QStringLiteral("高い") << tokyo
        << QStringList{QStringLiteral("地盤増幅率「高い」は数値ではありません。")};
    // An exponent in a coordinate is written out by Snapshot(), but here the text "1e0" is kept
    // and quoted, although it could be read as 1.
    QTest::newRow("an amplification with an exponent is not as the service writes it")
        << "139.75"
        << "35.68" << QStringLiteral("東京都２３区") << "350"
        << "1e0" << tokyo << QStringList{QStringLiteral("地盤増幅率「1e0」は数値ではありません。")};
    QTest::newRow("full-width digits and blanks are a number")
        << QStringLiteral("\t１３９．７５\u3000") << "35.68" << QStringLiteral("東京都２３区") << "350"
        << QStringLiteral(" １．２３\t") << tokyo << QStringList();
}

void TestPlaceCheck::oddNotes()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, areaName);
    QFETCH(QString, areaCode);
    QFETCH(QString, amplification);
    QFETCH(QString, pref);
    QFETCH(QStringList, notes);
    TPlaceDetailsRec details;
    details.AreaName = areaName;
    details.AreaCode = areaCode;
    details.Amplification = amplification;
    details.Pref = pref;
    // The city is empty exactly when the prefecture is, so the note about the two appears only in
    // the row without a prefecture.
    details.City = pref.isEmpty() ? QString() : QStringLiteral("千代田区");
    TPlace place;
    // Setting everything in one call ties the details to these coordinates, which keeps notes
    // about stale details out of this table.
    place.SetWhole(longitude, latitude, details);
    const TAreaCode areas;
    // Whole lists are compared, so an extra note or another order fails as well.
    QCOMPARE(OddPlaceNotes(place.Snapshot(), areas), notes);
}

void TestPlaceCheck::staleDetails_named()
{
    // Tokyo's details, then Osaka's coordinates typed by hand: every detail is named with the
    // point it was found for; an amplification typed afterwards belongs to Osaka.
    TPlaceDetailsRec tokyo{QStringLiteral("東京都千代田区千代田1-1"),
                           QStringLiteral("東京都"),
                           QStringLiteral("千代田区"),
                           QStringLiteral("東京都２３区"),
                           QStringLiteral("350"),
                           QStringLiteral("1.23")};
    TPlace place;
    place.SetWhole(QStringLiteral("139.75"), QStringLiteral("35.68"), tokyo);
    place.Edit(TPlaceField::pfLongitude, QStringLiteral("135.5"));
    place.Edit(TPlaceField::pfLatitude, QStringLiteral("34.69"));
    place.Edit(TPlaceField::pfAmplification, QStringLiteral("1.5"));
    const TAreaCode areas;
    // The five details share one point and are gathered into a single note. The exact list also
    // shows that the amplification typed last is left out and that nothing else is odd.
    QCOMPARE(OddPlaceNotes(place.Snapshot(), areas),
             QStringList{QStringLiteral("住所・都道府県・市区町村・エリア名・エリアコードは、今の経度・緯度ではなく、"
                                        "別の地点（経度 139.75、緯度 35.68）で求めた値です。")});

    // Details found while the fields held no point.
    TPlace typed;
    // Typed before any coordinates, the address has no point that a note could name, so the
    // wording differs from the one above.
    typed.Edit(TPlaceField::pfAddress, QStringLiteral("東京都千代田区"));
    typed.Edit(TPlaceField::pfLongitude, QStringLiteral("139.75"));
    typed.Edit(TPlaceField::pfLatitude, QStringLiteral("35.68"));
    // Only one note is looked for, because the empty area code, amplification, prefecture and city
    // bring notes of their own.
    QVERIFY(OddPlaceNotes(typed.Snapshot(), areas)
                .contains(QStringLiteral("住所は、今の経度・緯度ではなく、経度・緯度が入る前に求めた値です。")));
}

QTEST_GUILESS_MAIN(TestPlaceCheck)
#include "TestPlaceCheck.moc"
