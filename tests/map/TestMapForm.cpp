// The map page on the real settings form: written on the first show, its reports reach the
// form through PelmorUnit's TApplicationWrapper. With PELMOR_SCREENSHOT set to a file name, the
// form is saved there once the page has painted (docs/map-page.png is made this way).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "map/MapPage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "MapTestSupport.h"

class TestMapForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstShow_writesThePage_reportsReachTheForm();
    void external_isTheApplicationWrapper();

private:
    std::unique_ptr<TFakeMapsService> FService;
};

void TestMapForm::initTestCase()
{
    // These tests drive the online map service's page through its stand-in.
    SetMapPageKind(TMapPageKind::mpGoogle);
    FService = std::make_unique<TFakeMapsService>();
}

void TestMapForm::firstShow_writesThePage_reportsReachTheForm()
{
    TPelmorForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::PelmorForm* ui = form.ui();
    QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.6917"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6894"));
    // A click on the map reaches the form before ExecJScript returns.
    EXEC_JS(form.WebBrowser1(), QStringLiteral("__fake.click(34.25, -135)"));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("-135"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("34.25"));
    EXEC_JS(form.WebBrowser1(), QStringLiteral("__fake.click(35.6894, 139.6917)"));

    SaveScreenshotIfAsked(form);
}

void TestMapForm::external_isTheApplicationWrapper()
{
    TPelmorForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.ui()->LongitudeBox->text(), QStringLiteral("139.6917"));
    TWebBrowser* browser = form.WebBrowser1();
    EXEC_JS(browser,
            QStringLiteral("window.__r = [external.ClassName, external.ParentClass, external.Caption,"
                           "external.Application.ClassName, external.InheritsFrom('tcomponent')].join('|');"));
    QCOMPARE(EvalJs(browser->page(), QStringLiteral("window.__r")).toString(),
             QStringLiteral("TApplication|TComponent|SignalNowの設定|TApplication|true"));
}

PELMOR_MAP_TEST_MAIN(TestMapForm)
#include "TestMapForm.moc"
