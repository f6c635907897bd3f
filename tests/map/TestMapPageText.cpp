// The map page's text as the browser is given it, and the key in the loader's address.

#include "common/Resources.h"
#include "map/MapPage.h"

#include <QTest>
#include <QUrlQuery>

class TestMapPageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageText_isTheResourceWithoutMarkInCrLfLines();
    void pageText_loaderAddressKeepsItsKeysInOrder();
    void insertMapKey_data();
    void insertMapKey();
};

void TestMapPageText::pageText_isTheResourceWithoutMarkInCrLfLines()
{
    const QByteArray resource = ReadResource(QStringLiteral("HTML"));
    QVERIFY(resource.startsWith("\xEF\xBB\xBF"));
    const QString text = MapPageText(TMapPageKind::mpGoogle);
    QVERIFY(!text.startsWith(u'\uFEFF'));
    QVERIFY(text.startsWith(QStringLiteral("<!DOCTYPE html>\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("</html>\r\n")));
    // Every line ends with CR LF; no bare LF or CR.
    QCOMPARE(text.count(QStringLiteral("\r\n")), text.count(u'\n'));
    QCOMPARE(text.count(QStringLiteral("\r\n")), text.count(u'\r'));
    // The Japanese alert texts survive the decoding.
    QVERIFY(text.contains(QStringLiteral("住所取得の失敗  理由: ")));
    if (MapServiceKey().isEmpty()) {
        QCOMPARE(text, QString::fromUtf8(resource.mid(3)));
    }
}

void TestMapPageText::pageText_loaderAddressKeepsItsKeysInOrder()
{
    const QString page = InsertMapKey(MapPageText(TMapPageKind::mpGoogle), QStringLiteral("TESTKEY"));
    const qsizetype start = page.indexOf(QStringLiteral("https://maps.googleapis.com/maps/api/js?"));
    QVERIFY(start > 0);
    const QString address =
        page.mid(start, page.indexOf(u'"', start) - start).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QCOMPARE(address,
             QStringLiteral("https://maps.googleapis.com/maps/api/js?v=3&key=TESTKEY&sensor=false&language=ja"));
}

void TestMapPageText::insertMapKey_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString loader = QStringLiteral(
        "<script src=\"https://maps.googleapis.com/maps/api/js?v=3&amp;key=%1&amp;sensor=false\"></script>");
    QTest::newRow("an empty value is filled")
        << loader.arg(QString()) << QStringLiteral("AIzaSyA-b_c") << loader.arg(QStringLiteral("AIzaSyA-b_c"));
    QTest::newRow("a value already there is replaced")
        << loader.arg(QStringLiteral("OLD")) << QStringLiteral("NEW") << loader.arg(QStringLiteral("NEW"));
    QTest::newRow("a key cannot leave the address or the attribute")
        << loader.arg(QString()) << QStringLiteral("a\"&b=<") << loader.arg(QStringLiteral("a%22%26b%3D%3C"));
    QTest::newRow("an empty key leaves the value empty") << loader.arg(QString()) << QString() << loader.arg(QString());
    QTest::newRow("the key as the first value")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?key=&v=3\"") << QStringLiteral("K")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?key=K&v=3\"");
    QTest::newRow("a page without the loader is unchanged")
        << QStringLiteral("<p>key=</p>") << QStringLiteral("K") << QStringLiteral("<p>key=</p>");
    QTest::newRow("a key-like name in another value is not taken")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?v=3&amp;mykey=1&amp;key=\"")
        << QStringLiteral("K")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?v=3&amp;mykey=1&amp;key=K\"");
}

void TestMapPageText::insertMapKey()
{
    QFETCH(QString, page);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(InsertMapKey(page, key), expected);
}

QTEST_GUILESS_MAIN(TestMapPageText)
#include "TestMapPageText.moc"
