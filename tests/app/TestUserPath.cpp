// A user's path through the tool, as a new user would take it, on each map page: start the tool,
// click the map, "詳細取得", add a preset, rename it, tick both editions, "設定更新", close; then
// the two clients' Setting.xml files and CurrentPlace.ini are checked byte for byte, and a second
// start shows the preset again.

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/NumberFormat.h"
#include "common/TextFile.h"
#include "location/AmplificationQuery.h"
#include "map/MapPage.h"
#include "settings/SignalNowSetting.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/Cp932.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestAppData.h"
#include "tests/support/TestFiles.h"

namespace {
// A client's settings file: another element before the six, all indented by a tab (which an
// update keeps).
TClientSettingFile settingFile()
{
    return TClientSettingFile()
        .Declaration(QStringLiteral("<?xml version=\"1.0\" encoding=\"shift_jis\"?>"))
        .Root(QStringLiteral("Setting"))
        .Prologue(QStringLiteral("\t<name>地震 ～ 設定①</name>\r\n"))
        .Indent(QStringLiteral("\t"));
}

void clickMenuItem(QMenu* menu, QAction* action)
{
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}
} // namespace

class TestUserPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userPath_data();
    void userPath();
};

void TestUserPath::userPath_data()
{
    QTest::addColumn<bool>("gsi");
    QTest::newRow("GSI page, the default without a key") << true;
    QTest::newRow("online map service's page") << false;
}

void TestUserPath::userPath()
{
    QFETCH(bool, gsi);
    QCOMPARE(ChooseMapPage(QStringLiteral("auto"), QString()), TMapPageKind::mpGsi);
    // The online map service's stand-in answers its loader address and blocks every other web
    // request, so it is there only for its page.
    std::unique_ptr<TFakeMapsService> mapsService;
    if (!gsi) {
        mapsService = std::make_unique<TFakeMapsService>();
    }
    TGsiServer gsiServer;
    gsiServer.SetReverseAnswer(TGsiServer::Reply(R"({"results":{"muniCd":"13101","lv01Nm":"千代田"}})"));
    TLocalHttpServer jshis;
    jshis.Answer(200, "<jshis:ARV>1.43</jshis:ARV>");

    QTemporaryDir exeDir;
    const TFormSettings settings = TestFormSettings(
        exeDir.path(), jshis.Base(), gsi ? TMapPageKind::mpGsi : TMapPageKind::mpGoogle, gsiServer.Base());
    TTestAppData appData;
    // The client is set to Sapporo: the tool opens there.
    const QString before = settingFile()
                               .Lon(QStringLiteral("141.35"))
                               .Lat(QStringLiteral("43.06"))
                               .AreaCode(QStringLiteral("100"))
                               .Amp(QStringLiteral("1"))
                               .Pref(QStringLiteral("北海道"))
                               .City(QStringLiteral("札幌市"))
                               .Text();
    for (const char* edition : {"SignalNowExpress", "SignalNowProfessional"}) {
        const QString folder = appData.FilePath(QLatin1String(edition));
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/Setting.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Cp932(before));
    }

    // Any alert or message box on the way is a fault: recorded, closed, and reported at the end.
    const TBoxCloser boxes;

    // Start the tool.
    auto form = std::make_unique<TPelmorForm>(QStringList{}, settings);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    Ui::PelmorForm* ui = form->ui();
    QTRY_COMPARE_WITH_TIMEOUT(ui->LongitudeBox->text(), QStringLiteral("141.35"), 15000);
    const auto noBoxes = qScopeGuard([&boxes] {
        QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    });
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("43.06"));
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("100"));
    QTRY_VERIFY(
        EvalJs(form->WebBrowser1()->page(), QStringLiteral("typeof MyMarker === 'object' && !!MyMarker")).toBool());

    // Click the map a little north-east of the starting point.
    QWidget* surface = form->WebBrowser1()->focusProxy();
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(surface->width() / 2 + 6, surface->height() / 2 - 4));
    QTRY_VERIFY(ui->LongitudeBox->text() != QStringLiteral("141.35"));
    const QString longitude = ui->LongitudeBox->text();
    const QString latitude = ui->LatitudeBox->text();
    QVERIFY2(StrToFloat(longitude) > 141.35 && StrToFloat(latitude) > 43.06, qPrintable(longitude + u',' + latitude));

    // "詳細取得".
    if (!gsi) {
        EXEC_JS(form->WebBrowser1(),
                QStringLiteral("__fake.nextGeocode = {status: 'OK', results: [{formatted_address: "
                               "'日本、〒100-0001 東京都千代田区千代田１−１'}], delay: 300};"));
    }
    QTest::mouseClick(ui->BtnSNGetDetails, Qt::LeftButton);
    const QString address = gsi ? QStringLiteral("東京都千代田区千代田") : QStringLiteral("東京都千代田区千代田１－１");
    QCOMPARE(ui->AddressBox->text(), address);
    QCOMPARE(ui->PrefBox->text(), QStringLiteral("東京都"));
    QCOMPARE(ui->CityBox->text(), QStringLiteral("千代田区"));
    QCOMPARE(ui->AreaNameBox->text(), QStringLiteral("東京都２３区"));
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->AmplificationBox->text(), QStringLiteral("1.43"));
    if (gsi) {
        QCOMPARE(gsiServer.ReverseQueries().size(), 1);
    }

    // Add a preset from the list's menu, then rename it.
    QTreeWidget* list = ui->ListView1;
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    Q_EMIT list->customContextMenuRequested(QPoint(20, 20));
    clickMenuItem(form->PopupMenu1(), ui->menuAdd);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("名無し"));
    list->setCurrentItem(list->topLevelItem(0));
    Q_EMIT list->customContextMenuRequested(QPoint(20, 20));
    clickMenuItem(form->PopupMenu1(), ui->MenuEdit);
    QTRY_VERIFY(list->viewport()->findChild<QLineEdit*>() != nullptr);
    auto* editor = list->viewport()->findChild<QLineEdit*>();
    editor->selectAll();
    editor->insert(QStringLiteral(" 自宅 ")); // typed through an input method
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(list->topLevelItem(0)->text(0), QStringLiteral("自宅"));

    // Both editions ticked (their files exist), then "設定更新", then "閉じる".
    QVERIFY(ui->ExpressCheckBox->isChecked());
    QVERIFY(ui->ProfessionalCheckBox->isChecked());
    QTest::mouseClick(ui->BtnUpdateSetting, Qt::LeftButton);
    QTest::mouseClick(ui->Button1, Qt::LeftButton);
    QTRY_VERIFY(!form->isVisible());
    form.reset();
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));

    const QString pref = QStringLiteral("東京都");
    const QString city = QStringLiteral("千代田区");
    QCOMPARE(ReadBytes(appData.FilePath(QStringLiteral("SignalNowExpress/Setting.xml"))),
             Cp932(settingFile()
                       .Lon(longitude)
                       .Lat(latitude)
                       .AreaCode(QStringLiteral("350"))
                       .Amp(QStringLiteral("1.43"))
                       .Pref(pref)
                       .City(city)
                       .Text()));
    const TLonLatRec tokyo = ConvertToTokyoDatum({StrToFloat(longitude), StrToFloat(latitude)});
    QCOMPARE(ReadBytes(appData.FilePath(QStringLiteral("SignalNowProfessional/Setting.xml"))),
             Cp932(settingFile()
                       .Lon(FloatToStr(tokyo.Longitude))
                       .Lat(FloatToStr(tokyo.Latitude))
                       .AreaCode(QStringLiteral("350"))
                       .Amp(QStringLiteral("1.43"))
                       .Pref(pref)
                       .City(city)
                       .Text()));
    // The Tokyo datum lies south-east of WGS84 around Tokyo by roughly 0.003 degrees.
    QVERIFY(tokyo.Longitude > StrToFloat(longitude) && tokyo.Latitude < StrToFloat(latitude));

    QCOMPARE(
        ReadBytes(exeDir.filePath(QStringLiteral("CurrentPlace.ini"))),
        Cp932(QStringLiteral("[CP0]\r\nName=自宅\r\nLongitude=%1\r\nLatitude=%2\r\nAddress=%3\r\nPrefName=東京都\r\n"
                             "CityName=千代田区\r\nAreaName=東京都２３区\r\nAreaCode=350\r\nAmplification=1.43\r\n\r\n")
                  .arg(longitude, latitude, address)));

    // Start again: the preset is back.
    auto again = std::make_unique<TPelmorForm>(QStringList{}, settings);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->ui()->ListView1->topLevelItemCount(), 1);
    QCOMPARE(again->ui()->ListView1->topLevelItem(0)->text(0), QStringLiteral("自宅"));
    QCOMPARE(again->ui()->ListView1->topLevelItem(0)->text(1), longitude);
    QCOMPARE(again->ui()->ListView1->topLevelItem(0)->text(3), QStringLiteral("東京都２３区"));
}

PELMOR_FORM_TEST_MAIN(TestUserPath, RegisterFakeMapsScheme())

#include "TestUserPath.moc"
