// The map page in the real browser host, with the stand-in for the online map service's API
// served in place of the real loader: its reports, its script calls and its alerts.

#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/MapPage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "MapTestSupport.h"

namespace {
// Longitude comes first, then latitude. Each expected report list starts with this entry, except
// in the test where the service is unavailable.
const QString firstReport = QStringLiteral("p:139.6917,35.6894");

// Latitude comes first here, the reverse of the report text. The result is a QVariantList so that
// it compares directly with a script array read through Eval.
QVariantList Pair(double a, double b)
{
    return {a, b};
}
} // namespace

// One fake service lasts for the whole run, while each test gets a new browser and page. Tests
// drive the page through EXEC_JS, then check three places: the captions in ReportLog, the alerts
// kept by the page, and the state of the fake map read with Eval.
class TestMapPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void load_firstReportIsTheStartingPoint();
    void mapClick_sendsOneReportAndMovesTheMarker_data();
    void mapClick_sendsOneReportAndMovesTheMarker();
    void markerDrag_sendsOneReportPerDragEvent();
    void codeAddress_failure_alertsAndSendsNothing_data();
    void codeAddress_failure_alertsAndSendsNothing();
    void codeAddress_found_movesAndReports();
    void codeAddress_textReachesTheGeocoderUnchanged_data();
    void codeAddress_textReachesTheGeocoderUnchanged();
    void codeLatLng_answers_data();
    void codeLatLng_answers();
    void gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing();
    void serviceUnavailable_codeLatLngDoesNothing_otherCallsRaise();

private:
    // Tests that need a working map call this first. It relies on init having emptied the report
    // log.
    void loadPage();
    // Usable only between init and cleanup, while FPage points at the page of the current browser.
    QVariant Eval(const QString& script) { return EvalJs(FPage, script); }

    std::unique_ptr<TFakeMapsService> FService;
    std::unique_ptr<TWebBrowser> FBrowser;
    // Handed to FBrowser in init and not deleted here; cleanup only clears the pointer.
    TCapturePage* FPage = nullptr;
};

void TestMapPage::initTestCase()
{
    FService = std::make_unique<TFakeMapsService>();
}

void TestMapPage::init()
{
    // The log lives outside this class and outlasts a test. An entry left in it would break the
    // count of one that loadPage waits for.
    ReportLog() = {};
    // Undoes the mode set by the test of the unavailable service, so the order of the tests does
    // not matter.
    FService->SetMode(TFakeMapsService::TMode::fmServe);
    FPage = new TCapturePage;
    FBrowser = std::make_unique<TWebBrowser>(FPage, nullptr);
    // Set before any page is written, because the page sends its first report while it starts up.
    FBrowser->SetExternalFactory(&TReportWrapper::Make);
    FBrowser->resize(352, 436);
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    FBrowser->NavigateBlank();
}

void TestMapPage::cleanup()
{
    // The browser goes first, and only then is the pointer to its page dropped.
    FBrowser.reset();
    FPage = nullptr;
}

void TestMapPage::loadPage()
{
    FBrowser->WritePage(MapPageText(TMapPageKind::mpGoogle));
    // The first report doubles as the sign that the map is up. Only the count is awaited here; the
    // text is checked by the tests.
    QTRY_COMPARE(ReportLog().Captions.size(), 1);
}

void TestMapPage::load_firstReportIsTheStartingPoint()
{
    loadPage();
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
    QCOMPARE(Eval(QStringLiteral("__fake.center()")).toList(), Pair(35.6894, 139.6917));
    QCOMPARE(Eval(QStringLiteral("__fake.zoom()")).toInt(), 7);
    QCOMPARE(Eval(QStringLiteral("__fake.map.mapTypeId")).toString(), QStringLiteral("roadmap"));
    QCOMPARE(Eval(QStringLiteral("__fake.markerDrawnAt()")).toList(), Pair(35.6894, 139.6917));
    QCOMPARE(Eval(QStringLiteral("__fake.marker.draggable")).toBool(), true);
    // The loader was asked for with its keys in order, and the page came with no alert.
    QCOMPARE(FService->LoaderRequests().size(), 1);
    // The query is split at each ampersand: section 0 is the version, section 1 the key, and
    // section 2 to the end the rest. Only the name of the key is checked, so its value may change.
    const QUrl loader = FService->LoaderRequests().first();
    QCOMPARE(loader.query().section(u'&', 0, 0), QStringLiteral("v=3"));
    QVERIFY(loader.query().section(u'&', 1, 1).startsWith(QStringLiteral("key=")));
    QCOMPARE(loader.query().section(u'&', 2), QStringLiteral("sensor=false&language=ja"));
    QCOMPARE(FPage->Alerts, QStringList());
}

void TestMapPage::mapClick_sendsOneReportAndMovesTheMarker_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<QString>("report");
    QTest::newRow("longitude first, then latitude") << 34.6937 << 135.5023 << QStringLiteral("p:135.5023,34.6937");
    QTest::newRow("whole numbers have no decimal point") << 35.0 << 139.0 << QStringLiteral("p:139,35");
    QTest::newRow("west and south carry a minus sign")
        << -33.8688 << -151.2093 << QStringLiteral("p:-151.2093,-33.8688");
    // The script prints a number with the fewest digits that give the same double, and uses an
    // exponent below 1e-6. So latitude 0.1 + 0.2 becomes 0.30000000000000004 and longitude 1e-7
    // stays 1e-7.
    QTest::newRow("shortest digits that read back the same")
        << 0.1 + 0.2 << 1e-7 << QStringLiteral("p:1e-7,0.30000000000000004");
}

void TestMapPage::mapClick_sendsOneReportAndMovesTheMarker()
{
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(QString, report);
    loadPage();
    // Seventeen significant digits carry a double into the script without loss. With the default
    // six, 0.1 + 0.2 would arrive as 0.3 and the last row would fail.
    EXEC_JS(FBrowser, QStringLiteral("__fake.click(%1, %2);").arg(lat, 0, 'g', 17).arg(lng, 0, 'g', 17));
    // Compared without waiting, since the report has to arrive before the script call returns. The
    // extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(ReportLog().Captions, (QStringList{firstReport, report}));
    QCOMPARE(Eval(QStringLiteral("__fake.markerDrawnAt()")).toList(), Pair(lat, lng));
    // A click moves the marker, not the map.
    QCOMPARE(Eval(QStringLiteral("__fake.center()")).toList(), Pair(35.6894, 139.6917));
}

void TestMapPage::markerDrag_sendsOneReportPerDragEvent()
{
    loadPage();
    // Each point is latitude, then longitude, so [35.7, 139.7] is reported as p:139.7,35.7.
    EXEC_JS(FBrowser, QStringLiteral("__fake.drag([[35.7, 139.7], [35.71, 139.72], [-1.5, -2]]);"));
    QCOMPARE(ReportLog().Captions,
             (QStringList{firstReport,
                          QStringLiteral("p:139.7,35.7"),
                          QStringLiteral("p:139.72,35.71"),
                          QStringLiteral("p:-2,-1.5")}));
}

void TestMapPage::codeAddress_failure_alertsAndSendsNothing_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("alert");
    QTest::newRow("over the query limit")
        << QStringLiteral("OVER_QUERY_LIMIT") << QStringLiteral("検索できませんでした。理由: 接続制限");
    QTest::newRow("request denied") << QStringLiteral("REQUEST_DENIED")
                                    << QStringLiteral("検索できませんでした。理由: 利用不可");
    QTest::newRow("invalid request") << QStringLiteral("INVALID_REQUEST")
                                     << QStringLiteral("検索できませんでした。理由: 不正なリクエスト");
    QTest::newRow("address not found") << QStringLiteral("ZERO_RESULTS")
                                       << QStringLiteral("検索できませんでした。理由: 住所なし");
    QTest::newRow("server error") << QStringLiteral("ERROR")
                                  << QStringLiteral("検索できませんでした。理由: 通信エラー");
    // Covers the fallback reason, for a status that has no text of its own.
    QTest::newRow("a status outside the table")
        << QStringLiteral("UNKNOWN_ERROR") << QStringLiteral("検索できませんでした。理由: 不明");
}

void TestMapPage::codeAddress_failure_alertsAndSendsNothing()
{
    QFETCH(QString, status);
    QFETCH(QString, alert);
    loadPage();
    // The failing answer still carries a result at 1, 2, so a page that ignored the status would
    // move the map and be caught below.
    EXEC_JS(FBrowser,
            QStringLiteral(
                "__fake.nextGeocode = {status: '%1', results: [{formatted_address: 'x', lat: 1, lng: 2}], delay: 20};")
                .arg(status));
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"どこか\")"));
    // The answer is delayed, so the alert is awaited first. Once it is there the answer has been
    // handled, and the checks that nothing moved or was sent mean something.
    QTRY_COMPARE(FPage->Alerts, QStringList{alert});
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
    QCOMPARE(Eval(QStringLiteral("__fake.center()")).toList(), Pair(35.6894, 139.6917));
    QCOMPARE(Eval(QStringLiteral("__fake.markerPosition()")).toList(), Pair(35.6894, 139.6917));
}

void TestMapPage::codeAddress_found_movesAndReports()
{
    loadPage();
    // Zoom 11 differs from the starting 7, which shows that a found address keeps the user's zoom.
    // The second result at 1, 1 shows that only the first one is used.
    EXEC_JS(FBrowser,
            QStringLiteral("__fake.map.setZoom(11);"
                           "__fake.nextGeocode = {status: 'OK', delay: 20, results: ["
                           "{formatted_address: '日本, 大阪府大阪市北区', lat: 34.7055, lng: 135.4983},"
                           "{formatted_address: 'second', lat: 1, lng: 1}]};"));
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"大阪駅\")"));
    QTRY_COMPARE(ReportLog().Captions, (QStringList{firstReport, QStringLiteral("p:135.4983,34.7055")}));
    QCOMPARE(Eval(QStringLiteral("__fake.center()")).toList(), Pair(34.7055, 135.4983));
    QCOMPARE(Eval(QStringLiteral("__fake.markerDrawnAt()")).toList(), Pair(34.7055, 135.4983));
    QCOMPARE(Eval(QStringLiteral("__fake.zoom()")).toInt(), 11);
    // The request must hold the address and no other option.
    QCOMPARE(Eval(QStringLiteral("JSON.stringify(__fake.geocodeRequests[0].keys)")).toString(),
             QStringLiteral("[\"address\"]"));
    QCOMPARE(FPage->Alerts, QStringList());
}

void TestMapPage::codeAddress_textReachesTheGeocoderUnchanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("double quote and backslash") << QStringLiteral("東京都\"千代田区\"\\丸の内");
    // U+2028 and U+2029 count as line ends in older script standards, where a raw one inside a
    // string literal is a syntax error.
    QTest::newRow("line breaks and the script line separators") << QStringLiteral("一行目\r\n二行目\u2028三\u2029四");
    QTest::newRow("a closing script tag and a comment opener") << QStringLiteral("</script><!--x");
    QTest::newRow("control characters and a tab") << QStringLiteral("a\u0001b\tc\u007f");
}

void TestMapPage::codeAddress_textReachesTheGeocoderUnchanged()
{
    QFETCH(QString, address);
    loadPage();
    // ToScriptStringLiteral supplies the quotes itself, so none stand around %1, unlike in the
    // calls with a fixed address.
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(%1)").arg(ToScriptStringLiteral(address)));
    QCOMPARE(Eval(QStringLiteral("__fake.geocodeRequests[0].address")).toString(), address);
}

void TestMapPage::codeLatLng_answers_data()
{
    // The answer is script source, pasted as an object literal. The reports column leaves out the
    // click that the test makes first; the test adds it.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("alerts");
    QTest::newRow("the first result's address, unchanged")
        << QStringLiteral("{status: 'OK', results: [{formatted_address: '日本、〒160-0023 "
                          "東京都新宿区西新宿２丁目８−１', lat: 0, lng: 0},"
                          "{formatted_address: 'second', lat: 0, lng: 0}]}")
        << QStringList{firstReport, QStringLiteral("a:日本、〒160-0023 東京都新宿区西新宿２丁目８−１")}
        << QStringList();
    QTest::newRow("OK without results sends nothing")
        << QStringLiteral("{status: 'OK', results: []}") << QStringList{firstReport} << QStringList();
    QTest::newRow("a failure alerts with the status name")
        << QStringLiteral("{status: 'ZERO_RESULTS', results: []}") << QStringList{firstReport}
        << QStringList{QStringLiteral("住所取得の失敗  理由: ZERO_RESULTS")};
}

void TestMapPage::codeLatLng_answers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, alerts);
    loadPage();
    // Moves the marker away from the map's centre, so the request checked below can only match if
    // it uses the marker's position.
    EXEC_JS(FBrowser, QStringLiteral("__fake.click(36.5, 138.25);"));
    // Goes between the starting report and any address report: {first, a:...} becomes {first,
    // p:138.25,36.5, a:...}.
    reports.insert(1, QStringLiteral("p:138.25,36.5"));
    EXEC_JS(FBrowser, QStringLiteral("__fake.nextGeocode = %1;").arg(answer));
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    QTRY_COMPARE(Eval(QStringLiteral("__fake.geocodeRequests.length")).toInt(), 1);
    // The request asks for the marker's position only.
    QCOMPARE(Eval(QStringLiteral("JSON.stringify(__fake.geocodeRequests[0])")).toString(),
             QStringLiteral("{\"latLng\":[36.5,138.25],\"keys\":[\"latLng\"]}"));
    QTRY_COMPARE(ReportLog().Captions, reports);
    QTRY_COMPARE(FPage->Alerts, alerts);
    // In the rows that expect no address report, the comparison above passes at once. The pause
    // gives an unwanted late report time to show up before the second look.
    QTest::qWait(100);
    QCOMPARE(ReportLog().Captions, reports);
}

void TestMapPage::gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing()
{
    loadPage();
    // Differs from the starting zoom of 7, so a reset by gotoHere would be noticed.
    EXEC_JS(FBrowser, QStringLiteral("__fake.map.setZoom(12);"));
    // Takes latitude, then longitude, the reverse of the report order.
    EXEC_JS(FBrowser, QStringLiteral("gotoHere(34.5,-135.25)"));
    QCOMPARE(Eval(QStringLiteral("__fake.center()")).toList(), Pair(34.5, -135.25));
    QCOMPARE(Eval(QStringLiteral("__fake.markerDrawnAt()")).toList(), Pair(34.5, -135.25));
    QCOMPARE(Eval(QStringLiteral("__fake.zoom()")).toInt(), 12);
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
}

void TestMapPage::serviceUnavailable_codeLatLngDoesNothing_otherCallsRaise()
{
    // Must come before the page is written, as the page asks for the loader while it loads.
    // loadPage cannot be used here, because it waits for a first report that does not come.
    FService->SetMode(TFakeMapsService::TMode::fmUnavailable);
    FBrowser->WritePage(MapPageText(TMapPageKind::mpGoogle));
    // The page finishes loading without the service: initialize fails at its first step.
    QTRY_VERIFY(Eval(QStringLiteral("document.readyState")).toString() == QLatin1String("complete"));
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    // An error raised inside the page's function has to reach the C++ caller as EPelmorError,
    // whereas codeLatLng above returns quietly.
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("codeAddress(\"東京\")")));
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("gotoHere(35,139)")));
    // Leaves time for a late report or alert, since both lists are expected to stay empty.
    QTest::qWait(100);
    QCOMPARE(ReportLog().Captions, QStringList());
    QCOMPARE(FPage->Alerts, QStringList());
}

PELMOR_MAP_TEST_MAIN(TestMapPage)
#include "TestMapPage.moc"
