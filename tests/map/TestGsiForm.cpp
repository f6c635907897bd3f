// The GSI page on the real settings form, its services pointed at a local stand-in: written on
// the first show, its reports reach the form. With PELMOR_SCREENSHOT set to a file name, the
// form is saved there once the tiles have painted (docs/form-gsi.png is made this way).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "map/MapPage.h"

#include <QLineEdit>
#include <QWebEngineProfile>

#include "GsiServer.h"
#include "MapTestSupport.h"

class TestGsiForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstShow_writesTheGsiPage_reportsReachTheForm();
};

void TestGsiForm::firstShow_writesTheGsiPage_reportsReachTheForm()
{
    TGsiServer server;
    SetMapPageKind(TMapPageKind::mpGsi);
    SetMapServiceBase(server.Base());
    {
        TPelmorForm form({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Ui::PelmorForm* ui = form.ui();
        QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.6917"));
        QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6894"));
        // A click reaches the form before ExecJScript returns.
        EXEC_JS(form.WebBrowser1(), QStringLiteral("map.fire('click', {latlng: L.latLng(35.0094, 136.9658)})"));
        QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("136.9658"));
        QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.0094"));
        EXEC_JS(form.WebBrowser1(), QStringLiteral("map.fire('click', {latlng: L.latLng(35.6894, 139.6917)})"));
        QTRY_VERIFY(server.TileRequests() >= 4);
        QTRY_VERIFY(EvalJs(form.WebBrowser1()->page(),
                           QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.leaflet-tile'),"
                                          "function(t){return t.complete && t.naturalWidth == 256;})"))
                        .toBool());

        SaveScreenshotIfAsked(form);
    }
    SetMapServiceBase({});
    SetMapPageKind(std::nullopt);
}

PELMOR_MAP_TEST_MAIN(TestGsiForm)
#include "TestGsiForm.moc"
