// The GSI page on the real settings form, its services pointed at a local stand-in: written on
// the first show, its reports reach the form. With PELMOR_SCREENSHOT set to a file name, the
// form is saved there once the tiles have painted (docs/form-gsi.png is made this way).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "map/MapPage.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineProfile>

#include "GsiServer.h"
#include "MapTestSupport.h"

class TestGsiForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstShow_writesTheGsiPage_reportsReachTheForm();
    void offline_panelSaysSo_addressSearchStillWorks();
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

void TestGsiForm::offline_panelSaysSo_addressSearchStillWorks()
{
    // Nothing listens on the services' port: no tile loads, as without a network.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    SetMapPageKind(TMapPageKind::mpGsi);
    SetMapServiceBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    {
        TPelmorForm form({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Ui::PelmorForm* ui = form.ui();
        const QString shown = QStringLiteral("(function(){var n=document.getElementById('pelmor-offline');"
                                             "return n && getComputedStyle(n).display !== 'none' ? n.innerText : '';})()");
        QTRY_VERIFY_WITH_TIMEOUT(!EvalJs(form.WebBrowser1()->page(), shown).toString().isEmpty(), 15000);
        const QString note = EvalJs(form.WebBrowser1()->page(), shown).toString();
        QVERIFY2(note.contains(QStringLiteral("地図を読み込めません")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("「地図連動」のチェックを外すと、住所を入力して")), qPrintable(note));

        // The rest of the tool works: with map linkage off an address gives its area.
        QTest::mouseClick(ui->CheckBox1, Qt::LeftButton, {}, QPoint(4, ui->CheckBox1->height() / 2));
        QVERIFY(!ui->CheckBox1->isChecked());
        ui->AddressBox->setText(QStringLiteral("東京都千代田区千代田１－１"));
        QTest::mouseClick(ui->BtnPosFromAddress, Qt::LeftButton);
        QCOMPARE(ui->PrefBox->text(), QStringLiteral("東京都"));
        QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
        SaveScreenshotIfAsked(form);
    }
    SetMapServiceBase({});
    SetMapPageKind(std::nullopt);
}

PELMOR_MAP_TEST_MAIN(TestGsiForm)
#include "TestGsiForm.moc"
