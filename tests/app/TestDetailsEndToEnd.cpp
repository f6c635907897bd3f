// The location details workflow end to end: the real form, the real map page in the real browser
// host and bridge, the map service's stand-in API, and a local server answering as J-SHIS does.

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/Messages.h"
#include "common/NumberFormat.h"
#include "common/TextRules.h"
#include "location/AmplificationQuery.h"
#include "location/Place.h"
#include "map/MapPage.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>

#include "tests/TestSupport.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestFiles.h"

namespace {
// The reply init() serves with status 200. Its factor, 1.23, is the text the tests expect in
// AmplificationBox after a successful "詳細取得"; a test that needs another reply replaces it.
const QByteArray arvAnswer("<?xml version=\"1.0\"?>\n<jshis:ARV>1.23</jshis:ARV>\n");

// The fake geocoder's next answer: a reverse-geocoding result after a delay.
QString addressAnswer(const QString& formattedAddress, int delayMs)
{
    // The address passes through ToScriptStringLiteral because it is pasted into script source: an
    // address such as <a href="..."> followed by a line break would otherwise end the string
    // literal early and the page would get no answer at all.
    return QStringLiteral("__fake.nextGeocode = {status: 'OK', results: [{formatted_address: %1}], delay: %2};")
        .arg(ToScriptStringLiteral(formattedAddress))
        .arg(delayMs);
}

#ifndef PELMOR_COMMA_LOCALE
// Nothing else was on its way: a message sent now is the next one the boxes show.
bool sentinelIsNext(const TBoxCloser& boxes)
{
    // The count before the sentinel is sent splits the boxes the test has already checked from the
    // ones still to come.
    const qsizetype before = boxes.Texts().size();
    // Queued, so the message is shown from the event loop that qWaitFor runs below, after the
    // calls already queued to qApp. A late box that was on its way therefore turns up ahead of the
    // sentinel instead of behind it.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            ShowMessage(QStringLiteral("sentinel"));
        },
        Qt::QueuedConnection);
    // Only the texts after the first "before" ones are compared, and they must be exactly the
    // sentinel. With one box already seen, a stray second one gives {stray} or {stray, sentinel},
    // and both make the result false. It is also false when no new box comes within the wait.
    return QTest::qWaitFor([&boxes, before] {
               return boxes.Texts().size() > before;
           })
           && boxes.Texts().mid(before) == QStringList{QStringLiteral("sentinel")};
}
#endif
} // namespace

// Plays the user against the whole form and checks the fields, message boxes, setting files and
// requests that result. For each data row init() makes a fixture and a local server, the test sets
// what it needs, makeForm() builds and shows the form, and scripts run in the page steer the fake
// map. The J-SHIS address, the map wait and any presets must be set before makeForm(), because the
// form gets them when it is made. The build with PELMOR_COMMA_LOCALE has only the comma test; the
// other build has all the rest.
class TestDetailsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each of its data rows, so no
    // row sees the form or server of another.
    void init();
    void cleanup();
#ifdef PELMOR_COMMA_LOCALE
    void commaLocale_dotsReadAndWritten();
#else
    void mapClick_fillsCoordinatesAndEmptiesAddress();
    void details_fillsAllEightFields();
    void details_pageNeverAnswers_noAreaOfThePreviousPlace();
    void mapClick_afterDetails_leavesNoDetailOfThePreviousPlace();
    void search_sendsTheExactText_thenTheReportFillsCoordinates();
    void presetShown_movesTheMarker();
    void details_amplificationNotANumber_shownOnceFieldEmpty();
    void details_failure_oneBoxJapaneseReason_amplificationTypable_data();
    void details_failure_oneBoxJapaneseReason_amplificationTypable();
    void details_amplificationTypedAfterJShisFailed_written_readOnlyAgainAfterSuccess();
    void outsideMarkup_shownAsTextInASaneBox_data();
    void outsideMarkup_shownAsTextInASaneBox();
    // Last: a form made after a renderer was killed in this process sometimes gets no renderer
    // of its own in time (the program has one form; only a test makes another).
    void pageWrittenAgain_fieldsStay_markerAtTheFormsPlace_data();
    void pageWrittenAgain_fieldsStay_markerAtTheFormsPlace();
#endif

private:
    // The form on the online map service's page (its stand-in), after the page's first report;
    // null when that did not come.
    TPelmorForm* makeForm();
    void clickDetails();
    // The form started, the map clicked at Tokyo Station and "詳細取得" answered at once.
    void startWithDetailsOfTokyo();

    // Makes the form and holds its program folder, presets and client files; replaced for each
    // row.
    std::unique_ptr<TFormFixture> FFixture;
    // Stands in for J-SHIS. Its answer may be changed while the form is running, which is how one
    // test goes from a 503 to a success.
    std::unique_ptr<TLocalHttpServer> FJShis;
    // The form the fixture made, not owned here. Null until makeForm() succeeds, and again after
    // cleanup().
    TPelmorForm* FForm = nullptr;
    // How long the next form waits for the map's address.
    std::chrono::milliseconds FMapWait = TFormSettings().MapWait;
    // Where the next form asks J-SHIS, when not FJShis.
    QString FJShisBase;
};

void TestDetailsEndToEnd::init()
{
    // One test object runs all the rows, so a value set by an earlier test would stay. The two
    // seconds that details_pageNeverAnswers sets, for one, would otherwise cut the wait of each
    // test after it.
    FMapWait = TFormSettings().MapWait;
    FJShisBase.clear();
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
    FJShis = std::make_unique<TLocalHttpServer>();
    FJShis->Answer(200, arvAnswer);
}

// Runs after failed rows too, so it has to cope with a test that returned before it had a form.
void TestDetailsEndToEnd::cleanup()
{
    // Cleared first, so that the pointer never refers to a form the fixture has already let go.
    // The server goes last and can still take a request while the fixture is being torn down.
    FForm = nullptr;
    FFixture.reset();
    FJShis.reset();
}

TPelmorForm* TestDetailsEndToEnd::makeForm()
{
    // A base set by the test takes precedence over the running server; the test of a refused
    // connection uses this to send the form to a closed port.
    TFormSettings settings =
        FFixture->Settings(TMapPageKind::mpGoogle, FJShisBase.isEmpty() ? FJShis->Base() : FJShisBase);
    settings.MapWait = FMapWait;
    TPelmorForm* form = &FFixture->Make(settings);
    form->show();
    // Returning null instead of using QVERIFY here: the Qt Test macros return without a value,
    // which a function returning a pointer cannot do. The callers verify the result.
    if (!QTest::qWaitForWindowExposed(form)) {
        return nullptr;
    }
    // The page's first report.
    if (!QTest::qWaitFor(
            [form] {
                // An empty longitude marks a page that has not reported yet. This holds only while
                // nothing else fills the box: with a client's setting file in place at start-up it
                // is true at once, so a test that puts one there also waits for IsMapUp().
                return !form->ui()->LongitudeBox->text().isEmpty();
            },
            30000)) {
        // The form's own error log is the best hint at why a page did not start, and the program
        // folder goes away with the fixture, so it is printed now.
        QFile log(FFixture->ProgramFolder() + QStringLiteral("/Error.log"));
        qWarning() << "no first report; error log:" << (log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray());
        return nullptr;
    }
    return form;
}

// mouseClick returns when the button's handler has ended, and the handler waits for the map's
// address itself. Callers can therefore compare the fields straight after this call, without a
// QTRY.
void TestDetailsEndToEnd::clickDetails()
{
    QTest::mouseClick(FForm->ui()->BtnSNGetDetails, Qt::LeftButton);
}

// A failed QVERIFY leaves only this function, not the test that called it, so each caller verifies
// FForm again before using it. The address is set after the map click and before the button,
// because the button's request is the one it has to answer.
void TestDetailsEndToEnd::startWithDetailsOfTokyo()
{
    FForm = makeForm();
    QVERIFY(FForm);
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 0));
    clickDetails();
}

#ifndef PELMOR_COMMA_LOCALE
void TestDetailsEndToEnd::mapClick_fillsCoordinatesAndEmptiesAddress()
{
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    // An old address is put in so that the check for an empty box below can fail; in a new form
    // the box might be empty anyway.
    ui->AddressBox->setText(QStringLiteral("前の住所"));
    // A real mouse click on the map: the page reports the clicked point.
    QWidget* surface = FForm->WebBrowser1()->focusProxy();
    // Qt WebEngine takes mouse input in the child widget that is the view's focus proxy. A click
    // sent to the view itself would not reach the page.
    QVERIFY(surface != nullptr);
    // 40 pixels right of the centre and 20 above it. The map starts at 139.6917, 35.6894 and
    // widget y grows downwards, so the clicked point must have both a greater longitude and a
    // greater latitude.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() / 2 + 40, surface->height() / 2 - 20));
    // A real click travels through the browser's own process and comes back as a report, so the
    // change has to be waited for.
    QTRY_VERIFY(ui->LongitudeBox->text() != QStringLiteral("139.6917"));
    const double longitude = ui->LongitudeBox->text().toDouble();
    const double latitude = ui->LatitudeBox->text().toDouble();
    QVERIFY2(longitude > 139.6917 && latitude > 35.6894, qPrintable(ui->LongitudeBox->text()));
    QCOMPARE(ui->AddressBox->text(), QString());
    const QVariantList marker =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.markerPosition()")).toList();
    // The fake gives the marker as latitude, longitude, so index 1 is the longitude. Comparing
    // texts checks that the box shows the page's number with the same digits.
    QCOMPARE(marker.value(1).toString(), ui->LongitudeBox->text());
}

// Follows one successful "詳細取得" from the click to the last field: what is filled, in which order,
// what the map page and J-SHIS are asked, and that no message box appears.
void TestDetailsEndToEnd::details_fillsAllEightFields()
{
    const TBoxCloser boxes;
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7671"));

    // The answer takes a second, so the fields can only be right if the handler really waits for
    // it; an answer without delay would not show that.
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 1000));
    // The amplification is asked for last: when J-SHIS is asked, the area fields are filled.
    QStringList filledWhenAsked;
    // Takes a snapshot of the fields at the moment the request arrives. The list expected below
    // has five filled texts and an empty amplification, so asking J-SHIS before the area lookup
    // would fail the comparison.
    FJShis->SetOnRequest([&] {
        filledWhenAsked = {ui->AddressBox->text(),
                           ui->PrefBox->text(),
                           ui->CityBox->text(),
                           ui->AreaNameBox->text(),
                           ui->AreaCodeBox->text(),
                           ui->AmplificationBox->text()};
    });
    QElapsedTimer clock;
    // -1 stands for "no address yet". Only the first non-empty text sets it, so emptying the box
    // at the start of the handler does not count as an arrival.
    qint64 addressAt = -1;
    const auto watch = connect(ui->AddressBox, &QLineEdit::textChanged, this, [&](const QString& text) {
        if (!text.isEmpty() && addressAt < 0) {
            addressAt = clock.elapsed();
        }
    });
    clock.start();
    clickDetails();
    const qint64 endedAt = clock.elapsed();
    // The lambda refers to locals of this function while the box lives on until cleanup(), so the
    // connection must not outlast the measurement.
    disconnect(watch);

    // The boxes keep the short texts the page reported. The request checked further down spells
    // the same point as 139.767105102539 and 35.6811981201172, which are these numbers rounded to
    // single precision.
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7671"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6812"));
    // The page sent "日本、〒100-0001 東京都千代田区千代田１−１". The country and the postal code are gone, and
    // the mark between the two digits is now a different character from the one sent.
    QCOMPARE(ui->AddressBox->text(), QStringLiteral("東京都千代田区千代田１－１"));
    QCOMPARE(ui->PrefBox->text(), QStringLiteral("東京都"));
    QCOMPARE(ui->CityBox->text(), QStringLiteral("千代田区"));
    // The forecast area is wider than the city: 千代田区 belongs to 東京都２３区, whose code is 350.
    QCOMPARE(ui->AreaNameBox->text(), QStringLiteral("東京都２３区"));
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.23"));
    QCOMPARE(filledWhenAsked,
             (QStringList{QStringLiteral("東京都千代田区千代田１－１"),
                          QStringLiteral("東京都"),
                          QStringLiteral("千代田区"),
                          QStringLiteral("東京都２３区"),
                          QStringLiteral("350"),
                          QString()}));
    // J-SHIS is asked for the model the build names (the current one, 4, by default).
    QCOMPARE(FJShis->RequestLines(),
             QStringList{QStringLiteral("GET /map/api/sstrct/V%1/meshinfo.gml?position=139.767105102539,"
                                        "35.6811981201172&epsg=4326 HTTP/1.1")
                             .arg(JShisModelVersion())});
    // The page was asked for the marker's address.
    const QVariantList requests =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.geocodeRequests.map(r => r.keys.join())")).toList();
    // The names of the last request's keys are joined, so "latLng" alone means that the page asked
    // by position and sent no address text along with it.
    QCOMPARE(requests.last().toString(), QStringLiteral("latLng"));
    QVERIFY(boxes.Texts().isEmpty());
    // The wait ended on the address, not on the time-out; the figure is for the reader.
    QVERIFY(addressAt >= 0 && endedAt < 9000);
    qInfo("address arrived after %lld ms; the handler ended %lld ms later", addressAt, endedAt - addressAt);
}

void TestDetailsEndToEnd::details_pageNeverAnswers_noAreaOfThePreviousPlace()
{
    TBoxCloser boxes;
    // Set before the form is made, since makeForm() copies it into the settings. The first round
    // is not affected, because its address comes without delay.
    FMapWait = std::chrono::seconds(2);
    startWithDetailsOfTokyo();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    // Makes sure there is an old area code to be left behind; without it the checks for empty
    // boxes below would prove nothing.
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));

    // Now the map service never answers.
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(34.6937, 135.5023)"));
    // 600000 ms is ten minutes, far beyond the two seconds the form waits, so for this test the
    // answer never comes.
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、大阪府大阪市北区"), 600000));
    QElapsedTimer clock;
    clock.start();
    clickDetails();
    // A timer may end up to a twentieth early.
    QVERIFY2(clock.elapsed() >= 1900, "the wait runs its full period");
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5023"));
    for (const QLineEdit* box : {ui->AddressBox, ui->AreaNameBox, ui->AreaCodeBox, ui->PrefBox, ui->CityBox}) {
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName() + QStringLiteral(": ") + box->text()));
    }
    // The request to J-SHIS carries only the position, so the factor can be had without an
    // address.
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.23")); // the new point's own

    // "設定更新" asks about the missing area code; the default answer writes nothing, so the
    // Tokyo area code never reaches the client with Osaka's coordinates.
    const QByteArray setting("<setting>\r\n  <lon>1</lon>\r\n  <lat>2</lat>\r\n  <areaCode>100</areaCode>\r\n"
                             "  <amp>1</amp>\r\n</setting>\r\n");
    // Put in place only now, because a client's file that exists at start-up fills the form's
    // fields. The area code 100 differs from 350, so a wrong write would show.
    FFixture->PutSetting(apExpress, setting);
    ui->ExpressCheckBox->setChecked(true);
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().at(0).contains(QStringLiteral("・エリアコードが空です。")), qPrintable(boxes.Texts().at(0)));
    QFile written(GetSettingFilePath(apExpress));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite with the same values but other spacing or line
    // ends would fail.
    QCOMPARE(written.readAll(), setting);
}

void TestDetailsEndToEnd::mapClick_afterDetails_leavesNoDetailOfThePreviousPlace()
{
    startWithDetailsOfTokyo();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.23"));

    // The marker can be moved by a click or by dragging, and each has to empty the details on its
    // own.
    for (const QString& move :
         {QStringLiteral("__fake.click(34.6937, 135.5023)"), QStringLiteral("__fake.drag([[34.7, 135.6]])")}) {
        // After the click every detail is empty, so without new texts here the drag would pass
        // without having emptied anything. These two are the values that would do harm in a
        // client's file if they belonged to another place.
        ui->AreaCodeBox->setText(QStringLiteral("350"));
        ui->AmplificationBox->setText(QStringLiteral("1.23"));
        EXEC_JS(FForm->WebBrowser1(), move);
        for (const QLineEdit* box :
             {ui->AddressBox, ui->AreaNameBox, ui->AreaCodeBox, ui->PrefBox, ui->CityBox, ui->AmplificationBox}) {
            QVERIFY2(box->text().isEmpty(), qPrintable(move + QStringLiteral(" left ") + box->objectName()));
        }
    }
    // The drag ends at 34.7, 135.6, which shows that the last step was reported and not ignored.
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.6"));
}

void TestDetailsEndToEnd::pageWrittenAgain_fieldsStay_markerAtTheFormsPlace_data()
{
    QTest::addColumn<bool>("killRenderer");
    QTest::newRow("a reload from the browser's menu") << false;
    // Here the page's process is gone, and the browser host has to bring the page back by itself.
    QTest::newRow("the renderer was lost") << true;
}

void TestDetailsEndToEnd::pageWrittenAgain_fieldsStay_markerAtTheFormsPlace()
{
    QFETCH(bool, killRenderer);
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(34.6937, 135.5023)"));
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、大阪府大阪市北区梅田"), 0));
    clickDetails();
    // Reads the boxes in a fixed order; the area code is at index 6, which the check below relies
    // on.
    const auto fields = [ui] {
        QStringList texts;
        for (const QLineEdit* box : {ui->LongitudeBox,
                                     ui->LatitudeBox,
                                     ui->AddressBox,
                                     ui->PrefBox,
                                     ui->CityBox,
                                     ui->AreaNameBox,
                                     ui->AreaCodeBox,
                                     ui->AmplificationBox}) {
            texts.append(box->text());
        }
        return texts;
    };
    const QStringList before = fields();
    QCOMPARE(before.at(6), QStringLiteral("520"));          // 大阪府北部: a whole place
    // Were the new page's report written into the box, the text would turn back into "135.5023".
    // The extra zero thus reveals a write that leaves the number itself unchanged.
    ui->LongitudeBox->setText(QStringLiteral("135.50230")); // the same number, another text
    const QStringList shown = fields();

    // Made before the page is disturbed, so the signal cannot be missed however soon it comes.
    QSignalSpy recovered(FForm->WebBrowser1(), &TWebBrowser::PageRecovered);
    if (killRenderer) {
        // SIGKILL cannot be caught, so the renderer has no chance to end in an orderly way. A
        // result of 0 means that the signal was sent.
        QVERIFY(::kill(pid_t(FForm->WebBrowser1()->page()->renderProcessPid()), SIGKILL) == 0);
    } else {
        FForm->WebBrowser1()->page()->triggerAction(QWebEnginePage::Reload);
    }
    QVERIFY(recovered.wait(20000));
    // The new page has started (its start-up report is sent in the same task that makes the
    // marker) and changed nothing.
    QTRY_VERIFY(EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("!!(window.__fake && __fake.marker)")).toBool());
    // Includes the longitude as "135.50230", so equal lists mean that no box was written again.
    QCOMPARE(fields(), shown);
    const QVariantList marker =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.markerPosition()")).toList();
    // Latitude first. A page that kept its own starting point would give 35.6894, 139.6917 here.
    QCOMPARE(marker, (QVariantList{34.6937, 135.5023}));
    const QVariantList centre = EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.center()")).toList();
    QCOMPARE(centre, (QVariantList{34.6937, 135.5023}));
}

void TestDetailsEndToEnd::search_sendsTheExactText_thenTheReportFillsCoordinates()
{
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    // The quotes and the backslash have a meaning in script source; they reach the geocoder
    // unchanged only if the form escapes the text on its way to the page.
    const QString address = QStringLiteral("東京都\"千代田\"区\\丸の内");
    ui->AddressBox->setText(address);
    EXEC_JS(FForm->WebBrowser1(),
            QStringLiteral("__fake.nextGeocode = {status: 'OK', results: [{formatted_address: "
                           "'x', lat: 35.6812, lng: 139.7671}], delay: 50};"));
    QTest::mouseClick(ui->BtnPosFromAddress, Qt::LeftButton);
    // The answer is delayed by 50 ms, so this is still the user's text: pressing the button does
    // not alter it. It is emptied only by the report, as the last line checks.
    QCOMPARE(ui->AddressBox->text(), address);
    const QVariantList sent =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.geocodeRequests.map(r => r.address)")).toList();
    QCOMPARE(sent.last().toString(), address);
    QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7671"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6812"));
    QCOMPARE(ui->AddressBox->text(), QString());
}

void TestDetailsEndToEnd::presetShown_movesTheMarker()
{
    QByteArray ini("[CP0]\r\nName=home\r\nLongitude=139.7\r\nLatitude=35.7\r\nAddress=a\r\nPrefName=p\r\n"
                   "CityName=c\r\nAreaName=n\r\nAreaCode=350\r\nAmplification=1.5\r\n\r\n");
    // Written before the form is made, so that the list holds the preset when the form comes up.
    FFixture->PutPresets(ini);
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    QCOMPARE(ui->ListView1->topLevelItemCount(), 1);
    ui->ListView1->setCurrentItem(ui->ListView1->topLevelItem(0));
    ui->MenuDetails->trigger();
    const QVariantList marker =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.markerPosition()")).toList();
    // The page gives latitude before longitude, the reverse of the order in the preset, so swapped
    // coordinates would fail here.
    QCOMPARE(marker, (QVariantList{35.7, 139.7}));
    const QVariantList centre = EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.center()")).toList();
    QCOMPARE(centre, (QVariantList{35.7, 139.7}));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7"));
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.5"));
}
// Checks an answer that arrives with status 200 but holds no factor. The NUL byte is appended
// separately, as it would end a plain string literal, and it must appear in the box as the visible
// text <U+0000>.
void TestDetailsEndToEnd::details_amplificationNotANumber_shownOnceFieldEmpty()
{
    // J-SHIS answers with its own word instead of a factor: it is shown once, and nothing that
    // is not a number reaches the field (and from there a preset or the client's file).
    FJShis->Answer(200,
                   QByteArray("<?xml version=\"1.0\"?>\n<jshis:ARV>") + QStringLiteral("データなし").toUtf8()
                       + QByteArray(1, '\0') + QByteArray("</jshis:ARV>\n"));
    const TBoxCloser boxes;
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    // A factor is already there, so the check for an empty field shows that the old one was
    // removed and not merely that nothing new was written.
    ui->AmplificationBox->setText(QStringLiteral("9.99"));
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 0));
    clickDetails();
    // The area fields come from the map's address and stay filled although the amplification could
    // not be used.
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QString());
    QTRY_COMPARE(boxes.Texts().size(), 1);
    QCOMPARE(boxes.Texts().at(0),
             QStringLiteral(
                 "J-SHIS の地盤増幅率が数値ではありませんでした: 「データなし<U+0000>」\n"
                 "J-SHIS のサービスに問題があるようです。しばらく待ってから、もう一度「詳細取得」を押してください。\n"
                 "地盤増幅率は、J-SHIS のサイト（「j-SHIS版」のリンク）で調べた値を入力することもできます。"));
    QVERIFY2(sentinelIsNext(boxes), qPrintable(boxes.Texts().join(u'\n')));
}

// Each row names who fails and what the single box must say: "begins" is compared with its start,
// "says" with parts anywhere in it. A failure of J-SHIS alone must also tell the user that the
// factor can be typed in.
void TestDetailsEndToEnd::details_failure_oneBoxJapaneseReason_amplificationTypable_data()
{
    QTest::addColumn<QString>("geocoder"); // the map service's answer; empty: Tokyo Station's address
    QTest::addColumn<QString>("jshis");    // "refused" or an HTTP status
    QTest::addColumn<QString>("begins");   // the one box's text
    QTest::addColumn<QStringList>("says");
    const QString connection =
        QStringLiteral("インターネットへの接続を確かめて、もう一度「詳細取得」を押してください。");
    const QString typeIt =
        QStringLiteral("J-SHIS のサイト（「j-SHIS版」のリンク）で調べた値を入力することもできます。");
    QTest::newRow("J-SHIS refuses the connection")
        << QString() << QStringLiteral("refused")
        << QStringLiteral("J-SHIS のサーバー 127.0.0.1 に接続を拒否されました。") << QStringList{connection, typeIt};
    QTest::newRow("J-SHIS answers a server error")
        << QString() << QStringLiteral("503") << QStringLiteral("J-SHIS が値を返さず、エラー (HTTP 状態 503")
        << QStringList{QStringLiteral("しばらく待ってから、もう一度「詳細取得」を押してください。"), typeIt};
    // Offline: the page says it once for both, in Japanese beside the service's status.
    QTest::newRow("offline: neither the map service nor J-SHIS answers")
        << QStringLiteral("__fake.nextGeocode = {status: 'ERROR', results: [], delay: 0};") << QStringLiteral("refused")
        << QStringLiteral("住所取得の失敗  理由: ERROR\n（通信エラー）地図のサービスに接続できません。")
        << QStringList{connection};
}

void TestDetailsEndToEnd::details_failure_oneBoxJapaneseReason_amplificationTypable()
{
    QFETCH(QString, geocoder);
    QFETCH(QString, jshis);
    QFETCH(QString, begins);
    QFETCH(QStringList, says);
    // Both branches come before makeForm(), which hands the server's base address to the form. In
    // the refused case the temporary server is gone at the end of its statement, and only its
    // address is kept.
    if (jshis == QLatin1String("refused")) {
        // A port nothing listens on any more.
        FJShisBase = TLocalHttpServer().Base();
    } else {
        FJShis->Answer(jshis.toInt(), QByteArray("<html>Service Unavailable</html>"));
    }
    const TBoxCloser boxes;
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
    // An empty "geocoder" means the map service works, so that J-SHIS is the only one to fail in
    // that row.
    EXEC_JS(FForm->WebBrowser1(),
            geocoder.isEmpty() ? addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 0)
                               : geocoder);
    clickDetails();
    QTRY_COMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().at(0).startsWith(begins), qPrintable(boxes.Texts().at(0)));
    for (const QString& part : says) {
        QVERIFY2(boxes.Texts().at(0).contains(part), qPrintable(boxes.Texts().at(0)));
    }
    // In the offline row two services fail; a second box about J-SHIS would come before the
    // sentinel and fail this.
    QVERIFY2(sentinelIsNext(boxes), qPrintable(boxes.Texts().join(u'\n')));
    // Still linked, the factor J-SHIS's site shows can be typed, and the place takes it.
    QVERIFY(ui->CheckBox1->isChecked());
    QVERIFY(!ui->AmplificationBox->isReadOnly());
    QVERIFY(ui->LongitudeBox->isReadOnly());
    ui->AmplificationBox->setFocus();
    // Typed key by key, because setText() would also fill a read-only box and so would not show
    // that the user can enter the value.
    QTest::keyClicks(ui->AmplificationBox, QStringLiteral("1.85"));
    QCOMPARE(FForm->Place().Text(TPlaceField::pfAmplification), QStringLiteral("1.85"));
}

// Carries a typed factor through to the client's file, then lets J-SHIS recover. One message box
// is expected for the whole course, the one about the 503.
void TestDetailsEndToEnd::details_amplificationTypedAfterJShisFailed_written_readOnlyAgainAfterSuccess()
{
    const QByteArray setting = ClientSettingBefore().Utf8();
    // Here the file is put in place before the form is made, so the form starts with the client's
    // place, unlike in the tests that write it later.
    FFixture->PutSetting(apExpress, setting);
    FJShis->Answer(503, QByteArray("<html>Service Unavailable</html>"));
    const TBoxCloser boxes;
    FForm = makeForm();
    QVERIFY(FForm);
    // The client's place fills the fields before the map's first report.
    QTRY_VERIFY_WITH_TIMEOUT(FForm->IsMapUp(), 30000);
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 0));
    clickDetails();
    Ui::PelmorForm* ui = FForm->ui();
    QTRY_COMPARE(boxes.Texts().size(), 1);
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QString());
    ui->AmplificationBox->setFocus();
    QTest::keyClicks(ui->AmplificationBox, QStringLiteral("1.85"));
    QVERIFY(ui->ExpressCheckBox->isChecked());
    // Leaves Express as the one client to be written.
    ui->ProfessionalCheckBox->setChecked(false);
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    // Still the box from the failure: the update itself has raised no question or error, so the
    // typed factor was accepted.
    QCOMPARE(boxes.Texts().size(), 1);
    const QByteArray written = ReadBytes(GetSettingFilePath(apExpress));
    QVERIFY2(written.contains("<amp>1.85</amp>") && written.contains("<areaCode>350</areaCode>"), written.constData());
    // J-SHIS answers again: the factor is its own, the box read-only as linked.
    FJShis->Answer(200, arvAnswer);
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 0));
    // The second success must replace the typed 1.85 by 1.23 and lock the box again.
    clickDetails();
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.23"));
    QVERIFY(ui->AmplificationBox->isReadOnly());
    QVERIFY2(boxes.Texts().size() == 1, qPrintable(boxes.Texts().join(u'\n')));
}

// "route" holds the way in and the text, split at the first colon. A line break in the text is
// expected in the box as a visible code: <U+000d><U+000a> from J-SHIS, <U+000a> from the map
// service.
void TestDetailsEndToEnd::outsideMarkup_shownAsTextInASaneBox_data()
{
    // Where a text from outside reaches a box: a J-SHIS answer (its lines read with CR LF), the
    // map service's address, a preset's address. Each carries links a rich-text box would draw and open, and the J-SHIS
    // answer hundreds of lines that would make the box taller than the screen.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("shown"); // the box's text begins so
    QString manyLines;
    for (int line = 0; line < 300; ++line) {
        manyLines += QStringLiteral("<p>行</p>\n");
    }
    QTest::newRow("J-SHIS answers with a link")
        << QStringLiteral("jshis:<b>太字</b><a href=\"file:///etc/passwd\">開く</a>\n<img src=x>")
        << QStringLiteral(
               "J-SHIS の地盤増幅率が数値ではありませんでした: 「<b>太字</b><a href=\"file:///etc/passwd\">開く</a>"
               "<U+000d><U+000a><img src=x>」");
    QTest::newRow("J-SHIS answers with hundreds of lines")
        << QStringLiteral("jshis:<a href=\"https://example.invalid/\">") + manyLines + QStringLiteral("</a>")
        << QStringLiteral("J-SHIS の地盤増幅率が数値ではありませんでした: 「<a "
                          "href=\"https://example.invalid/\"><p>行</p><U+000d><U+000a>");
    QTest::newRow("the map service's address holds a link")
        << QStringLiteral("geocoder:<a href=\"file:///etc/passwd\">ここ</a>\n<h1>大</h1>")
        << QStringLiteral(
               "住所「<a href=\"file:///etc/passwd\">ここ</a><U+000a><h1>大</h1>」から市区町村が分かりませんでした。");
    QTest::newRow("a preset's address holds a link")
        << QStringLiteral("preset:<a href=\"https://example.invalid/x\">ここ</a><b>太</b>")
        << QStringLiteral(
               "住所「<a href=\"https://example.invalid/x\">ここ</a><b>太</b>」から市区町村が分かりませんでした。");
}

void TestDetailsEndToEnd::outsideMarkup_shownAsTextInASaneBox()
{
    QFETCH(QString, route);
    QFETCH(QString, shown);
    const QString text = route.section(u':', 1);
    TUrlRecorder opened;
    for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("http")}) {
        // With these handlers a link that is opened ends up in the recorder instead of starting a
        // program on the machine that runs the test.
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
    }
    // The handlers are global to the process, and a failed QVERIFY leaves the function early, so a
    // guard removes them. It is declared after the recorder and thus destroyed before it, so no
    // handler refers to a recorder that is gone.
    const auto unhandle = qScopeGuard([] {
        for (const QString& scheme : {QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("http")}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    });
    if (route.startsWith(QLatin1String("jshis:"))) {
        FJShis->Answer(
            200, QByteArray("<?xml version=\"1.0\"?>\n<jshis:ARV>") + text.toUtf8() + QByteArray("</jshis:ARV>\n"));
    } else if (route.startsWith(QLatin1String("preset:"))) {
        // The names and the area code are left empty, so the place has to be looked up from the
        // address text.
        FFixture->PutPresets(
            (QStringLiteral("[CP0]\r\nName=home\r\nLongitude=139.7\r\nLatitude=35.7\r\nAddress=") + text
             + QStringLiteral("\r\nPrefName=\r\nCityName=\r\nAreaName=\r\nAreaCode=\r\nAmplification=1.5\r\n\r\n"))
                .toUtf8());
    }
    const TBoxCloser boxes;
    FForm = makeForm();
    QVERIFY(FForm);
    Ui::PelmorForm* ui = FForm->ui();
    if (route.startsWith(QLatin1String("preset:"))) {
        ui->ListView1->setCurrentItem(ui->ListView1->topLevelItem(0));
        ui->MenuDetails->trigger();
        QCOMPARE(ui->AddressBox->text(), text);
        // Without the map's linkage, "位置" looks the address up in the area tables.
        ui->CheckBox1->setChecked(false);
        QTest::mouseClick(ui->BtnPosFromAddress, Qt::LeftButton);
    } else {
        EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
        // For the J-SHIS route the address is a good one, and for the geocoder route J-SHIS gives
        // its usual 1.23, so the one box is about the text under test.
        const QString address = route.startsWith(QLatin1String("geocoder:"))
                                    ? text
                                    : QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１");
        EXEC_JS(FForm->WebBrowser1(), addressAnswer(address, 0));
        clickDetails();
    }
    QTRY_COMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().at(0).startsWith(shown), qPrintable(boxes.Texts().at(0)));
    // With plain text the box draws tags as characters and has no links to click.
    QCOMPARE(boxes.Formats().at(0), Qt::PlainText);
    const QRect screen = FForm->screen()->availableGeometry();
    // The 300 lines must not make the box higher than half of the usable screen, or its button
    // could end up out of reach.
    QVERIFY2(boxes.Sizes().at(0).width() <= screen.width() && boxes.Sizes().at(0).height() <= screen.height() / 2,
             qPrintable(QStringLiteral("%1×%2").arg(boxes.Sizes().at(0).width()).arg(boxes.Sizes().at(0).height())));
    QCOMPARE(opened.Urls, QList<QUrl>());
}

#endif

#ifdef PELMOR_COMMA_LOCALE
void TestDetailsEndToEnd::commaLocale_dotsReadAndWritten()
{
    // The page writes its numbers with a dot; the client's files take a dot: a desktop whose
    // decimal mark is a comma changes neither.
    QCOMPARE(UserDecimalSeparator(), QChar(u','));
    const TBoxCloser boxes;
    const QByteArray setting =
        ClientSettingBefore().AreaCode(QStringLiteral("520")).Indent(QStringLiteral("  ")).Utf8();
    // The form is made before the client files exist, so its fields are not filled from them and
    // the coordinates come from the map.
    FForm = makeForm();
    QVERIFY(FForm);
    for (const TAppType appType : {apExpress, apProfessional}) {
        FFixture->PutSetting(appType, setting);
    }
    Ui::PelmorForm* ui = FForm->ui();
    EXEC_JS(FForm->WebBrowser1(), QStringLiteral("__fake.click(35.6812, 139.7671)"));
    QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7671"));
    EXEC_JS(FForm->WebBrowser1(), addressAnswer(QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"), 200));
    clickDetails();
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.23"));
    // One request is enough: the first answer was read as a number even though the desktop's
    // decimal mark is a comma.
    QCOMPARE(FJShis->RequestLines().size(), 1);
    ui->ExpressCheckBox->setChecked(true);
    ui->ProfessionalCheckBox->setChecked(true);
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    // A factor or coordinate misread because of the locale would be likely to raise a question
    // here; none may appear.
    QCOMPARE(boxes.Texts(), QStringList());
    for (const TAppType appType : {apExpress, apProfessional}) {
        QFile written(GetSettingFilePath(appType));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // The file put in place holds no comma, so a single one found now would be a number
        // written in the desktop's way.
        QVERIFY2(!bytes.contains(',') && bytes.contains("<amp>1.23</amp>"), bytes.constData());
    }
    QFile express(GetSettingFilePath(apExpress));
    QVERIFY(express.open(QIODevice::ReadOnly));
    QVERIFY(express.readAll().contains("<lon>139.7671</lon>"));
}
#endif

// Registering is passed to the macro and not done in init(), since Qt WebEngine accepts custom URL
// schemes only before the application object is made.
PELMOR_FORM_TEST_MAIN(TestDetailsEndToEnd, RegisterFakeMapsScheme())

#include "TestDetailsEndToEnd.moc"
