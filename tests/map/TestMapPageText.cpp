// The map page's text as the browser is given it, and the key in the loader's address.

#include "common/PelmorError.h"
#include "common/Resources.h"
#include "map/MapPage.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

// Checks the map page's text after values are put into it: the key in the loader's address, the
// content security policy with its nonce, and a client's places. MapPageText already returns a
// page with its policy, so the tests take it out again with WithoutPolicy when they need the bare
// page or want to insert a policy of their own. policyMeta and nonceAttribute describe what the
// insertion writes; if InsertPagePolicy changes its output, both patterns must change with it.
// IsMapPageLink is tested apart, on plain addresses.
Q_DECLARE_METATYPE(TMapPageKind)

class TestMapPageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageText_isTheResourceWithoutMarkInCrLfLines();
    void pageText_loaderAddressKeepsItsKeysInOrder();
    void insertMapKey_data();
    void insertMapKey();
    void pagePolicy_firstInTheHead_eachTextItsOwnNonceOnEveryScript_data();
    void pagePolicy_firstInTheHead_eachTextItsOwnNonceOnEveryScript();
    void pagePolicy_onlyTheServicesHosts_data();
    void pagePolicy_onlyTheServicesHosts();
    void insertPagePolicy_valuesGetNoNonce();
    void isMapPageLink_data();
    void isMapPageLink();
};

namespace {
// The leading CR LF belongs to the match, so removing it leaves no blank line and its start can be
// compared with the end of the head tag.
const QRegularExpression
    policyMeta(QStringLiteral("\\r\\n<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\" />"));
const QRegularExpression nonceAttribute(QStringLiteral(" nonce=\"([0-9a-f]+)\""));

// The policy of a page text, as the browser reads it from the attribute.
QString PolicyOf(const QString& page)
{
    // The policy's apostrophes are character references in the attribute. Without a match,
    // captured gives an empty string, and checks for a present source then fail.
    return policyMeta.match(page).captured(1).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
}

// The page text without what InsertPagePolicy put in.
QString WithoutPolicy(QString page)
{
    // The parameter is a copy, so remove can work on it in place and the caller's page stays
    // whole.
    return page.remove(policyMeta).remove(nonceAttribute);
}
} // namespace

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
    // Byte for byte comparison works only in a program without a key, since otherwise the loader's
    // address differs from the resource. mid(3) skips the three bytes of the mark.
    if (MapServiceKey().isEmpty()) {
        QCOMPARE(WithoutPolicy(text), QString::fromUtf8(resource.mid(3)));
    }
}

void TestMapPageText::pageText_loaderAddressKeepsItsKeysInOrder()
{
    // The text may already hold the program's own key; inserting TESTKEY over it gives a known
    // address either way.
    const QString page = InsertMapKey(MapPageText(TMapPageKind::mpGoogle), QStringLiteral("TESTKEY"));
    const qsizetype start = page.indexOf(QStringLiteral("https://maps.googleapis.com/maps/api/js?"));
    QVERIFY(start > 0);
    // Cuts from the address to the closing quote of the attribute, then decodes the ampersands as
    // a browser would.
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
    // %1 marks the key's value, so the page and the expected result differ in that one place.
    const QString loader = QStringLiteral(
        "<script src=\"https://maps.googleapis.com/maps/api/js?v=3&amp;key=%1&amp;sensor=false\"></script>");
    QTest::newRow("an empty value is filled")
        << loader.arg(QString()) << QStringLiteral("AIzaSyA-b_c") << loader.arg(QStringLiteral("AIzaSyA-b_c"));
    QTest::newRow("a value already there is replaced")
        << loader.arg(QStringLiteral("OLD")) << QStringLiteral("NEW") << loader.arg(QStringLiteral("NEW"));
    // Quote, ampersand, equals sign and less-than sign become %22, %26, %3D and %3C; left as they
    // are, the quote would end the attribute and the ampersand would start another parameter.
    QTest::newRow("a key cannot leave the address or the attribute")
        << loader.arg(QString()) << QStringLiteral("a\"&b=<") << loader.arg(QStringLiteral("a%22%26b%3D%3C"));
    QTest::newRow("an empty key leaves the value empty") << loader.arg(QString()) << QString() << loader.arg(QString());
    // Here key follows the question mark directly and the separators are plain ampersands, so the
    // search may rely neither on a preceding parameter nor on the escaped form.
    QTest::newRow("the key as the first value")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?key=&v=3\"") << QStringLiteral("K")
        << QStringLiteral("src=\"https://maps.googleapis.com/maps/api/js?key=K&v=3\"");
    QTest::newRow("a page without the loader is unchanged")
        << QStringLiteral("<p>key=</p>") << QStringLiteral("K") << QStringLiteral("<p>key=</p>");
    // mykey ends in the same letters; a match on key= alone would write the value there and leave
    // the real parameter empty.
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

void TestMapPageText::pagePolicy_firstInTheHead_eachTextItsOwnNonceOnEveryScript_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    QTest::newRow("the online map service's page") << TMapPageKind::mpGoogle;
    QTest::newRow("the GSI page") << TMapPageKind::mpGsi;
}

void TestMapPageText::pagePolicy_firstInTheHead_eachTextItsOwnNonceOnEveryScript()
{
    QFETCH(TMapPageKind, kind);
    const QString text = MapPageText(kind);
    // Before any script of the page, so that none runs outside it.
    const QRegularExpressionMatch meta = policyMeta.match(text);
    QVERIFY(meta.hasMatch());
    // Six is the length of the head tag; the match must start right behind it.
    QCOMPARE(meta.capturedStart(0), text.indexOf(QStringLiteral("<head>")) + 6);
    const QString policy = PolicyOf(text);
    // The nonce must be exactly 32 hexadecimal digits, that is 128 bits.
    const QString nonce = QRegularExpression(QStringLiteral("'nonce-([0-9a-f]{32})'")).match(policy).captured(1);
    QVERIFY2(!nonce.isEmpty(), qPrintable(policy));
    // Every script element of the page carries it, and nothing else does.
    const qsizetype scripts = text.count(QStringLiteral("<script"));
    // Guards the two counts below: with no script found, 0 would equal 0.
    QVERIFY(scripts >= 3);
    // The first count shows a matching nonce for as many elements as there are scripts, the second
    // that no other nonce attribute exists. The policy itself writes nonce with a hyphen and is
    // not counted.
    QCOMPARE(text.count(QStringLiteral(" nonce=\"%1\"").arg(nonce)), scripts);
    QCOMPARE(text.count(QStringLiteral("nonce=")), scripts);
    QVERIFY(policy.startsWith(QStringLiteral("default-src 'none'")));
    // Captures up to the next semicolon, so sources of other directives cannot mix in.
    const QString scriptSources = QRegularExpression(QStringLiteral("script-src ([^;]*)")).match(policy).captured(1);
    QVERIFY2(scriptSources.startsWith(QStringLiteral("'nonce-")), qPrintable(policy));
    QVERIFY(!scriptSources.contains(QStringLiteral("'unsafe-inline'"))
            && !scriptSources.contains(QStringLiteral(" * ")));
    // No inline event handler: the policy would not let it run.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("<[^>]* on[a-z]+=\""))));
    // Each text the program writes has a nonce of its own.
    QVERIFY(!MapPageText(kind).contains(nonce));
}

void TestMapPageText::pagePolicy_onlyTheServicesHosts_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("the online map service's page: its own hosts")
        << TMapPageKind::mpGoogle << QUrl()
        << QStringList{QStringLiteral("script-src 'nonce-"),
                       QStringLiteral("https://*.googleapis.com"),
                       QStringLiteral("img-src https://*.googleapis.com")}
        << QStringList{QStringLiteral("gsi.go.jp"), QStringLiteral("http:"), QStringLiteral(" * ")};
    // The absent text http: does not occur inside https:, because an s stands before the colon; it
    // catches plain addresses alone.
    QTest::newRow("the GSI page: the tile host for images, the address services for connections")
        << TMapPageKind::mpGsi << QUrl()
        << QStringList{QStringLiteral("img-src https://cyberjapandata.gsi.go.jp data:"),
                       QStringLiteral("connect-src https://msearch.gsi.go.jp https://mreversegeocoder.gsi.go.jp")}
        << QStringList{QStringLiteral("google"),
                       QStringLiteral("http:"),
                       QStringLiteral("https://*"),
                       QStringLiteral("'unsafe-eval'")};
    // Search and reverse geocoder share one host here, and the policy names it once for each of
    // them.
    QTest::newRow("the GSI page on other service addresses: those hosts")
        << TMapPageKind::mpGsi << QUrl(QStringLiteral("http://localhost:8123/x"))
        << QStringList{QStringLiteral("img-src http://localhost:8123 data:"),
                       QStringLiteral("connect-src http://localhost:8123 http://localhost:8123")}
        << QStringList{QStringLiteral("gsi.go.jp")};
}

void TestMapPageText::pagePolicy_onlyTheServicesHosts()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QUrl, base);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString policy = PolicyOf(MapPageText(kind, MapServicesAt(base)));
    for (const QString& part : present) {
        QVERIFY2(policy.contains(part), qPrintable(part + QStringLiteral(" not in ") + policy));
    }
    for (const QString& part : absent) {
        QVERIFY2(!policy.contains(part), qPrintable(part + QStringLiteral(" in ") + policy));
    }
}

void TestMapPageText::insertPagePolicy_valuesGetNoNonce()
{
    // A client's values as the form puts them into the page: none of them can become an element.
    const QString page = InsertClientPlaces(
        MapPageText(TMapPageKind::mpGsi),
        QStringLiteral(R"([{"lat":43.06,"lng":141.35,"title":"<!--<script>\u2028</script><script>evil()</script>"}])"));
    // The page comes with a policy and a nonce of its own. They are taken out first, so that a
    // count of the fixed nonce abc is a count of what this call wrote.
    const QString secured =
        InsertPagePolicy(WithoutPolicy(page), QStringLiteral("default-src 'none'"), QStringLiteral("abc"));
    // The value's script tags are already escaped in the page, so neither side counts them.
    QCOMPARE(secured.count(QStringLiteral(" nonce=\"abc\"")), page.count(QStringLiteral("<script")));
    QVERIFY(!secured.contains(QStringLiteral("<script>evil")));
    QVERIFY(secured.contains(QStringLiteral("\\u003C!--\\u003Cscript>")));
    // Without a head there is no place for the policy, and a page without one must not be
    // returned.
    QVERIFY_THROWS_EXCEPTION(EPelmorError,
                             InsertPagePolicy(QStringLiteral("<html><body></body></html>"), QString(), QString()));
}

void TestMapPageText::isMapPageLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("known");
    QTest::newRow("GSI's tile list, the GSI page's attribution")
        << QStringLiteral("https://maps.gsi.go.jp/development/ichiran.html") << true;
    QTest::newRow("Leaflet's attribution") << QStringLiteral("https://leafletjs.com") << true;
    QTest::newRow("the online map's terms")
        << QStringLiteral("https://www.google.com/intl/ja_US/help/terms_maps.html") << true;
    // The address carries the view's centre and zoom, so it changes with the map and cannot be
    // known as one fixed string.
    QTest::newRow("the online map's logo")
        << QStringLiteral("https://maps.google.com/maps?ll=35.6894,139.6917&z=7&t=m&hl=ja&gl=US&mapclient=apiv3")
        << true;
    QTest::newRow("reporting a map error")
        << QStringLiteral("https://www.google.com/maps/@35.6894,139.6917,7z/data=!10m1!1e1!12b1?source=apiv3") << true;
    QTest::newRow("the same address without TLS")
        << QStringLiteral("http://maps.gsi.go.jp/development/ichiran.html") << false;
    QTest::newRow("another page of the same host") << QStringLiteral("https://maps.gsi.go.jp/other.html") << false;
    QTest::newRow("another host") << QStringLiteral("https://example.com/development/ichiran.html") << false;
    // The host must match as a whole: a test on its beginning would accept this one.
    QTest::newRow("a host that only starts like it")
        << QStringLiteral("https://maps.gsi.go.jp.example.com/development/ichiran.html") << false;
    QTest::newRow("with a user name") << QStringLiteral("https://a@maps.gsi.go.jp/development/ichiran.html") << false;
    QTest::newRow("with a port") << QStringLiteral("https://maps.gsi.go.jp:8443/development/ichiran.html") << false;
    QTest::newRow("a mail address") << QStringLiteral("mailto:someone@example.com") << false;
    QTest::newRow("another page of the map service") << QStringLiteral("https://www.google.com/search?q=x") << false;
}

void TestMapPageText::isMapPageLink()
{
    QFETCH(QString, url);
    QFETCH(bool, known);
    QCOMPARE(IsMapPageLink(QUrl(url)), known);
}

QTEST_GUILESS_MAIN(TestMapPageText)
#include "TestMapPageText.moc"
