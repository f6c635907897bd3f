// The map page on the real settings form: written on the first show, its reports reach the
// form through PelmorUnit's TApplicationWrapper. With PELMOR_SCREENSHOT set to a file name, the
// form is saved there once the page has painted (docs/map-page.png is made this way).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/Messages.h"
#include "map/MapPage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "MapTestSupport.h"
#include "tests/TestSupport.h"

// An external object whose report shows the selected preset (a handler of the form that needs
// the map), as a handler set off by a report would; what the handler failed with is kept.
class TPresetShowingExternal : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    Q_INVOKABLE explicit TPresetShowingExternal(QObject* parent = nullptr)
        : TObjectWrapper(parent)
    {
    }

    static QPointer<QAction>& Menu()
    {
        static QPointer<QAction> menu;
        return menu;
    }
    static QStringList& Failures()
    {
        static QStringList failures;
        return failures;
    }

    QString Caption() const { return {}; }
    void SetCaption(const QString&)
    {
        if (!Menu()) {
            return;
        }
        const TForwardedCall call;
        Menu()->trigger();
        if (call.Failed()) {
            Failures().append(call.Failure());
        }
    }
};

class TestMapForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstShow_writesThePage_reportsReachTheForm();
    void external_isTheApplicationWrapper();
    void external_reachesTheFormAsTheClassModelPublishesIt_data();
    void external_reachesTheFormAsTheClassModelPublishesIt();
    void pageCall_beforeTheMapIsUp_noWaitForTheMapInside();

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

void TestMapForm::external_reachesTheFormAsTheClassModelPublishesIt_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    const QString form = QStringLiteral("external.Application.MainForm");
    QTest::newRow("the form's caption and name")
        << QStringLiteral("[%1.Caption, %1.Name].join('|')").arg(form) << QStringLiteral("SignalNowの設定|PelmorForm");
    QTest::newRow("the form's position, size and tag are numbers")
        << QStringLiteral("[%1.Left, %1.Top, %1.Width, %1.Height, %1.Tag].map(function (v) { return typeof v; })"
                          ".join('|')")
               .arg(form)
        << QStringLiteral("number|number|number|number|number");
    QTest::newRow("visible, enabled, hint")
        << QStringLiteral("[%1.Visible, %1.Enabled, typeof %1.Hint].join('|')").arg(form)
        << QStringLiteral("true|true|string");
    QTest::newRow("an edit's text") << QStringLiteral("%1.LongitudeBox.Text").arg(form) << QStringLiteral("139.6917");
    QTest::newRow("the preset list's items")
        << QStringLiteral("[%1.ListView1.Items.ClassName, typeof %1.ListView1.Items.Count].join('|')").arg(form)
        << QStringLiteral("TListItems|number");
    QTest::newRow("the preset list's columns")
        << QStringLiteral("%1.ListView1.Columns.GetItems(0).ClassName").arg(form) << QStringLiteral("TListColumn");
    QTest::newRow("Qt's names are not the form's")
        << QStringLiteral("[typeof %1.windowTitle, typeof %1.styleSheet, typeof external.Application."
                          "quitOnLastWindowClosed].join('|')")
               .arg(form)
        << QStringLiteral("undefined|undefined|undefined");
}

void TestMapForm::external_reachesTheFormAsTheClassModelPublishesIt()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    TPelmorForm form({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.ui()->LongitudeBox->text(), QStringLiteral("139.6917"));
    TWebBrowser* browser = form.WebBrowser1();
    EXEC_JS(browser, QStringLiteral("window.__r = String(%1);").arg(expression));
    QCOMPARE(EvalJs(browser->page(), QStringLiteral("window.__r")).toString(), expected);
}

void TestMapForm::pageCall_beforeTheMapIsUp_noWaitForTheMapInside()
{
    TPelmorForm form({});
    form.HoldMapStart(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::PelmorForm* ui = form.ui();
    // A preset to show: showing it moves the map, which needs the map up.
    ui->LongitudeBox->setText(QStringLiteral("139.7"));
    ui->LatitudeBox->setText(QStringLiteral("35.6"));
    ui->AreaCodeBox->setText(QStringLiteral("350"));
    ui->AmplificationBox->setText(QStringLiteral("1.5"));
    const int before = ui->ListView1->topLevelItemCount();
    ui->menuAdd->trigger();
    QTreeWidgetItem* preset = ui->ListView1->topLevelItem(before);
    QVERIFY(preset != nullptr);
    ui->ListView1->setCurrentItem(preset);
    preset->setSelected(true);
    // The page's reports set off the preset's showing inside the page's call into the host, and
    // never tell the form that the map is up.
    TPresetShowingExternal::Menu() = ui->MenuDetails;
    TPresetShowingExternal::Failures().clear();
    form.WebBrowser1()->SetExternalFactory([] {
        auto* external = new TPresetShowingExternal;
        external->Connect(QCoreApplication::instance());
        return external;
    });
    QStringList messages;
    const TMessageHandler previous = SetMessageHandler([&messages](const QString& text) {
        messages.append(text);
    });
    form.HoldMapStart(false);
    // The handler fails at once towards the page: waiting there for the map would hold the
    // page's own call, and the map with it, until the wait gave up.
    QTRY_VERIFY(!TPresetShowingExternal::Failures().isEmpty());
    SetMessageHandler(previous);
    QCOMPARE(TPresetShowingExternal::Failures().first(),
             QStringLiteral("ページからの呼び出しの処理中は地図を待てません。"));
    QCOMPARE(messages, QStringList());
    QVERIFY(!form.IsMapUp());
    TPresetShowingExternal::Menu() = nullptr;
    delete preset;
}

PELMOR_MAP_TEST_MAIN(TestMapForm)
#include "TestMapForm.moc"
