// Which map page the program writes, and the GSI page as the host writes it: Leaflet inside,
// the service addresses and the municipality names put into its settings element.

#include "common/PelmorError.h"
#include "common/Resources.h"
#include "map/MapPage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

// Pins down how a map page is chosen and how its text is filled. ChooseMapPage turns a setting and
// a key into a page kind; MapPageText then yields that page with the services and municipality
// names written in as JSON. The tests read those values back with SettingsValue instead of
// comparing raw text, so the order of members does not matter while a lost or altered value does.
// The last tests call InsertMapServices directly on tiny pages, where escaping and refusals can be
// seen alone.
Q_DECLARE_METATYPE(TMapPageKind)

namespace {
// The value of "var <name> = <json>;" in the page's settings element.
QJsonObject SettingsValue(const QString& page, const QString& name)
{
    // The dot does not match a line break, so the whole object must stand on one line. The lazy
    // match runs past inner braces and stops at the first brace followed by a semicolon and CR LF.
    const QRegularExpression value(QStringLiteral("var %1 = (\\{.*?\\});\\r\\n").arg(name));
    const QRegularExpressionMatch match = value.match(page);
    // A missing variable gives an empty object, so the caller's comparison fails on the absent
    // value.
    return match.hasMatch() ? QJsonDocument::fromJson(match.captured(1).toUtf8()).object() : QJsonObject();
}
} // namespace

class TestMapPageChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chooseMapPage_data();
    void chooseMapPage();
    void chooseMapPage_otherSetting_raises();
    void gsiPage_carriesLeafletAndLoadsNoScript();
    void gsiPage_servicesAndMunicipalityNamesPutIn();
    void mapServicesAt_pointsAllThreeServicesThere();
    void insertMapServices_addressCannotEndTheScriptElement();
    void insertMapServices_refusesBrokenInput_data();
    void insertMapServices_refusesBrokenInput();
};

void TestMapPageChoice::chooseMapPage_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("key");
    // Q_DECLARE_METATYPE above is what lets the enum be a column type here and be fetched again by
    // QFETCH.
    QTest::addColumn<TMapPageKind>("page");
    QTest::newRow("auto without a key: GSI") << QStringLiteral("auto") << QString() << TMapPageKind::mpGsi;
    QTest::newRow("auto with a key: the online map service")
        << QStringLiteral("auto") << QStringLiteral("K") << TMapPageKind::mpGoogle;
    // A named service wins over the key: the key decides in the auto rows alone.
    QTest::newRow("google without a key stays google")
        << QStringLiteral("google") << QString() << TMapPageKind::mpGoogle;
    QTest::newRow("gsi with a key stays gsi") << QStringLiteral("gsi") << QStringLiteral("K") << TMapPageKind::mpGsi;
}

void TestMapPageChoice::chooseMapPage()
{
    QFETCH(QString, setting);
    QFETCH(QString, key);
    QFETCH(TMapPageKind, page);
    QCOMPARE(ChooseMapPage(setting, key), page);
}

void TestMapPageChoice::chooseMapPage_otherSetting_raises()
{
    // Upper-case GSI is refused although gsi is valid, so the setting is compared with regard to
    // case.
    for (const QString& setting : {QStringLiteral("GSI"), QStringLiteral(""), QStringLiteral("osm")}) {
        QVERIFY_THROWS_EXCEPTION(EPelmorError, ChooseMapPage(setting, QString()));
    }
}

void TestMapPageChoice::gsiPage_carriesLeafletAndLoadsNoScript()
{
    const QByteArray resource = ReadResource(QStringLiteral("GSIHTML"));
    // The stored resource begins with the three-byte UTF-8 mark; the text must begin with the
    // doctype, so the mark has to go while decoding.
    QVERIFY(resource.startsWith("\xEF\xBB\xBF"));
    const QString text = MapPageText(TMapPageKind::mpGsi);
    QVERIFY(text.startsWith(QStringLiteral("<!DOCTYPE html>\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("</html>\r\n")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), text.count(u'\n'));
    QCOMPARE(text.count(QStringLiteral("\r\n")), text.count(u'\r'));
    // Leaflet is inside; nothing is loaded by address: no script source, no style sheet link,
    // no source map.
    QVERIFY(text.contains(QStringLiteral(".leaflet-container")));
    QVERIFY(text.contains(QStringLiteral("L.Map")) || text.contains(QStringLiteral("Map:")));
    QVERIFY(!text.contains(QStringLiteral("@LEAFLET_")));
    QVERIFY(!text.contains(
        QRegularExpression(QStringLiteral("<script[^>]*src="), QRegularExpression::CaseInsensitiveOption)));
    QVERIFY(!text.contains(QStringLiteral("<link")));
    QVERIFY(!text.contains(QStringLiteral("sourceMappingURL")));
    // The protocol's functions and texts.
    for (const QString& part : {QStringLiteral("function initialize()"),
                                QStringLiteral("function writexy(x, y)"),
                                QStringLiteral("function gotoHere(Lat, Lng)"),
                                QStringLiteral("function codeAddress(add)"),
                                QStringLiteral("function codeLatLng()"),
                                QStringLiteral("window.addEventListener(\"load\", initialize);"),
                                QStringLiteral("検索できませんでした。理由: 住所なし"),
                                QStringLiteral("住所取得の失敗  理由: "),
                                QStringLiteral("地理院タイル")}) {
        QVERIFY2(text.contains(part), qPrintable(part));
    }
}

void TestMapPageChoice::gsiPage_servicesAndMunicipalityNamesPutIn()
{
    const QString text = MapPageText(TMapPageKind::mpGsi);
    const QJsonObject services = SettingsValue(text, QStringLiteral("services"));
    QCOMPARE(services.value(QStringLiteral("tiles")).toString(),
             QStringLiteral("https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png"));
    QCOMPARE(services.value(QStringLiteral("search")).toString(),
             QStringLiteral("https://msearch.gsi.go.jp/address-search/AddressSearch?q="));
    QCOMPARE(services.value(QStringLiteral("reverse")).toString(),
             QStringLiteral("https://mreversegeocoder.gsi.go.jp/reverse-geocoder/LonLatToAddress"));
    // toInt gives 0 for a value that is not a number, so a time-out written as a JSON string would
    // fail here.
    QCOMPARE(services.value(QStringLiteral("timeOut")).toInt(), 10000);
    const QJsonObject names = SettingsValue(text, QStringLiteral("muniNames"));
    // The object holds one name per code, so a repeated code would lower this count; adding or
    // removing rows in the table means changing the number.
    QCOMPARE(names.size(), 1892);
    QCOMPARE(names.value(QStringLiteral("23442")).toString(), QStringLiteral("愛知県知多郡東浦町"));
    QCOMPARE(names.value(QStringLiteral("13101")).toString(), QStringLiteral("東京都千代田区"));
    QCOMPARE(names.value(QStringLiteral("14104")).toString(), QStringLiteral("神奈川県横浜市中区"));
    // Codes are strings of five digits; read as a number, this one would lose its leading zero.
    QCOMPARE(names.value(QStringLiteral("01101")).toString(), QStringLiteral("北海道札幌市中央区"));
    // Exactly one settings element, the page's own defaults replaced.
    QCOMPARE(text.count(QStringLiteral("id=\"pelmor-services\"")), 1);
    QCOMPARE(text.count(QStringLiteral("var services =")), 1);
}

void TestMapPageChoice::mapServicesAt_pointsAllThreeServicesThere()
{
    // Scheme, host and port are taken from the base; its path and query are dropped, as the three
    // expected addresses show.
    const TMapServicesRec services = MapServicesAt(QUrl(QStringLiteral("http://localhost:8123/ignored/path?x=1")));
    QCOMPARE(services.TileUrl, QStringLiteral("http://localhost:8123/xyz/std/{z}/{x}/{y}.png"));
    QCOMPARE(services.SearchUrl, QStringLiteral("http://localhost:8123/address-search/AddressSearch?q="));
    QCOMPARE(services.ReverseUrl, QStringLiteral("http://localhost:8123/reverse-geocoder/LonLatToAddress"));
    QCOMPARE(services.TimeOut, DefaultMapServices().TimeOut);
    const QJsonObject written = SettingsValue(MapPageText(TMapPageKind::mpGsi, services), QStringLiteral("services"));
    QCOMPARE(written.value(QStringLiteral("search")).toString(), services.SearchUrl);
    QCOMPARE(MapServicesAt(QUrl()), DefaultMapServices());
}

void TestMapPageChoice::insertMapServices_addressCannotEndTheScriptElement()
{
    const QString page =
        QStringLiteral("<script type=\"text/javascript\" id=\"pelmor-services\">var services = {};</script>\r\n"
                       "<script>rest</script>\r\n");
    TMapServicesRec services = DefaultMapServices();
    // Put in as it is, this value would close the settings element and open a script of its own,
    // and its quote would end the JSON string.
    services.SearchUrl = QStringLiteral("http://x/</script><script>alert(1)</script>\"?q=");
    const QString out = InsertMapServices(page, services, QByteArrayLiteral("01101,北海道札幌市中央区\n"));
    // The page has two closing tags of its own, so a third could come only from the value.
    QCOMPARE(out.count(QStringLiteral("</script>")), 2);
    QVERIFY(out.endsWith(QStringLiteral("</script>\r\n<script>rest</script>\r\n")));
    // Escaping must be undone by a JSON reader: the address comes back character for character.
    QCOMPARE(SettingsValue(out, QStringLiteral("services")).value(QStringLiteral("search")).toString(),
             services.SearchUrl);
}

void TestMapPageChoice::insertMapServices_refusesBrokenInput_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("table");
    // This page is acceptable, so in the rows that use it the table is the sole cause of the
    // exception.
    const QString page = QStringLiteral("<script type=\"text/javascript\" id=\"pelmor-services\"></script>");
    QTest::newRow("a page without the settings element") << QStringLiteral("<html></html>") << QByteArray("01101,x\n");
    // The first line is valid, which shows that later lines are checked too.
    QTest::newRow("a code of four digits") << page << QByteArray("01101,x\n1102,y\n");
    QTest::newRow("a line without a name") << page << QByteArray("01101,\n");
    QTest::newRow("a blank line inside") << page << QByteArray("01101,x\n\n01102,y\n");
}

void TestMapPageChoice::insertMapServices_refusesBrokenInput()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, table);
    QVERIFY_THROWS_EXCEPTION(EPelmorError, InsertMapServices(page, DefaultMapServices(), table));
}

// Runs on QCoreApplication without a GUI; the moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestMapPageChoice)
#include "TestMapPageChoice.moc"
