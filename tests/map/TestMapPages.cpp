// The protocol of both map pages in the real browser host, one table: the online map service's
// page on the stand-in for its API, the GSI page on a local server standing in for GSI's tiles,
// address search and reverse geocoder. Each row names its page; the same reports, calls and
// alerts must come from both.

#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/MapPage.h"

#include <QMouseEvent>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <optional>

#include "GsiServer.h"
#include "MapTestSupport.h"

// Runs the pages in a real TWebBrowser and checks what comes back through external.Caption and
// alerts. A test row names a page kind; startPage sets up the fake service for it, loads the page
// and waits for the first report. TPageDriverRec then turns a click, a drag or a query into the
// script that page understands, so one test body serves both kinds. Answers of the fake services
// must be set before the call that uses them. Reports gather in the shared ReportLog and alerts in
// FPage, and init and cleanup run around each row to keep rows apart.
Q_DECLARE_METATYPE(TMapPageKind)

namespace {
// Reports carry longitude before latitude, while the page's functions and the lists read back by
// the tests have latitude first.
const QString firstReport = QStringLiteral("p:139.6917,35.6894");
// The page's alert when the map service could not be reached for the marker's address.
const QString addressNetworkFailure =
    QStringLiteral("住所取得の失敗  理由: ERROR\n（通信エラー）地図のサービスに接続できません。"
                   "インターネットへの接続を確かめて、もう一度「詳細取得」を押してください。");

QVariantList Pair(double a, double b)
{
    return {a, b};
}

QString Num(double value)
{
    // Seventeen significant digits are enough to read any double back unchanged, so a script gets
    // exactly the number the test holds. The result may look longer than the literal: 0.1 is
    // written as 0.10000000000000001.
    return QString::number(value, 'g', 17);
}

// What a test does to a page, written for each page: the online map service's stand-in has its
// own hooks; on the GSI page the test speaks to Leaflet, whose events the page listens to.
struct TPageDriverRec
{
    // The one piece of state; startPage sets it, and the methods below do nothing but build script
    // text from it.
    TMapPageKind Kind;

    bool Gsi() const { return Kind == TMapPageKind::mpGsi; }
    QString Click(double lat, double lng) const
    {
        // Firing Leaflet's own click event reaches the page's listener without the mouse or a
        // screen position.
        return Gsi() ? QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2)});").arg(Num(lat), Num(lng))
                     : QStringLiteral("__fake.click(%1, %2);").arg(Num(lat), Num(lng));
    }
    // Leaflet's marker dragging moves the marker, then fires 'drag'.
    QString Drag(const QList<QPair<double, double>>& points) const
    {
        QString script;
        QStringList list;
        // Both forms are gathered in one pass and one is used below: two points give two list
        // entries for the fake service, or two moves with a drag event after each for Leaflet.
        for (const auto& [lat, lng] : points) {
            script +=
                QStringLiteral("MyMarker.setLatLng(L.latLng(%1, %2)); MyMarker.fire('drag');").arg(Num(lat), Num(lng));
            list += QStringLiteral("[%1, %2]").arg(Num(lat), Num(lng));
        }
        return Gsi() ? QStringLiteral("MyMarker.fire('dragstart');") + script
                           + QStringLiteral("MyMarker.fire('dragend');")
                     : QStringLiteral("__fake.drag([%1]);").arg(list.join(u','));
    }
    QString Center() const
    {
        return Gsi() ? QStringLiteral("[map.getCenter().lat, map.getCenter().lng]") : QStringLiteral("__fake.center()");
    }
    QString Marker() const
    {
        return Gsi() ? QStringLiteral("[MyMarker.getLatLng().lat, MyMarker.getLatLng().lng]")
                     : QStringLiteral("__fake.markerDrawnAt()");
    }
    QString Zoom() const { return Gsi() ? QStringLiteral("map.getZoom()") : QStringLiteral("__fake.zoom()"); }
    QString SetZoom(int zoom) const
    {
        // Without animation the zoom is already in force when the next script reads it or moves
        // the map.
        return Gsi() ? QStringLiteral("map.setZoom(%1, {animate: false});").arg(zoom)
                     : QStringLiteral("__fake.map.setZoom(%1);").arg(zoom);
    }
};

// Every address the GSI page asks the network for; anything but the local stand-in is refused.
class TRequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    QList<QUrl> Urls;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Recorded before it is refused, so the log also shows what the page tried to load from
        // elsewhere.
        Urls.append(info.requestUrl());
        if (info.requestUrl().host() != QLatin1String("localhost")) {
            info.block(true);
        }
    }
};

// How an address service answers: on the online map service's stand-in a geocoder status, on
// the GSI stand-in an HTTP answer.
enum class TOutcome
{
    // setSearch uses these values as indexes into its list of status names, ocFound being 0 for OK
    // and ocInvalid 6 for INVALID_REQUEST. A new value needs its name at the same place there.
    ocFound,
    ocNone,
    ocNoAnswer,
    ocOther,
    // The online map service's own refusals.
    ocOverLimit,
    ocDenied,
    ocInvalid,
};
} // namespace

Q_DECLARE_METATYPE(TOutcome)

class TestMapPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void load_firstReportAtTheStartingPointAndZoom_data();
    void load_firstReportAtTheStartingPointAndZoom();
    void google_load_loaderKeysInOrder_roadMap_draggableMarker();
    void load_atAPlace_firstReportCarriesItsNumbers_data();
    void load_atAPlace_firstReportCarriesItsNumbers();
    void mapClick_oneReportWithTheNumbersAsTheyAre_data();
    void mapClick_oneReportWithTheNumbersAsTheyAre();
    void markerDrag_oneReportPerDragEvent_data();
    void markerDrag_oneReportPerDragEvent();
    void gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing_data();
    void gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing();
    void codeAddress_answers_data();
    void codeAddress_answers();
    void codeAddress_textReachesTheServiceUnchanged_data();
    void codeAddress_textReachesTheServiceUnchanged();
    void codeLatLng_answers_data();
    void codeLatLng_answers();
    void codeLatLng_beforeInitialize_doesNothing_data();
    void codeLatLng_beforeInitialize_doesNothing();
    void google_serviceUnavailable_codeLatLngDoesNothing_otherCallsRaise();

    void policy_keepsOutWhatThePageDidNotBring_data();
    void policy_keepsOutWhatThePageDidNotBring();

    void gsi_realMouse_clickAndMarkerDrag();
    void gsi_oneAddressRequestAtATime_laterCallsWait();
    void gsi_unansweredRequest_endsAfterTheTimeOut();
    void gsi_loadsOnlyTilesFromTheNetwork_withGsiAttribution();
    void gsi_zoomButtonsAndMarkerNamedInJapanese_data();
    void gsi_zoomButtonsAndMarkerNamedInJapanese();
    void google_markerNamedInJapanese();

private:
    // An empty text means the page from pageText. The service mode is handed to the online map
    // service's fake and also decides what startPage waits for.
    void startPage(TMapPageKind kind,
                   const QString& text = {},
                   TFakeMapsService::TMode service = TFakeMapsService::TMode::fmServe);
    // The page of that kind as the form writes it, the GSI page with its services on the local
    // stand-in (made here when the test has none yet).
    QString pageText(TMapPageKind kind);
    // Waits for a report that the page sends from a task queued after everything it has queued
    // so far, then takes it off the log: what the page still had to say has been said.
    void awaitSentinel();
    QVariant Eval(const QString& script) { return EvalJs(FPage, script); }
    void exec(const QString& script) { FBrowser->ExecJScript(script); }
    void setSearch(TOutcome outcome, double lat, double lng);

    TPageDriverRec FDriver{TMapPageKind::mpGoogle};
    std::unique_ptr<TFakeMapsService> FFake;
    // Made by whichever of pageText and startPage comes first; both must use the same server, or
    // the page would ask one and the test look at another.
    std::unique_ptr<TGsiServer> FGsi;
    // The GSI page's wait for its address services, when not GSI's own.
    std::optional<std::chrono::milliseconds> FServiceTimeOut;
    std::unique_ptr<TRequestLog> FRequests;
    std::unique_ptr<TWebBrowser> FBrowser;
    // Not owned through this pointer: cleanup clears it as soon as FBrowser, which was given the
    // page, is gone.
    TCapturePage* FPage = nullptr;
};

namespace {
void ForEachPage(const std::function<void(const QString&)>& row)
{
    row(QStringLiteral("google"));
    row(QStringLiteral("gsi"));
}

// Returns the row with its first column filled, so the caller streams in the rest. The kind must
// therefore be the first column added by a data method that uses it. The page gsi with the text
// "no hit" gives the row "gsi: no hit" with mpGsi; a name other than gsi counts as the online
// page.
QTestData& PageRow(const QString& page, const char* what)
{
    return QTest::newRow(qPrintable(page + QStringLiteral(": ") + QString::fromUtf8(what)))
           << (page == QLatin1String("gsi") ? TMapPageKind::mpGsi : TMapPageKind::mpGoogle);
}
} // namespace

void TestMapPages::init()
{
    // The log lives outside this object, and Qt Test calls init before every row, so exact
    // comparisons start from an empty list.
    ReportLog() = {};
}

void TestMapPages::cleanup()
{
    // The browser goes first because its page can still send requests until then; the interceptor
    // and the servers must outlive it.
    FBrowser.reset();
    FPage = nullptr;
    // The profile keeps a plain pointer to the interceptor, so it is unset before FRequests
    // deletes the object.
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    FFake.reset();
    FRequests.reset();
    FGsi.reset();
    // Left set, the short wait would carry over into the next row, since one test object serves
    // them all.
    FServiceTimeOut.reset();
}

void TestMapPages::startPage(TMapPageKind kind, const QString& text, TFakeMapsService::TMode service)
{
    FDriver = {kind};
    if (kind == TMapPageKind::mpGoogle) {
        FFake = std::make_unique<TFakeMapsService>();
        FFake->SetMode(service);
    } else {
        // A test that called pageText itself already has a server whose address stands in its page
        // text; replacing it would leave the page pointing to a server that is gone.
        if (!FGsi) {
            FGsi = std::make_unique<TGsiServer>();
        }
        FRequests = std::make_unique<TRequestLog>();
        // Set before the page exists, so that its very first request is logged too.
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(FRequests.get());
    }
    FPage = new TCapturePage;
    FBrowser = std::make_unique<TWebBrowser>(FPage, nullptr);
    FBrowser->SetExternalFactory(&TReportWrapper::Make);
    // Other tests count on this size: the real mouse test clicks at (100, 100) with the centre at
    // about (176, 218), and the tile test expects more than one tile each way.
    FBrowser->resize(352, 436);
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    QVERIFY(WritePageAsTheFormDoes(*FBrowser, text.isEmpty() ? pageText(kind) : text));
    // The page as it stands reports once when initialize is done, and that is the sign to go on.
    // With a changed text or an unavailable service no such report may be assumed, so the wait is
    // for the document to finish loading; the test then checks for reports itself.
    if (text.isEmpty() && service == TFakeMapsService::TMode::fmServe) {
        QTRY_COMPARE(ReportLog().Captions.size(), 1);
    } else {
        QTRY_COMPARE(Eval(QStringLiteral("document.readyState")).toString(), QStringLiteral("complete"));
    }
}

QString TestMapPages::pageText(TMapPageKind kind)
{
    if (kind == TMapPageKind::mpGoogle) {
        return MapPageText(kind);
    }
    if (!FGsi) {
        FGsi = std::make_unique<TGsiServer>();
    }
    TMapServicesRec services = MapServicesAt(FGsi->Base());
    if (FServiceTimeOut) {
        services.TimeOut = *FServiceTimeOut;
    }
    return MapPageText(kind, services);
}

void TestMapPages::awaitSentinel()
{
    const QString sentinel = QStringLiteral("sentinel");
    // The timer's task is queued behind those already waiting, so when the sentinel shows up their
    // reports have arrived. Work that waits for the network is not covered.
    EXEC_JS(FBrowser, QStringLiteral("setTimeout(function () { external.Caption = '%1'; }, 0);").arg(sentinel));
    QTRY_VERIFY(!ReportLog().Captions.isEmpty() && ReportLog().Captions.last() == sentinel);
    // Removed so that the caller can compare the whole log without knowing about the sentinel.
    ReportLog().Captions.removeLast();
}

void TestMapPages::setSearch(TOutcome outcome, double lat, double lng)
{
    if (FDriver.Gsi()) {
        // Coordinates come longitude first, as in GeoJSON: the arguments are Num(lng) and then
        // Num(lat). The second feature at 1,1 is there to show up in the report if the page took
        // another hit than the first.
        const QByteArray found =
            QStringLiteral("[{\"geometry\":{\"coordinates\":[%1,%2],\"type\":\"Point\"},\"type\":\"Feature\","
                           "\"properties\":{\"addressCode\":\"\",\"title\":\"大阪府大阪市北区梅田\"}},"
                           "{\"geometry\":{\"coordinates\":[1,1],\"type\":\"Point\"},\"type\":\"Feature\","
                           "\"properties\":{\"title\":\"second\"}}]")
                .arg(Num(lng), Num(lat))
                .toUtf8();
        switch (outcome) {
        case TOutcome::ocFound:
            FGsi->SetSearchAnswer(TGsiServer::Reply(found));
            break;
        case TOutcome::ocNone:
            FGsi->SetSearchAnswer(TGsiServer::Reply("[]"));
            break;
        case TOutcome::ocNoAnswer:
            FGsi->SetSearchAnswer(TGsiServer::Drop());
            break;
        case TOutcome::ocOther:
            // Valid JSON, but an object where the search answers with an array; this must count as
            // unknown, not as no address.
            FGsi->SetSearchAnswer(TGsiServer::Reply("{\"message\":\"maintenance\"}"));
            break;
        // The three refusals belong to the online map service; a row asking for them on the GSI
        // page is an error in the table.
        default:
            QFAIL("no such answer of the GSI address search");
        }
        return;
    }
    // In the order of TOutcome, whose value is the index: ocNoAnswer is 2 and gives ERROR.
    static const char* const statuses[] = {
        "OK", "ZERO_RESULTS", "ERROR", "UNKNOWN_ERROR", "OVER_QUERY_LIMIT", "REQUEST_DENIED", "INVALID_REQUEST"};
    exec(QStringLiteral(
             "__fake.nextGeocode = {status: '%1', delay: 20, results: [{formatted_address: 'x', lat: %2, lng: %3},"
             "{formatted_address: 'second', lat: 1, lng: 1}]};")
             .arg(QLatin1String(statuses[int(outcome)]), Num(lat), Num(lng)));
}

void TestMapPages::load_firstReportAtTheStartingPointAndZoom_data()
{
    QTest::addColumn<TMapPageKind>("page");
    ForEachPage([](const QString& page) {
        PageRow(page, "first report, centre, marker, zoom 7");
    });
}

void TestMapPages::load_firstReportAtTheStartingPointAndZoom()
{
    QFETCH(TMapPageKind, page);
    startPage(page);
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
    QCOMPARE(Eval(FDriver.Center()).toList(), Pair(35.6894, 139.6917));
    QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(35.6894, 139.6917));
    QCOMPARE(Eval(FDriver.Zoom()).toInt(), 7);
    QCOMPARE(FPage->Alerts, QStringList());
}

void TestMapPages::google_load_loaderKeysInOrder_roadMap_draggableMarker()
{
    startPage(TMapPageKind::mpGoogle);
    QCOMPARE(Eval(QStringLiteral("__fake.map.mapTypeId")).toString(), QStringLiteral("roadmap"));
    QCOMPARE(Eval(QStringLiteral("__fake.marker.draggable")).toBool(), true);
    // The loader was asked for once, with its keys in order.
    QCOMPARE(FFake->LoaderRequests().size(), 1);
    const QUrl loader = FFake->LoaderRequests().first();
    // section counts the parts between ampersands from 0: part 0 is v=3, part 1 the key, and from
    // part 2 on comes the rest. The key's value depends on the program, so its name alone is
    // checked.
    QCOMPARE(loader.query().section(u'&', 0, 0), QStringLiteral("v=3"));
    QVERIFY(loader.query().section(u'&', 1, 1).startsWith(QStringLiteral("key=")));
    QCOMPARE(loader.query().section(u'&', 2), QStringLiteral("sensor=false&language=ja"));
}

void TestMapPages::load_atAPlace_firstReportCarriesItsNumbers_data()
{
    QTest::addColumn<TMapPageKind>("page");
    ForEachPage([](const QString& page) {
        PageRow(page, "centre, marker and first report at the place given");
    });
}

void TestMapPages::load_atAPlace_firstReportCarriesItsNumbers()
{
    QFETCH(TMapPageKind, page);
    // Numbers that need all their digits: the report must give back the very same numbers.
    const TMapPlaceRec place{43.0686069 + 1e-12, 141.3507484 - 1e-12};
    // pageText runs before startPage here and makes the GSI server; startPage finds it and keeps
    // it. As the text is given, startPage waits for loading alone and the report is awaited in the
    // next line.
    startPage(page, InsertStartPlace(pageText(page), place));
    QTRY_COMPARE(ReportLog().Captions.size(), 1);
    const QString report = ReportLog().Captions.at(0);
    QVERIFY(report.startsWith(QLatin1String("p:")));
    const QStringList numbers = report.mid(2).split(u',');
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(numbers.at(0).toDouble(), place.Longitude);
    QCOMPARE(numbers.at(1).toDouble(), place.Latitude);
    QCOMPARE(Eval(FDriver.Center()).toList(), Pair(place.Latitude, place.Longitude));
    QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(place.Latitude, place.Longitude));
    QCOMPARE(Eval(FDriver.Zoom()).toInt(), 7);
}

void TestMapPages::mapClick_oneReportWithTheNumbersAsTheyAre_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<QString>("report");
    ForEachPage([](const QString& page) {
        PageRow(page, "longitude first, then latitude") << 34.6937 << 135.5023 << QStringLiteral("p:135.5023,34.6937");
        PageRow(page, "whole numbers have no decimal point") << 35.0 << 139.0 << QStringLiteral("p:139,35");
        PageRow(page, "west and south carry a minus sign")
            << -33.8688 << -151.2093 << QStringLiteral("p:-151.2093,-33.8688");
        // The sum is 0.30000000000000004 in binary floating point and a script writes 1e-7 in that
        // form, so the report must be the browser's own number text without rounding.
        PageRow(page, "shortest digits that read back the same")
            << 0.1 + 0.2 << 1e-7 << QStringLiteral("p:1e-7,0.30000000000000004");
        // A map shown wider than the earth at low zoom: the same place, its longitude within
        // -180..180.
        PageRow(page, "east of the antimeridian")
            << 35.0 << 184.99
            << QStringLiteral("p:%1,35").arg(QString::number(184.99 - 360, 'g', QLocale::FloatingPointShortest));
        // -900.5 plus three times 360 is 179.5, which lies within the range and which a double
        // holds exactly. The row above needs a single turn: 184.99 - 360 is -175.01.
        PageRow(page, "west of the antimeridian, two turns away") << 35.0 << -900.5 << QStringLiteral("p:179.5,35");
    });
}

void TestMapPages::mapClick_oneReportWithTheNumbersAsTheyAre()
{
    QFETCH(TMapPageKind, page);
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(QString, report);
    startPage(page);
    // The report is compared at once in the next line, not awaited: it must have been sent by the
    // time the script has returned.
    EXEC_JS(FBrowser, FDriver.Click(lat, lng));
    QCOMPARE(ReportLog().Captions, (QStringList{firstReport, report}));
    // The marker keeps the clicked longitude even when the report brings it into range: a click at
    // 184.99 leaves the marker at 184.99 and reports -175.01.
    QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(lat, lng));
    // A click moves the marker, not the map.
    QCOMPARE(Eval(FDriver.Center()).toList(), Pair(35.6894, 139.6917));
}

void TestMapPages::markerDrag_oneReportPerDragEvent_data()
{
    QTest::addColumn<TMapPageKind>("page");
    ForEachPage([](const QString& page) {
        PageRow(page, "three drag events, three reports");
    });
}

void TestMapPages::markerDrag_oneReportPerDragEvent()
{
    QFETCH(TMapPageKind, page);
    startPage(page);
    // The last point, latitude -1.5 and longitude -2, must come out as p:-2,-1.5, the order turned
    // round and the signs kept.
    EXEC_JS(FBrowser, FDriver.Drag({{35.7, 139.7}, {35.71, 139.72}, {-1.5, -2}}));
    QCOMPARE(ReportLog().Captions,
             (QStringList{firstReport,
                          QStringLiteral("p:139.7,35.7"),
                          QStringLiteral("p:139.72,35.71"),
                          QStringLiteral("p:-2,-1.5")}));
}

void TestMapPages::gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    ForEachPage([](const QString& page) {
        PageRow(page, "centre and marker at the point, zoom 12 kept") << 34.5 << 135.25;
        PageRow(page, "a western longitude") << 34.5 << -135.25;
    });
}

void TestMapPages::gotoHere_movesCentreAndMarker_keepsZoom_sendsNothing()
{
    QFETCH(TMapPageKind, page);
    QFETCH(double, lat);
    QFETCH(double, lng);
    startPage(page);
    // Any zoom but the starting 7 will do; if gotoHere set the zoom again, 12 would be lost.
    EXEC_JS(FBrowser, FDriver.SetZoom(12));
    EXEC_JS(FBrowser, QStringLiteral("gotoHere(%1,%2)").arg(Num(lat), Num(lng)));
    QCOMPARE(Eval(FDriver.Center()).toList(), Pair(lat, lng));
    QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(lat, lng));
    QCOMPARE(Eval(FDriver.Zoom()).toInt(), 12);
    // A report that must not come cannot be awaited, so the sentinel marks the moment after which
    // it would have been in the log.
    awaitSentinel();
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
}

void TestMapPages::codeAddress_answers_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<TOutcome>("outcome");
    QTest::addColumn<QString>("alert");
    ForEachPage([](const QString& page) {
        // An empty alert stands for success and sends codeAddress_answers into its first branch.
        PageRow(page, "first hit: centre, marker, report") << TOutcome::ocFound << QString();
        PageRow(page, "no hit") << TOutcome::ocNone << QStringLiteral("検索できませんでした。理由: 住所なし");
        PageRow(page, "no answer from the service")
            << TOutcome::ocNoAnswer << QStringLiteral("検索できませんでした。理由: 通信エラー");
        PageRow(page, "an answer of another kind")
            << TOutcome::ocOther << QStringLiteral("検索できませんでした。理由: 不明");
    });
    const QString google = QStringLiteral("google");
    PageRow(google, "over the query limit")
        << TOutcome::ocOverLimit << QStringLiteral("検索できませんでした。理由: 接続制限");
    PageRow(google, "request denied") << TOutcome::ocDenied << QStringLiteral("検索できませんでした。理由: 利用不可");
    PageRow(google, "invalid request") << TOutcome::ocInvalid
                                       << QStringLiteral("検索できませんでした。理由: 不正なリクエスト");
}

void TestMapPages::codeAddress_answers()
{
    QFETCH(TMapPageKind, page);
    QFETCH(TOutcome, outcome);
    QFETCH(QString, alert);
    startPage(page);
    EXEC_JS(FBrowser, FDriver.SetZoom(11));
    // The answer has to be in place before codeAddress asks. The zoom of 11 set above shows that
    // neither a hit nor a failure changes it.
    setSearch(outcome, 34.7055, 135.4983);
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"大阪駅\")"));
    if (alert.isEmpty()) {
        QTRY_COMPARE(ReportLog().Captions, (QStringList{firstReport, QStringLiteral("p:135.4983,34.7055")}));
        QCOMPARE(Eval(FDriver.Center()).toList(), Pair(34.7055, 135.4983));
        QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(34.7055, 135.4983));
        QCOMPARE(FPage->Alerts, QStringList());
        if (!FDriver.Gsi()) {
            // The request asks by address only.
            QCOMPARE(Eval(QStringLiteral("JSON.stringify(__fake.geocodeRequests[0].keys)")).toString(),
                     QStringLiteral("[\"address\"]"));
        }
    } else {
        QTRY_COMPARE(FPage->Alerts, QStringList{alert});
        QCOMPARE(ReportLog().Captions, QStringList{firstReport});
        QCOMPARE(Eval(FDriver.Center()).toList(), Pair(35.6894, 139.6917));
        QCOMPARE(Eval(FDriver.Marker()).toList(), Pair(35.6894, 139.6917));
    }
    QCOMPARE(Eval(FDriver.Zoom()).toInt(), 11);
}

void TestMapPages::codeAddress_textReachesTheServiceUnchanged_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<QString>("address");
    ForEachPage([](const QString& page) {
        PageRow(page, "double quote and backslash") << QStringLiteral("東京都\"千代田区\"\\丸の内");
        // A raw CR or LF inside a quoted script string is a syntax error, so ToScriptStringLiteral
        // has to escape it.
        PageRow(page, "line breaks and the script line separators")
            << QStringLiteral("一行目\r\n二行目\u2028三\u2029四");
        PageRow(page, "a closing script tag and a comment opener") << QStringLiteral("</script><!--x");
        PageRow(page, "control characters and a tab") << QStringLiteral("a\u0001b\tc\u007f");
        // In a query an unescaped & would cut the text, # would end the query and + could be read
        // as a space; all must reach the service as typed.
        PageRow(page, "characters with a meaning in an address: & = + # ? % and a space")
            << QStringLiteral("東京都千代田区 1-1&q=2+3#4?5%6");
    });
}

void TestMapPages::codeAddress_textReachesTheServiceUnchanged()
{
    QFETCH(TMapPageKind, page);
    QFETCH(QString, address);
    startPage(page);
    if (FDriver.Gsi()) {
        FGsi->SetSearchAnswer(TGsiServer::Reply("[]"));
    }
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(%1)").arg(ToScriptStringLiteral(address)));
    if (FDriver.Gsi()) {
        // The GSI request crosses the network and is awaited on the server, while the fake service
        // of the other page has it noted when the script returns.
        QTRY_COMPARE(FGsi->SearchQueries(), QStringList{address});
    } else {
        QCOMPARE(Eval(QStringLiteral("__fake.geocodeRequests[0].address")).toString(), address);
    }
}

void TestMapPages::codeLatLng_answers_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<QString>("answer"); // the stand-in's answer for the page
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("alert");
    const QString google = QStringLiteral("{status: 'OK', results: [{formatted_address: '%1', lat: 0, lng: 0}]}");
    // %1 stands without quotes so that a row can give the code as a JSON string, "23442", or as a
    // number, 1101.
    const QString gsi = QStringLiteral(R"({"results":{"muniCd":%1,"lv01Nm":"%2"}})");
    // The service's status, then under it the reason in Japanese and what to do.
    const QString zero =
        QStringLiteral("住所取得の失敗  理由: ZERO_RESULTS\n（住所なし）この地点の住所が見つかりません。"
                       "陸の上の地点を選んで、もう一度「詳細取得」を押してください。");
    const QString error = addressNetworkFailure;
    const QStringList pages{QStringLiteral("google"), QStringLiteral("gsi")};
    // Over the sea: the map service has no result, GSI answers an empty object.
    PageRow(pages[0], "no address for the point")
        << QStringLiteral("{status: 'ZERO_RESULTS', results: []}") << QString() << zero;
    PageRow(pages[1], "no address for the point") << QStringLiteral("{}") << QString() << zero;
    PageRow(pages[0], "no answer from the service")
        << QStringLiteral("{status: 'ERROR', results: []}") << QString() << error;
    PageRow(pages[1], "no answer from the service") << QStringLiteral("drop") << QString() << error;
    PageRow(pages[0], "a town in a district")
        << google.arg(QStringLiteral("愛知県知多郡東浦町緒川"))
        << QStringLiteral("a:136.9658,35.0094 愛知県知多郡東浦町緒川") << QString();
    PageRow(pages[0], "the first of two results, its address unchanged")
        << QStringLiteral("{status: 'OK', results: [{formatted_address: '日本、〒160-0023 "
                          "東京都新宿区西新宿２丁目８−１', lat: 0, lng: 0},"
                          "{formatted_address: 'second', lat: 0, lng: 0}]}")
        << QStringLiteral("a:136.9658,35.0094 日本、〒160-0023 東京都新宿区西新宿２丁目８−１") << QString();
    // With neither report nor alert expected, the waits in codeLatLng_answers are met at once; the
    // request count and the sentinel there give this row its force.
    PageRow(pages[0], "OK without results: nothing sent, no alert")
        << QStringLiteral("{status: 'OK', results: []}") << QString() << QString();
    PageRow(pages[1], "a town in a district: code -> prefecture, district and town, then the district name")
        << gsi.arg(QStringLiteral("\"23442\""), QStringLiteral("緒川"))
        << QStringLiteral("a:136.9658,35.0094 愛知県知多郡東浦町緒川") << QString();
    PageRow(pages[1], "a Tokyo ward") << gsi.arg(QStringLiteral("\"13101\""), QStringLiteral("千代田"))
                                      << QStringLiteral("a:136.9658,35.0094 東京都千代田区千代田") << QString();
    PageRow(pages[1], "a ward of a designated city")
        << gsi.arg(QStringLiteral("\"14104\""), QStringLiteral("山下町"))
        << QStringLiteral("a:136.9658,35.0094 神奈川県横浜市中区山下町") << QString();
    // 8201 is filled up to 08201 before the lookup; the row after it does the same for the number
    // 1101, which becomes 01101.
    PageRow(pages[1], "a code that lost its leading zero")
        << gsi.arg(QStringLiteral("\"8201\""), QStringLiteral("三の丸"))
        << QStringLiteral("a:136.9658,35.0094 茨城県水戸市三の丸") << QString();
    PageRow(pages[1], "a code given as a number")
        << gsi.arg(QStringLiteral("1101"), QStringLiteral("北一条西"))
        << QStringLiteral("a:136.9658,35.0094 北海道札幌市中央区北一条西") << QString();
    // A dash means no district name and must not be appended; the municipality alone is the
    // address.
    PageRow(pages[1], "no district name (GSI writes a dash)")
        << gsi.arg(QStringLiteral("\"23442\""), QStringLiteral("－"))
        << QStringLiteral("a:136.9658,35.0094 愛知県知多郡東浦町") << QString();
    // An unknown code gives no municipality, and the page then says there is no address instead of
    // sending the district name alone.
    PageRow(pages[1], "a code the table does not know")
        << gsi.arg(QStringLiteral("\"99999\""), QStringLiteral("x")) << QString() << zero;
    PageRow(pages[1], "a code with other characters")
        << gsi.arg(QStringLiteral("\"2344a\""), QStringLiteral("x")) << QString() << zero;
    PageRow(pages[1], "an answer that is not JSON")
        << QStringLiteral("<html>busy</html>") << QString()
        << QStringLiteral("住所取得の失敗  理由: "
                          "UNKNOWN_ERROR\n（不明）しばらく待ってから、もう一度「詳細取得」を押してください。");
    PageRow(pages[1], "an HTTP error") << QStringLiteral("503") << QString() << error;
    PageRow(pages[1], "an answer without the cross-origin permission")
        << QStringLiteral("nocors") << QString() << error;
}

void TestMapPages::codeLatLng_answers()
{
    QFETCH(TMapPageKind, page);
    QFETCH(QString, answer);
    QFETCH(QString, report);
    QFETCH(QString, alert);
    startPage(page);
    // Moves the marker away from the start, so that the request shows it asks for the marker's
    // present point, and adds the second report expected below.
    EXEC_JS(FBrowser, FDriver.Click(35.0094, 136.9658));
    if (FDriver.Gsi()) {
        TGsiServer::TAnswerRec reply = TGsiServer::Reply(answer.toUtf8());
        // drop, 503 and nocors are words of this table, not bodies: they pick a failure of the
        // connection, of HTTP or of the permission.
        if (answer == QLatin1String("drop")) {
            reply = TGsiServer::Drop();
        } else if (answer == QLatin1String("503")) {
            reply = TGsiServer::Reply("{}", 503);
        } else if (answer == QLatin1String("nocors")) {
            // The body is a good answer, so the missing permission is the one reason for failure.
            reply = TGsiServer::Reply(R"({"results":{"muniCd":"23442","lv01Nm":"緒川"}})");
            reply.Cors = false;
        }
        FGsi->SetReverseAnswer(reply);
    } else {
        EXEC_JS(FBrowser, QStringLiteral("__fake.nextGeocode = %1;").arg(answer));
    }
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    // Both reports precede codeLatLng and are there in every row; the address is the optional
    // third.
    QStringList reports{firstReport, QStringLiteral("p:136.9658,35.0094")};
    if (!report.isEmpty()) {
        reports.append(report);
    }
    QTRY_COMPARE(ReportLog().Captions, reports);
    QTRY_COMPARE(FPage->Alerts, alert.isEmpty() ? QStringList() : QStringList{alert});
    // The request asks about the marker's point, and only about it.
    if (FDriver.Gsi()) {
        QCOMPARE(FGsi->ReverseQueries(), QStringList{QStringLiteral("lat=35.0094&lon=136.9658")});
    } else {
        QTRY_COMPARE(Eval(QStringLiteral("__fake.geocodeRequests.length")).toInt(), 1);
        QCOMPARE(Eval(QStringLiteral("JSON.stringify(__fake.geocodeRequests[0])")).toString(),
                 QStringLiteral("{\"latLng\":[35.0094,136.9658],\"keys\":[\"latLng\"]}"));
    }
    // A second look after the sentinel catches a report or alert too many, which the waits above
    // could miss by passing early.
    awaitSentinel();
    QCOMPARE(ReportLog().Captions, reports);
    QCOMPARE(FPage->Alerts, alert.isEmpty() ? QStringList() : QStringList{alert});
}

void TestMapPages::codeLatLng_beforeInitialize_doesNothing_data()
{
    QTest::addColumn<TMapPageKind>("page");
    ForEachPage([](const QString& page) {
        PageRow(page, "no request, no alert, no report");
    });
}

void TestMapPages::codeLatLng_beforeInitialize_doesNothing()
{
    QFETCH(TMapPageKind, page);
    // The page as it is, only its load event not yet wired to initialize: the test runs
    // initialize itself, after the early call.
    QString text = pageText(page);
    const QString wiring = QStringLiteral("window.addEventListener(\"load\", initialize);");
    // replace does nothing when the line is absent, and the early call would then meet a finished
    // page; this check prevents that.
    QVERIFY(text.contains(wiring));
    text.replace(wiring, QString());
    startPage(page, text);
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    awaitSentinel();
    QCOMPARE(ReportLog().Captions, QStringList());
    QCOMPARE(FPage->Alerts, QStringList());
    if (FDriver.Gsi()) {
        QCOMPARE(FGsi->ReverseQueries(), QStringList());
    } else {
        QCOMPARE(Eval(QStringLiteral("__fake.geocodeRequests.length")).toInt(), 0);
    }
    // The other two calls need the map.
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("gotoHere(35,139)")));
    // codeAddress raises here while codeLatLng is silent: a script error in the page reaches the
    // caller as EPelmorError.
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("codeAddress(\"東京\")")));
    EXEC_JS(FBrowser, QStringLiteral("initialize()"));
    QCOMPARE(ReportLog().Captions, QStringList{firstReport});
    if (FDriver.Gsi()) {
        // A request of the early call would reach the server behind the page's queue: the
        // answer to a call made now comes after it, and only this call was asked.
        FGsi->SetReverseAnswer(TGsiServer::Reply(R"({"results":{"muniCd":"13101","lv01Nm":"千代田"}})"));
        EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
        QTRY_COMPARE(ReportLog().Captions.size(), 2);
        QCOMPARE(FGsi->ReverseQueries().size(), 1);
        QCOMPARE(FPage->Alerts, QStringList());
    }
}

void TestMapPages::google_serviceUnavailable_codeLatLngDoesNothing_otherCallsRaise()
{
    // The page finishes loading without the service: initialize fails at its first step.
    startPage(TMapPageKind::mpGoogle, {}, TFakeMapsService::TMode::fmUnavailable);
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("codeAddress(\"東京\")")));
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("gotoHere(35,139)")));
    awaitSentinel();
    QCOMPARE(ReportLog().Captions, QStringList());
    QCOMPARE(FPage->Alerts, QStringList());
}

void TestMapPages::policy_keepsOutWhatThePageDidNotBring_data()
{
    QTest::addColumn<TMapPageKind>("page");
    ForEachPage([](const QString& page) {
        PageRow(page, "inline script, a handler, an image and a connection from elsewhere");
    });
}

void TestMapPages::policy_keepsOutWhatThePageDidNotBring()
{
    QFETCH(TMapPageKind, page);
    startPage(page);
    // What markup that broke into the page, or a script of the page, would try.
    EXEC_JS(FBrowser,
            QStringLiteral("window.__violations = [];"
                           "document.addEventListener('securitypolicyviolation', function (e) {"
                           " window.__violations.push(e.effectiveDirective); });"
                           "var s = document.createElement('script'); s.textContent = 'window.__injected = true;';"
                           "document.head.appendChild(s);"
                           "document.body.insertAdjacentHTML('beforeend',"
                           " '<img src=\"data:,x\" onerror=\"window.__handler = true\">');"
                           "var i = document.createElement('img'); i.src = 'https://example.com/pixel.png';"
                           "document.body.appendChild(i);"
                           "fetch('https://example.com/data').catch(function () {});"));
    // The four directives match the four attempts: inserted script, onerror handler, foreign
    // image, fetch. The browser sends violation events later, so their arrival is awaited; the
    // checks after this rely on the attempts having been judged.
    QTRY_VERIFY(Eval(QStringLiteral("['script-src-elem', 'script-src-attr', 'img-src', 'connect-src'].every("
                                    "function (d) { return window.__violations.indexOf(d) >= 0; })"))
                    .toBool());
    QCOMPARE(Eval(QStringLiteral("typeof window.__injected + typeof window.__handler")).toString(),
             QStringLiteral("undefinedundefined"));
    // The page's own script runs on: a click still reports.
    exec(FDriver.Click(36.5, 138.25));
    QCOMPARE(ReportLog().Captions.last(), QStringLiteral("p:138.25,36.5"));
}

void TestMapPages::gsi_realMouse_clickAndMarkerDrag()
{
    startPage(TMapPageKind::mpGsi);
    // Qt WebEngine takes mouse input in a child widget, not in the view itself; the focus proxy is
    // that widget.
    QWidget* input = FBrowser->focusProxy();
    QVERIFY(input != nullptr);
    // Builds in script the same text a report has, so both sides format the numbers alike.
    const QString markerReport = QStringLiteral("'p:' + MyMarker.getLatLng().lng + ',' + MyMarker.getLatLng().lat");

    // A click above and left of the marker: one report, north-west of the start, where the marker now is.
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_COMPARE(ReportLog().Captions.size(), 2);
    const QString clicked = ReportLog().Captions.at(1);
    QCOMPARE(clicked, Eval(markerReport).toString());
    const QStringList lngLat = clicked.mid(2).split(u',');
    QVERIFY(lngLat[0].toDouble() < 139.6917);
    QVERIFY(lngLat[1].toDouble() > 35.6894);

    // Dragging the marker's pin: reports while it moves, the last at the marker's final point.
    const QVariantList xy =
        Eval(QStringLiteral(
                 "(function(){var p = map.latLngToContainerPoint(MyMarker.getLatLng()); return [p.x, p.y];})()"))
            .toList();
    // The marker's point is taken as the foot of the pin; 16 pixels higher the press lands on the
    // picture itself.
    const QPoint pin(xy.value(0).toInt(), xy.value(1).toInt() - 16);
    QTest::mousePress(input, Qt::LeftButton, {}, pin);
    // Five small moves of (10, 5) pixels reach (50, 25): Leaflet starts a drag after a few pixels
    // of movement and needs moves in between to report.
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = pin + QPoint(10 * step, 5 * step);
        // A move has no button of its own; the held left button is given in the buttons argument,
        // without which the browser would see no drag.
        QMouseEvent move(QEvent::MouseMove, at, input->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input, &move);
        // Gives the browser's own process time to handle the move before the next.
        QTest::qWait(40);
    }
    QTest::mouseRelease(input, Qt::LeftButton, {}, pin + QPoint(50, 25));
    // First report, click and at least two from the drag. The exact number is left open, since
    // moves may be merged on the way.
    QTRY_VERIFY(ReportLog().Captions.size() >= 4);
    QTRY_COMPARE(ReportLog().Captions.last(), Eval(markerReport).toString());
    QVERIFY(ReportLog().Captions.last() != clicked);
    QCOMPARE(FPage->Alerts, QStringList());
}

void TestMapPages::gsi_oneAddressRequestAtATime_laterCallsWait()
{
    startPage(TMapPageKind::mpGsi);
    // Hold keeps the answer back until ReleaseHeld, so the test decides how long a request stays
    // open.
    FGsi->SetSearchAnswer(
        TGsiServer::Hold(R"([{"geometry":{"coordinates":[136.9658,35.0094]},"properties":{"title":"x"}}])"));
    FGsi->SetReverseAnswer(TGsiServer::Hold(R"({"results":{"muniCd":"23442","lv01Nm":"緒川"}})"));
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"一\")"));
    QTRY_COMPARE(FGsi->SearchQueries().size(), 1);
    // While the first search runs: a second search, a reverse request, then a third search that
    // replaces the waiting second.
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"二\")"));
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"三\")"));
    // Time for a wrongly sent request to reach the server; without it the checks below could pass
    // too early.
    QTest::qWait(200);
    QCOMPARE(FGsi->OpenAddressRequests(), 1);
    QCOMPARE(FGsi->ReverseQueries().size(), 0);
    for (int answered = 0; answered < 3; ++answered) {
        QTRY_COMPARE(FGsi->OpenAddressRequests(), 1);
        FGsi->ReleaseHeld();
        // After the first release the total grows from 1 to 2, after the second to 3; the third
        // release answers the last request, so the total stays 3.
        QTRY_COMPARE(FGsi->SearchQueries().size() + FGsi->ReverseQueries().size(), answered == 2 ? 3 : answered + 2);
    }
    QTRY_COMPARE(ReportLog().Captions.size(), 4);
    QCOMPARE(FGsi->MostOpenAddressRequests(), 1);
    // One place waits for a search, so 二 was overwritten by 三 and never sent.
    QCOMPARE(FGsi->SearchQueries(), (QStringList{QStringLiteral("一"), QStringLiteral("三")}));
    // The reverse request ran after the first search, before the third, and asked about the point
    // the marker stood on when it was asked for (the first search moved it meanwhile); its answer
    // names that point.
    QCOMPARE(FGsi->ReverseQueries(), QStringList{QStringLiteral("lat=35.6894&lon=139.6917")});
    QCOMPARE(ReportLog().Captions,
             (QStringList{firstReport,
                          QStringLiteral("p:136.9658,35.0094"),
                          QStringLiteral("a:139.6917,35.6894 愛知県知多郡東浦町緒川"),
                          QStringLiteral("p:136.9658,35.0094")}));
}

void TestMapPages::gsi_unansweredRequest_endsAfterTheTimeOut()
{
    // Has to be set before startPage, because pageText writes it into the page.
    FServiceTimeOut = std::chrono::milliseconds(300);
    startPage(TMapPageKind::mpGsi);
    // Never released, so the time-out alone can end this request.
    FGsi->SetReverseAnswer(TGsiServer::Hold("{}"));
    FGsi->SetSearchAnswer(TGsiServer::Reply("[]"));
    EXEC_JS(FBrowser, QStringLiteral("codeLatLng()"));
    EXEC_JS(FBrowser, QStringLiteral("codeAddress(\"x\")"));
    // The search waits for the reverse request, which is given up; then the search runs.
    QTRY_COMPARE(FPage->Alerts,
                 (QStringList{addressNetworkFailure, QStringLiteral("検索できませんでした。理由: 住所なし")}));
}

void TestMapPages::gsi_loadsOnlyTilesFromTheNetwork_withGsiAttribution()
{
    startPage(TMapPageKind::mpGsi);
    // The view is 352 by 436 pixels and a tile 256 by 256, so at least two columns and two rows
    // are needed.
    QTRY_VERIFY(FGsi->TileRequests() >= 4);
    // every is true for an empty list, hence the wait for tile requests comes first. naturalWidth
    // is 0 for a picture that failed to load, even though complete is true.
    QTRY_VERIFY(Eval(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.leaflet-tile'),"
                                    "function(t){return t.complete && t.naturalWidth == 256;})"))
                    .toBool());
    QCOMPARE(FGsi->OtherRequests(), QStringList());
    for (const QUrl& url : std::as_const(FRequests->Urls)) {
        if (url.scheme() == QLatin1String("about")) {
            continue;
        }
        // 7 is the starting zoom; a tile of another level would mean the map had zoomed in or out
        // by itself.
        QVERIFY2(url.host() == QLatin1String("localhost") && url.path().startsWith(QLatin1String("/xyz/std/7/")),
                 qPrintable(url.toString()));
    }
    QCOMPARE(Eval(QStringLiteral("typeof L.map")).toString(), QStringLiteral("function"));
    const QString link =
        QStringLiteral("(function(){var a = Array.prototype.filter.call("
                       "document.querySelectorAll('.leaflet-control-attribution a'),"
                       "function(a){return a.textContent == '地理院タイル';})[0]; return a ? a.href : '';})()");
    QCOMPARE(Eval(link).toString(), QStringLiteral("https://maps.gsi.go.jp/development/ichiran.html"));
}

void TestMapPages::gsi_zoomButtonsAndMarkerNamedInJapanese_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role");
    QTest::newRow("zoom in") << QStringLiteral(".leaflet-control-zoom-in") << QStringLiteral("拡大")
                             << QStringLiteral("button");
    QTest::newRow("zoom out") << QStringLiteral(".leaflet-control-zoom-out") << QStringLiteral("縮小")
                              << QStringLiteral("button");
    QTest::newRow("the marker being picked")
        << QStringLiteral(".pelmor-marker") << QStringLiteral("選んだ地点") << QStringLiteral("button");
}

void TestMapPages::gsi_zoomButtonsAndMarkerNamedInJapanese()
{
    QFETCH(QString, selector);
    QFETCH(QString, name);
    QFETCH(QString, role);
    startPage(TMapPageKind::mpGsi);
    // Exactly one such element: the client's markers are not the one being picked.
    const QString element = QStringLiteral("document.querySelectorAll('%1')").arg(selector);
    QCOMPARE(Eval(element + QStringLiteral(".length")).toInt(), 1);
    // The name is checked twice, for screen readers in aria-label and for the tooltip in title.
    QCOMPARE(Eval(element + QStringLiteral("[0].getAttribute('aria-label')")).toString(), name);
    QCOMPARE(Eval(element + QStringLiteral("[0].title")).toString(), name);
    QCOMPARE(Eval(element + QStringLiteral("[0].getAttribute('role')")).toString(), role);
}

void TestMapPages::google_markerNamedInJapanese()
{
    // The service's own controls follow the loader's language (ja); the marker is the page's.
    startPage(TMapPageKind::mpGoogle);
    QCOMPARE(Eval(QStringLiteral("__fake.marker.title")).toString(), QStringLiteral("選んだ地点"));
}

PELMOR_MAP_TEST_MAIN(TestMapPages)
#include "TestMapPages.moc"
