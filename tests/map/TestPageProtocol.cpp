/*
 * Checks the text exchanged between the map page and its host: captions read as reports, addresses
 * cleaned, alerts recognised, and the scripts and JSON built for the page. The table-driven tests
 * come in pairs: Qt Test runs the slot ending in _data first, then its namesake once per row, so
 * column names and types must match the QFETCH calls. The functions are called directly with
 * strings, without opening a page or form. No state is shared, so the slots can run singly or in
 * any order.
 */
#include "map/PageProtocol.h"

#include <QTest>

class TestPageProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void addressReport_readsBack();
    void cleanMapAddress_data();
    void cleanMapAddress();
    void gotoHereScript_data();
    void gotoHereScript();
    void calls_outsideTextOnlyAsData();
    void addressFailureAlerts_data();
    void addressFailureAlerts();
};

void TestPageProtocol::parse_data()
{
    QTest::addColumn<QString>("caption");
    // The enum travels as an int, so nothing has to be declared for Qt Test to store or print it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("address");
    const int none = int(TPageReportKind::rkNone);
    const int position = int(TPageReportKind::rkPosition);
    const int address = int(TPageReportKind::rkAddress);
    // Longitude comes before latitude in a caption, and both stay text, so no digit is lost to a
    // conversion.
    QTest::newRow("position") << "p:139.6917,35.6894" << position << "139.6917"
                              << "35.6894"
                              << "";
    QTest::newRow("position, exponent and sign") << "p:-1e-7,35" << position << "-1e-7"
                                                 << "35"
                                                 << "";
    // Without a comma the whole rest becomes the latitude and the kind is still a position, so
    // rkPosition alone does not promise two coordinates.
    QTest::newRow("position without a comma") << "p:139.6" << position << ""
                                              << "139.6"
                                              << "";
    // The first blank ends the point: 139.7671,35.6812 is split at its comma, and what follows the
    // blank is the address, unchanged.
    QTest::newRow("address of a point") << QStringLiteral(
        "a:139.7671,35.6812 日本、〒100-0001 東京都千代田区千代田１−１")
                                        << address << "139.7671"
                                        << "35.6812" << QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１");
    QTest::newRow("address with spaces and commas of its own")
        << QStringLiteral("a:135.5,34.7 大阪府, 大阪市 北区") << address << "135.5"
        << "34.7" << QStringLiteral("大阪府, 大阪市 北区");
    // An answer that names no point cannot be matched to the fields: no point is read from it.
    QTest::newRow("address naming no point") << QStringLiteral("a:東京都千代田区") << address << ""
                                             << "" << QStringLiteral("東京都千代田区");
    // The text before the blank ends in a comma, but 日本 is no number, so the whole text stays the
    // address.
    QTest::newRow("address, country then comma") << QStringLiteral("a:日本, 〒100-0005 東京都") << address << ""
                                                 << "" << QStringLiteral("日本, 〒100-0005 東京都");
    // Before the blank stands "139.7,", a longitude with an empty latitude. Half a point is not
    // taken, and 139.7 stays in the address.
    QTest::newRow("address, point without latitude") << QStringLiteral("a:139.7, 東京都") << address << ""
                                                     << "" << QStringLiteral("139.7, 東京都");
    // A tag with nothing after it counts as no report, not as an address that happens to be empty.
    QTest::newRow("tag only") << "a:" << none << ""
                              << ""
                              << "";
    QTest::newRow("unknown tag") << "x:139,35" << none << ""
                                 << ""
                                 << "";
    QTest::newRow("empty") << "" << none << ""
                           << ""
                           << "";
}

void TestPageProtocol::parse()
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

// Feeds the output of AddressReport to ParsePageReport, so the two must agree on tag, order and
// separators. Changing the format on one side alone fails here.
void TestPageProtocol::addressReport_readsBack()
{
    // The address has two blanks of its own, so it survives only if the reader splits at the first
    // blank of the report.
    const QString address = QStringLiteral("日本、〒100-0001 東京都 千代田区");
    const TPageReportRec report =
        ParsePageReport(AddressReport(QStringLiteral("-0.5"), QStringLiteral("1e-7"), address));
    QCOMPARE(int(report.Kind), int(TPageReportKind::rkAddress));
    QCOMPARE(report.Longitude, QStringLiteral("-0.5"));
    QCOMPARE(report.Latitude, QStringLiteral("1e-7"));
    QCOMPARE(report.Address, address);
}

void TestPageProtocol::cleanMapAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("country, ideographic comma, postal code")
        << QStringLiteral("日本、〒100-0005 東京都千代田区丸の内１丁目")
        << QStringLiteral("東京都千代田区丸の内１丁目");
    // The ASCII comma works like the ideographic one, and the double blank after the postal code
    // and the one at the end go too.
    QTest::newRow("country, comma, blanks")
        << QStringLiteral("日本, 〒389-0102  長野県北佐久郡軽井沢町 ") << QStringLiteral("長野県北佐久郡軽井沢町");
    QTest::newRow("no country, no postal code")
        << QStringLiteral(" 大阪府大阪市北区") << QStringLiteral("大阪府大阪市北区");
    // The country is removed only at the start. A search through the whole text would find 日本 in
    // 日本橋 and cut into a real address.
    QTest::newRow("country inside is kept")
        << QStringLiteral("東京都日本橋、一丁目") << QStringLiteral("東京都日本橋、一丁目");
    QTest::newRow("empty") << QString() << QString();
}

void TestPageProtocol::cleanMapAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, cleaned);
    QCOMPARE(CleanMapAddress(address), cleaned);
}

void TestPageProtocol::gotoHereScript_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("script");
    // The function takes longitude first, but the page's gotoHere takes latitude first, so 139.7
    // and 35.7 change places in the call.
    QTest::newRow("latitude first") << "139.7"
                                    << "35.7"
                                    << "gotoHere(35.7,139.7)";
    QTest::newRow("integers and minus signs") << "-120"
                                              << "-5"
                                              << "gotoHere(-5,-120)";
    // Numbers are passed on as written. A latitude of 2.5e+21 is accepted, so the spelling is
    // checked here and not the range.
    QTest::newRow("exponents as JavaScript writes them") << "1e-7"
                                                         << "2.5e+21"
                                                         << "gotoHere(2.5e+21,1e-7)";
    QTest::newRow("empty longitude: nothing") << ""
                                              << "35.7"
                                              << "";
    QTest::newRow("empty latitude: nothing") << "139.7"
                                             << ""
                                             << "";
    QTest::newRow("a longitude that is not a number: nothing") << "東経139"
                                                               << "35.7"
                                                               << "";
    // The values stand in the call without quotes, so this one would make
    // gotoHere(35.7,1);alert(1), which is two calls.
    QTest::newRow("script text smuggled in: nothing") << "1);alert(1"
                                                      << "35.7"
                                                      << "";
    // JavaScript writes a plus sign only inside an exponent, as in 2.5e+21, so one in front is
    // refused.
    QTest::newRow("a plus sign is not written by the page") << "+139.7"
                                                            << "35.7"
                                                            << "";
    QTest::newRow("a bare fraction is not written by the page") << ".5"
                                                                << "35.7"
                                                                << "";
    QTest::newRow("surrounding blanks: nothing") << " 139.7"
                                                 << "35.7"
                                                 << "";
    // Passed on, the comma would add an argument: gotoHere(35.7,139,7).
    QTest::newRow("a comma separator: nothing") << "139,7"
                                                << "35.7"
                                                << "";
    // These full-width characters are digits to Unicode but not to JavaScript, so a check must
    // accept ASCII digits only.
    QTest::newRow("digits of another script: nothing") << "１３９"
                                                       << "35.7"
                                                       << "";
    // In a regular expression a dollar sign can also match just before a final line break, so a
    // pattern must be anchored to the very end of the text.
    QTest::newRow("a trailing line break: nothing") << "139.7\n"
                                                    << "35.7"
                                                    << "";
}

void TestPageProtocol::gotoHereScript()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, script);
    // A refused input gives no value, which the rows write as an empty script.
    QCOMPARE(GotoHereScript(longitude, latitude).value_or(QString()), script);
}

void TestPageProtocol::calls_outsideTextOnlyAsData()
{
    // An address is whatever the user typed or pasted: it reaches the page as one string literal.
    QCOMPARE(CodeAddressScript(QStringLiteral("東京\");alert(1);//")),
             QStringLiteral("codeAddress(\"東京\\\");alert(1);//\")"));
    // The leading semicolon separates this call from an optional gotoHere before it. With nothing
    // before it, it is an empty statement, which JavaScript allows.
    QCOMPARE(CodeLatLngScript(std::nullopt), QStringLiteral(";codeLatLng()"));
    QCOMPARE(CodeLatLngScript(GotoHereScript(QStringLiteral("139.7"), QStringLiteral("35.7"))),
             QStringLiteral("gotoHere(35.7,139.7);codeLatLng()"));
    // A marker's text comes from the client's file: inside the JSON it stays text, and the script
    // cannot be ended early by a line separator or a closing tag.
    const QList<TMapMarkerRec> markers{{35.5, 139.25, QStringLiteral("Express の現在の設定\n</script>\u2028")}};
    // The JSON escapes the line feed but leaves the closing tag and U+2028 as they are, since both
    // are valid inside a JSON string.
    QCOMPARE(MarkersJson(markers),
             QStringLiteral("[{\"lat\":35.5,\"lng\":139.25,\"title\":\"Express の現在の設定\\n</script>\u2028\"}]"));
    // The same markers as a script need more escaping than the JSON. Only the forbidden sequences
    // are tested, so the form of the escapes may change.
    const QString script = ShowClientPlacesScript(markers);
    QVERIFY2(script.startsWith(QStringLiteral("showClientPlaces(")) && !script.contains(u'\u2028')
                 && !script.contains(QStringLiteral("</script>")),
             qPrintable(script));
    QCOMPARE(MarkersJson({}), QStringLiteral("[]"));
}

void TestPageProtocol::addressFailureAlerts_data()
{
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("no connection") << QStringLiteral("住所取得の失敗  理由: ERROR\n（通信エラー）") << true << true;
    QTest::newRow("no connection, alone") << QStringLiteral("住所取得の失敗  理由: ERROR") << true << true;
    // The service answered but found nothing, so this is a failure without being unreachable.
    QTest::newRow("nothing there") << QStringLiteral("住所取得の失敗  理由: ZERO_RESULTS\n（…）") << true << false;
    // The reason is read from the first line only. It is X here, so ERROR further down must not
    // count.
    QTest::newRow("ERROR only on the next line") << QStringLiteral("住所取得の失敗  理由: X\nERROR") << true << false;
    // The word ERROR means nothing without the failure text in front of it.
    QTest::newRow("another alert") << QStringLiteral("ERROR") << false << false;
}

void TestPageProtocol::addressFailureAlerts()
{
    QFETCH(QString, alert);
    QFETCH(bool, failure);
    QFETCH(bool, unreachable);
    QCOMPARE(IsAddressFailureAlert(alert), failure);
    QCOMPARE(IsUnreachableAddressAlert(alert), unreachable);
}

// Only strings are handled, so a core application without a GUI is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestPageProtocol)
#include "TestPageProtocol.moc"
