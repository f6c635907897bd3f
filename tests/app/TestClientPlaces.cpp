// Where the client is set now, through the real form and both map pages: the editions' places
// read from their Setting.xml files, shown as markers of their own, the map opening there, and
// the markers following "設定更新".

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/NumberFormat.h"
#include "map/MapPage.h"
#include "settings/SignalNowSetting.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestFiles.h"

namespace {
struct TPlaceRec
{
    double Longitude;
    double Latitude;
};
constexpr TPlaceRec osaka{135.5023, 34.6937};
constexpr TPlaceRec sapporo{141.3507484, 43.0686069};

QByteArray settingFile(const QString& lon, const QString& lat, const QString& areaCode, const QString& amp)
{
    return TClientSettingFile().Lon(lon).Lat(lat).AreaCode(areaCode).Amp(amp).Utf8();
}

// A whole place in Tokyo, typed in to be written into both editions.
const TPlaceFieldsRec tokyo{.Name = QString(),
                            .Longitude = QStringLiteral("139.7671"),
                            .Latitude = QStringLiteral("35.6812"),
                            .Address = QString(),
                            .Pref = QStringLiteral("東京都"),
                            .City = QStringLiteral("千代田区"),
                            .AreaName = QStringLiteral("東京都２３区"),
                            .AreaCode = QStringLiteral("350"),
                            .Amplification = QStringLiteral("1.43")};

// The place as the update writes it into that edition's file (Tokyo datum for Professional).
QByteArray settingAt(TAppType appType, const TPlaceRec& place, const QString& areaCode, const QString& amp)
{
    if (appType == apExpress) {
        return settingFile(FloatToText(place.Longitude), FloatToText(place.Latitude), areaCode, amp);
    }
    const TLonLatRec tokyo = ConvertToTokyoDatum({place.Longitude, place.Latitude});
    return settingFile(FloatToText(tokyo.Longitude), FloatToText(tokyo.Latitude), areaCode, amp);
}
} // namespace

class TestClientPlaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void twoEditions_twoMarkers_mapOpensAtTheClientsPlace_data();
    void twoEditions_twoMarkers_mapOpensAtTheClientsPlace();
    void onePlaceInBoth_oneMarkerNamingBoth_data();
    void onePlaceInBoth_oneMarkerNamingBoth();
    void afterUpdate_theMarkersMove_data();
    void afterUpdate_theMarkersMove();
    void changedBackByTheClient_theMarkersFollowTheFile_data();
    void changedBackByTheClient_theMarkersFollowTheFile();
    void unreadableOrOddFiles_noMarker_noMessage_data();
    void unreadableOrOddFiles_noMarker_noMessage();
    void overlongValue_refusedNotCut_data();
    void overlongValue_refusedNotCut();

private:
    void put(TAppType appType, const QByteArray& bytes) const;
    // Starts the form on the page of the row; waits for the page's first report.
    void start();
    // The client markers on the page: [lat, lng, title] each.
    QVariantList clientMarkers() const;
    QVariantList draggableMarker() const;

    bool FGsi = false;
    std::unique_ptr<TFormFixture> FFixture;
    TPelmorForm* FForm = nullptr;
};

namespace {
void pageRows()
{
    QTest::addColumn<bool>("gsi");
    QTest::newRow("GSI page") << true;
    QTest::newRow("online map service's page") << false;
}
} // namespace

void TestClientPlaces::init()
{
    FFixture = std::make_unique<TFormFixture>();
}

void TestClientPlaces::cleanup()
{
    FForm = nullptr;
    FFixture.reset();
}

void TestClientPlaces::put(TAppType appType, const QByteArray& bytes) const
{
    FFixture->PutSetting(appType, bytes);
}

void TestClientPlaces::start()
{
    QFETCH(bool, gsi);
    FGsi = gsi;
    FForm = &FFixture->Open(gsi ? TMapPageKind::mpGsi : TMapPageKind::mpGoogle);
    QVERIFY(FFixture->WaitForMap(30000));
    QTRY_VERIFY(!FForm->ui()->LongitudeBox->text().isEmpty());
}

QVariantList TestClientPlaces::clientMarkers() const
{
    return EvalJs(FForm->WebBrowser1()->page(),
                  FGsi ? QStringLiteral("clientMarkers.map(function(m) { return [m.getLatLng().lat, m.getLatLng().lng,"
                                        " m.options.title, !!m.dragging && m.dragging.enabled()]; })")
                       : QStringLiteral("__fake.fixedMarkers()"))
        .toList();
}

QVariantList TestClientPlaces::draggableMarker() const
{
    return EvalJs(FForm->WebBrowser1()->page(),
                  FGsi ? QStringLiteral("[MyMarker.getLatLng().lat, MyMarker.getLatLng().lng]")
                       : QStringLiteral("__fake.markerPosition()"))
        .toList();
}

namespace {
bool near(const QVariant& value, double expected)
{
    return std::abs(value.toDouble() - expected) < 1e-9;
}
} // namespace

void TestClientPlaces::twoEditions_twoMarkers_mapOpensAtTheClientsPlace_data()
{
    pageRows();
}

void TestClientPlaces::twoEditions_twoMarkers_mapOpensAtTheClientsPlace()
{
    put(apExpress,
        QByteArray(settingAt(apExpress, osaka, "520", "1.5")).replace("<pref></pref>", "<pref>大阪府</pref>"));
    put(apProfessional, settingAt(apProfessional, sapporo, "100", "1.2"));
    start();
    Ui::PelmorForm* ui = FForm->ui();
    // Opened where the client is set (Express first): the fields hold its values, and the page's
    // first report, which carries the same place, changed none of them.
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5023"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("34.6937"));
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("520"));
    QCOMPARE(ui->AreaNameBox->text(), QStringLiteral("大阪府北部"));
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.5"));
    QCOMPARE(ui->PrefBox->text(), QStringLiteral("大阪府"));
    QCOMPARE(draggableMarker(), (QVariantList{osaka.Latitude, osaka.Longitude}));

    QTRY_COMPARE(clientMarkers().size(), 2);
    const QVariantList markers = clientMarkers();
    const QVariantList express = markers.at(0).toList();
    const QVariantList professional = markers.at(1).toList();
    QVERIFY(near(express.at(0), osaka.Latitude) && near(express.at(1), osaka.Longitude));
    // Sapporo came back from the Tokyo datum to within 1e-9 degrees.
    QVERIFY2(near(professional.at(0), sapporo.Latitude) && near(professional.at(1), sapporo.Longitude),
             qPrintable(professional.at(0).toString() + u',' + professional.at(1).toString()));
    QCOMPARE(express.at(2).toString(),
             QStringLiteral("SignalNowExpress の現在の設定\n大阪府北部（520）\n地盤増幅率: 1.5"));
    QCOMPARE(professional.at(2).toString(),
             QStringLiteral("SignalNowProfessional の現在の設定\n石狩地方北部（100）\n地盤増幅率: 1.2"));
    QCOMPARE(express.at(3).toString(), FGsi ? QStringLiteral("false") : QStringLiteral("#1e64c8"));
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestClientPlaces::onePlaceInBoth_oneMarkerNamingBoth_data()
{
    pageRows();
}

void TestClientPlaces::onePlaceInBoth_oneMarkerNamingBoth()
{
    put(apExpress, settingAt(apExpress, sapporo, "100", "1.2"));
    put(apProfessional, settingAt(apProfessional, sapporo, "100", "1.2"));
    start();
    QTRY_COMPARE(clientMarkers().size(), 1);
    const QVariantList marker = clientMarkers().at(0).toList();
    QVERIFY(near(marker.at(0), sapporo.Latitude) && near(marker.at(1), sapporo.Longitude));
    QVERIFY2(
        marker.at(2).toString().startsWith(QStringLiteral("SignalNowExpress・SignalNowProfessional の現在の設定\n")),
        qPrintable(marker.at(2).toString()));
    QCOMPARE(FForm->ui()->LongitudeBox->text(), QStringLiteral("141.3507484"));
    if (FGsi) {
        // The user picks another spot: the client's marker stays where the client is set
        // (docs/client-place.png is made here).
        QVERIFY(FFixture->ClickMap(43.45, 141.95));
        QCOMPARE(FForm->ui()->LongitudeBox->text(), QStringLiteral("141.95"));
        QCOMPARE(clientMarkers().size(), 1);
        QTRY_VERIFY(FFixture->Gsi().TileRequests() >= 4);
        SaveScreenshotIfAsked(*FForm);
    }
}

void TestClientPlaces::afterUpdate_theMarkersMove_data()
{
    pageRows();
}

void TestClientPlaces::afterUpdate_theMarkersMove()
{
    put(apExpress, settingAt(apExpress, osaka, "520", "1.5"));
    put(apProfessional, settingAt(apProfessional, sapporo, "100", "1.2"));
    start();
    QTRY_COMPARE(clientMarkers().size(), 2);
    Ui::PelmorForm* ui = FForm->ui();
    // A whole place in Tokyo, written into both editions.
    ui->CheckBox1->click(); // unlinked: typed details
    FFixture->FillFields(tokyo);
    QVERIFY(ui->ExpressCheckBox->isChecked() && ui->ProfessionalCheckBox->isChecked());
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    QTRY_COMPARE(clientMarkers().size(), 1);
    const QVariantList marker = clientMarkers().at(0).toList();
    QVERIFY(near(marker.at(0), 35.6812) && near(marker.at(1), 139.7671));
    QCOMPARE(marker.at(2).toString(),
             QStringLiteral("SignalNowExpress・SignalNowProfessional の現在の設定\n"
                            "東京都２３区（350）\n地盤増幅率: 1.43"));
}

void TestClientPlaces::changedBackByTheClient_theMarkersFollowTheFile_data()
{
    pageRows();
}

void TestClientPlaces::changedBackByTheClient_theMarkersFollowTheFile()
{
    const QByteArray expressAtOsaka = settingAt(apExpress, osaka, "520", "1.5");
    put(apExpress, expressAtOsaka);
    put(apProfessional, settingAt(apProfessional, sapporo, "100", "1.2"));
    start();
    QTRY_COMPARE(clientMarkers().size(), 2);
    Ui::PelmorForm* ui = FForm->ui();
    ui->CheckBox1->click();
    FFixture->FillFields(tokyo);
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    QTRY_COMPARE(clientMarkers().size(), 1);

    // The Express client exits and writes Osaka back (another process writes the file).
    QVERIFY(FFixture->OtherProcessWrites(apExpress, expressAtOsaka));
    QTRY_COMPARE(clientMarkers().size(), 2);
    const QVariantList express = clientMarkers().at(0).toList();
    QVERIFY(near(express.at(0), osaka.Latitude) && near(express.at(1), osaka.Longitude));
    QCOMPARE(express.at(2).toString(),
             QStringLiteral("SignalNowExpress の現在の設定\n大阪府北部（520）\n地盤増幅率: 1.5"));
    const QVariantList professional = clientMarkers().at(1).toList();
    QVERIFY(near(professional.at(0), 35.6812) && near(professional.at(1), 139.7671));
    // Asked (once) whether to write the place again; answered No, the default.
    QTRY_COMPARE(FFixture->Boxes().Texts().size(), 1);
    QVERIFY2(FFixture->Boxes().Texts().at(0).startsWith(QStringLiteral("SignalNowExpress の設定ファイルが、")),
             qPrintable(FFixture->Boxes().Texts().at(0)));
}

void TestClientPlaces::unreadableOrOddFiles_noMarker_noMessage_data()
{
    pageRows();
}

void TestClientPlaces::unreadableOrOddFiles_noMarker_noMessage()
{
    put(apExpress,
        settingFile(QStringLiteral("東"), QStringLiteral("34.6937"), QStringLiteral("520"), QStringLiteral("1.5")));
    // The Professional "file" is a folder: it exists and cannot be read.
    QVERIFY(QDir().mkpath(GetSettingFilePath(apProfessional)));
    start();
    // The usual starting point, no marker of the client, no message.
    QCOMPARE(FForm->ui()->LongitudeBox->text(), QStringLiteral("139.6917"));
    QCOMPARE(clientMarkers(), QVariantList());
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
}

void TestClientPlaces::overlongValue_refusedNotCut_data()
{
    QTest::addColumn<bool>("gsi");
    QTest::newRow("Google page") << false;
}

void TestClientPlaces::overlongValue_refusedNotCut()
{
    // A municipality longer than a box holds would be cut there and written back cut.
    QByteArray file = settingFile(
        FloatToText(osaka.Longitude), FloatToText(osaka.Latitude), QStringLiteral("520"), QStringLiteral("1.5"));
    file.replace("<city></city>", "<city>" + QByteArray(ClientValueMaxLength + 1, 'x') + "</city>");
    put(apExpress, file);
    start();
    QCOMPARE(
        FFixture->Boxes().Texts(),
        QStringList{QStringLiteral("SignalNowExpress の設定ファイル \"%1\" の city の値は 32768 文字あり、入力欄に入る "
                                   "32767 文字を超えるため、現在の設定として読み込みませんでした。")
                        .arg(GetSettingFilePath(apExpress))});
    // The usual starting point, nothing of the file's place in the boxes.
    QCOMPARE(FForm->ui()->LongitudeBox->text(), QStringLiteral("139.6917"));
    QCOMPARE(FForm->ui()->CityBox->text(), QString());
    QCOMPARE(FForm->ui()->AreaCodeBox->text(), QString());
    QCOMPARE(ReadBytes(GetSettingFilePath(apExpress)), file);
}

PELMOR_FORM_TEST_MAIN(TestClientPlaces, RegisterFakeMapsScheme())

#include "TestClientPlaces.moc"
