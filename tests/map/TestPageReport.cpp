/*
 * Checks how captions sent by the map page are read into reports, and that a built address report
 * reads back unchanged. Each table row gives a caption and the kind, longitude, latitude and
 * address expected from it. Coordinates are compared as text, so their spelling has to survive as
 * well as their value.
 */
#include "map/PageReport.h"

#include <QTest>

class TestPageReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void addressReport_readsBack();
};

void TestPageReport::parse_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("address");
    const int none = int(TPageReportKind::rkNone);
    const int position = int(TPageReportKind::rkPosition);
    const int address = int(TPageReportKind::rkAddress);
    QTest::newRow("position") << "p:139.6917,35.6894" << position << "139.6917" << "35.6894" << "";
    QTest::newRow("position, exponent and sign") << "p:-1e-7,35" << position << "-1e-7" << "35" << "";
    // A lone number is taken as the latitude, and the report still counts as a position.
    QTest::newRow("position without a comma") << "p:139.6" << position << "" << "139.6" << "";
    QTest::newRow("address of a point")
        << QStringLiteral("a:139.7671,35.6812 日本、〒100-0001 東京都千代田区千代田１−１") << address << "139.7671"
        << "35.6812" << QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１");
    // Only the first blank separates point from address; later blanks and commas belong to the
    // address.
    QTest::newRow("address with spaces and commas of its own")
        << QStringLiteral("a:135.5,34.7 大阪府, 大阪市 北区") << address << "135.5" << "34.7"
        << QStringLiteral("大阪府, 大阪市 北区");
    // An answer that names no point cannot be matched to the fields: no point is read from it.
    QTest::newRow("address naming no point") << QStringLiteral("a:東京都千代田区") << address << "" << ""
                                             << QStringLiteral("東京都千代田区");
    QTest::newRow("address, country then comma") << QStringLiteral("a:日本, 〒100-0005 東京都") << address << "" << ""
                                                 << QStringLiteral("日本, 〒100-0005 東京都");
    // The latitude after the comma is empty, so no point is read and 139.7 remains part of the
    // address.
    QTest::newRow("address, point without latitude") << QStringLiteral("a:139.7, 東京都") << address << "" << ""
                                                     << QStringLiteral("139.7, 東京都");
    // An address report needs text after its tag; without it the kind is none.
    QTest::newRow("tag only") << "a:" << none << "" << "" << "";
    QTest::newRow("unknown tag") << "x:139,35" << none << "" << "" << "";
    QTest::newRow("empty") << "" << none << "" << "" << "";
}

void TestPageReport::parse()
{
    QFETCH(QString, caption);
    QFETCH(int, kind);
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, address);
    const TPageReportRec report = ParsePageReport(caption);
    QCOMPARE(int(report.Kind), kind);
    QCOMPARE(report.Longitude, longitude);
    QCOMPARE(report.Latitude, latitude);
    QCOMPARE(report.Address, address);
}

void TestPageReport::addressReport_readsBack()
{
    const QString address = QStringLiteral("日本、〒100-0001 東京都 千代田区");
    // Writer and reader are tested against each other, so the tag and separators are not spelled
    // out here. The blanks inside the address must not be mistaken for the one that ends the
    // point.
    const TPageReportRec report = ParsePageReport(AddressReport(QStringLiteral("-0.5"), QStringLiteral("1e-7"), address));
    QCOMPARE(int(report.Kind), int(TPageReportKind::rkAddress));
    QCOMPARE(report.Longitude, QStringLiteral("-0.5"));
    QCOMPARE(report.Latitude, QStringLiteral("1e-7"));
    QCOMPARE(report.Address, address);
}

// No widget or page is created, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPageReport)
#include "TestPageReport.moc"
