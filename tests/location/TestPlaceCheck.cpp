#include "location/PlaceCheck.h"

#include "common/PelmorError.h"
#include "location/AreaCodeClass.h"

#include <QTest>

class TestPlaceCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coordinateRange_data();
    void coordinateRange();
    void oddNotes_data();
    void oddNotes();
};

void TestPlaceCheck::coordinateRange_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("message");
    QTest::newRow("Tokyo") << 139.7 << 35.7 << QString();
    QTest::newRow("the edges of the earth are places") << -180.0 << 90.0 << QString();
    QTest::newRow("longitude 500") << 500.0 << 35.7 << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
    QTest::newRow("longitude just past the antimeridian")
        << 180.000001 << 35.7 << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
    QTest::newRow("latitude 95") << 139.7 << 95.0 << QStringLiteral("緯度: -90 から 90 までの値を入力してください。");
    QTest::newRow("latitude -90.5") << 139.7 << -90.5 << QStringLiteral("緯度: -90 から 90 までの値を入力してください。");
    QTest::newRow("not a number") << qQNaN() << 35.7 << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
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
    QCOMPARE(raised, message);
}

void TestPlaceCheck::oddNotes_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("areaName");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("amplification");
    QTest::addColumn<QStringList>("notes");
    const QString outside = QStringLiteral("日本の範囲（北緯20〜46度、東経122〜154度）の外の場所です。");
    QTest::newRow("a whole place in Tokyo") << 139.75 << 35.68 << QStringLiteral("東京都２３区") << "350"
                                            << "1.23" << QStringList();
    QTest::newRow("the map's starting point before any details")
        << 139.6917 << 35.6894 << QString() << QString() << QString()
        << QStringList{QStringLiteral("エリアコードが空です。"), QStringLiteral("地盤増幅率が空です。")};
    QTest::newRow("outside Japan") << 2.35 << 48.85 << QStringLiteral("東京都２３区") << "350"
                                   << "1.23" << QStringList{outside};
    QTest::newRow("a code the area table does not hold")
        << 139.75 << 35.68 << QStringLiteral("東京都２３区") << "999" << "1.23"
        << QStringList{QStringLiteral("エリアコード「999」はエリアの表にありません。")};
    QTest::newRow("the name of another area beside the code")
        << 139.75 << 35.68 << QStringLiteral("石狩地方北部") << "350" << "1.23"
        << QStringList{QStringLiteral("エリア名「石狩地方北部」はエリアコード「350」のエリア名「東京都２３区」と違います。")};
}

void TestPlaceCheck::oddNotes()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QString, areaName);
    QFETCH(QString, areaCode);
    QFETCH(QString, amplification);
    QFETCH(QStringList, notes);
    const TAreaCode areas;
    QCOMPARE(OddPlaceNotes({longitude, latitude, areaName, areaCode, amplification}, areas), notes);
}

QTEST_GUILESS_MAIN(TestPlaceCheck)
#include "TestPlaceCheck.moc"
