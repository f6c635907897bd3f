// The form before its map is up: the browser engine starts only after the form's first paint, and
// a test holds that start back. The form is usable meanwhile; the handlers that need the page wait
// for it or say that it is still loading; the page's start-up report still fills the form. The GSI
// page runs in the real browser host, its services on a local stand-in, J-SHIS on a local server.

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "location/AmplificationQuery.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/Cp932.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestAppData.h"
#include "tests/support/TestFiles.h"

namespace {
const QString loadingNote = QStringLiteral("地図を読み込んでいます…");
const QString stillLoading = QStringLiteral("地図を読み込んでいます。読み込みが終わってから、もう一度お試しください。");
// The page's start place (no place in the fields when it was written).
const QString startLongitude = QStringLiteral("139.6917");
const QString startLatitude = QStringLiteral("35.6894");

// What happens to a top-level widget's native window: every window id it had, every time it was
// hidden or its window stopped being visible or was destroyed. Watched by its events, its window's
// signals, and a sampling every few milliseconds (a window remade between two events still shows
// a new id).
class TNativeWindowWatch : public QObject
{
public:
    explicit TNativeWindowWatch(QWidget* widget)
        : FWidget(widget)
    {
        widget->installEventFilter(this);
        FSampler.setInterval(2);
        QObject::connect(&FSampler, &QTimer::timeout, [this] {
            Sample();
        });
        FSampler.start();
    }

    // From the first show on: the window, its id, and its visibility.
    void Shown()
    {
        FShown = true;
        FWindow = FWidget->windowHandle();
        QObject::connect(FWindow, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) {
                ++Hidden;
            }
        });
        QObject::connect(FWindow, &QObject::destroyed, this, [this] {
            ++WindowsDestroyed;
        });
        Sample();
    }

    void Sample()
    {
        if (!FShown) {
            return;
        }
        if (FWidget->windowHandle() != FWindow) {
            ++OtherWindows;
        }
        const WId id = FWidget->internalWinId();
        if (!Ids.contains(id)) {
            Ids << id;
        }
        if (!FWidget->isVisible() || FWindow == nullptr || !FWindow->isVisible()) {
            ++Hidden;
        }
    }

    QList<WId> Ids;
    int Hidden = 0;
    int IdChanges = 0;
    int OtherWindows = 0;
    int WindowsDestroyed = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWidget && FShown) {
            if (event->type() == QEvent::WinIdChange) {
                ++IdChanges;
            } else if (event->type() == QEvent::Hide) {
                ++Hidden;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* FWidget;
    bool FShown = false;
    QPointer<QWindow> FWindow;
    QTimer FSampler;
};

QStringList fields(const Ui::PelmorForm* ui)
{
    return {ui->LongitudeBox->text(),
            ui->LatitudeBox->text(),
            ui->AddressBox->text(),
            ui->PrefBox->text(),
            ui->CityBox->text(),
            ui->AreaNameBox->text(),
            ui->AreaCodeBox->text(),
            ui->AmplificationBox->text()};
}
} // namespace

class TestMapStart : public QObject
{
    Q_OBJECT

public:
    enum class TPress
    {
        prSearch,
        prDetails,
        prPreset,
    };
    Q_ENUM(TPress)

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void engineHeld_formUsable_thenTheStartReportFillsIt();
    void pressedBeforeTheMapIsUp_data();
    void pressedBeforeTheMapIsUp();
    void oneNativeWindowFromFirstShowToTheMap();

private:
    // The form shown and painted with the browser engine's start held back.
    void showHeldForm();

    std::unique_ptr<TGsiServer> FGsi;
    std::unique_ptr<TLocalHttpServer> FJShis;
    std::unique_ptr<QTemporaryDir> FExeDir;
    std::unique_ptr<TTestAppData> FAppData;
    std::unique_ptr<TPelmorForm> FForm;
};

void TestMapStart::initTestCase()
{
    FGsi = std::make_unique<TGsiServer>();
    FGsi->SetSearchAnswer(TGsiServer::Reply(
        R"([{"geometry":{"coordinates":[139.6921,35.6896],"type":"Point"},"type":"Feature","properties":{"title":"東京都新宿区西新宿二丁目"}}])"));
    FGsi->SetReverseAnswer(TGsiServer::Reply(R"({"results":{"muniCd":"13101","lv01Nm":"千代田"}})"));
}

void TestMapStart::cleanupTestCase()
{
    FGsi.reset();
}

void TestMapStart::init()
{
    FExeDir = std::make_unique<QTemporaryDir>();
    FAppData = std::make_unique<TTestAppData>();
    FJShis = std::make_unique<TLocalHttpServer>();
    FJShis->Answer(200, "<?xml version=\"1.0\"?>\n<jshis:ARV>1.23</jshis:ARV>\n");
}

void TestMapStart::cleanup()
{
    FForm.reset();
    FJShis.reset();
    FAppData.reset();
}

void TestMapStart::showHeldForm()
{
    FForm = std::make_unique<TPelmorForm>(
        QStringList{}, TestFormSettings(FExeDir->path(), FJShis->Base(), TMapPageKind::mpGsi, FGsi->Base()));
    FForm->HoldMapStart(true);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Painted, and a while later still no browser: its start is held.
    QVERIFY(QTest::qWaitFor([this] {
        return !FForm->grab().isNull();
    }));
    // What the paint sent on its way has run once a call sent after it has.
    bool sentinelRan = false;
    QTimer::singleShot(0, FForm.get(), [&sentinelRan] {
        sentinelRan = true;
    });
    QTRY_VERIFY(sentinelRan);
    QVERIFY(FForm->findChild<TWebBrowser*>() == nullptr);
}

void TestMapStart::engineHeld_formUsable_thenTheStartReportFillsIt()
{
    const TBoxCloser boxes;
    WriteBytes(GetSettingFilePath(apExpress), "<Setting></Setting>");
    WriteBytes(FExeDir->filePath(QStringLiteral("CurrentPlace.ini")),
               Cp932(QStringLiteral("[CP0]\r\nName=自宅\r\nLongitude=139.7\r\nLatitude=35.7\r\nAddress=東京都新宿区\r\n"
                                    "PrefName=東京都\r\nCityName=新宿区\r\nAreaName=東京都２３区\r\nAreaCode=350\r\n"
                                    "Amplification=1.5\r\n\r\n")));
    showHeldForm();
    Ui::PelmorForm* ui = FForm->ui();

    // Everything of the first show is there; the map panel says the map is loading.
    QCOMPARE(FForm->windowTitle(), QStringLiteral("SignalNowの設定"));
    QVERIFY(ui->ExpressCheckBox->isChecked());
    QVERIFY(!ui->ProfessionalCheckBox->isChecked());
    QCOMPARE(ui->ListView1->topLevelItemCount(), 1);
    auto* note = FForm->findChild<QLabel*>(QStringLiteral("MapLoadingLabel"));
    QVERIFY(note != nullptr);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), loadingNote);
    QVERIFY(ui->Base->contentsRect().contains(note->geometry()));
    QVERIFY(!FForm->IsMapUp());

    // Typing and the offline search work at once while unlinked.
    QTest::mouseClick(ui->CheckBox1, Qt::LeftButton);
    ui->AddressBox->setFocus();
    // Japanese text arrives as the input method commits it.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("東京都千代田区千代田1-1"));
    QApplication::sendEvent(ui->AddressBox, &typed);
    QCOMPARE(ui->AddressBox->text(), QStringLiteral("東京都千代田区千代田1-1"));
    QTest::mouseClick(ui->BtnPosFromAddress, Qt::LeftButton);
    QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
    QCOMPARE(ui->PrefBox->text(), QStringLiteral("東京都"));
    QTest::mouseClick(ui->CheckBox1, Qt::LeftButton);
    QVERIFY(FForm->findChild<TWebBrowser*>() == nullptr);

    // Released: the browser comes into the panel and the page's start-up report fills the form as
    // any position report does; the note goes.
    FForm->HoldMapStart(false);
    QTRY_COMPARE_WITH_TIMEOUT(ui->LongitudeBox->text(), startLongitude, 30000);
    QCOMPARE(ui->LatitudeBox->text(), startLatitude);
    QCOMPARE(ui->AddressBox->text(), QString());
    QCOMPARE(ui->AreaCodeBox->text(), QString());
    QVERIFY(FForm->IsMapUp());
    QVERIFY(!note->isVisible());
    TWebBrowser* browser = FForm->findChild<TWebBrowser*>();
    QVERIFY(browser != nullptr);
    QCOMPARE(browser, FForm->WebBrowser1());
    QCOMPARE(browser->parentWidget(), ui->Base);
    QCOMPARE(browser->geometry(), QRect(3, 3, 352, 436));
    QVERIFY(browser->isVisible());
    QCOMPARE(boxes.Texts(), QStringList());
    QVERIFY(!QFile::exists(FExeDir->filePath(QStringLiteral("Error.log"))));
}

void TestMapStart::pressedBeforeTheMapIsUp_data()
{
    QTest::addColumn<TPress>("press");
    QTest::addColumn<bool>("mapComes");
    QTest::addColumn<QStringList>("expected"); // the eight fields after the handler
    const QStringList untouched{
        QString(), QString(), QStringLiteral("東京都庁"), QString(), QString(), QString(), QString(), QString()};
    QTest::newRow("詳細取得, the map comes during the wait: the start place's details")
        << TPress::prDetails << true
        << QStringList{startLongitude,
                       startLatitude,
                       QStringLiteral("東京都千代田区千代田"),
                       QStringLiteral("東京都"),
                       QStringLiteral("千代田区"),
                       QStringLiteral("東京都２３区"),
                       QStringLiteral("350"),
                       QStringLiteral("1.23")};
    // Its report empties the address, as every position report does.
    QTest::newRow("検索, the map comes during the wait: the place found") << TPress::prSearch << true
                                                                          << QStringList{QStringLiteral("139.6921"),
                                                                                         QStringLiteral("35.6896"),
                                                                                         QString(),
                                                                                         QString(),
                                                                                         QString(),
                                                                                         QString(),
                                                                                         QString(),
                                                                                         QString()};
    QTest::newRow("preset shown, the map comes during the wait: the preset, the marker on it")
        << TPress::prPreset << true
        << QStringList{QStringLiteral("135.5"),
                       QStringLiteral("34.7"),
                       QStringLiteral("大阪府大阪市北区"),
                       QStringLiteral("大阪府"),
                       QStringLiteral("大阪市北区"),
                       QStringLiteral("大阪府北部"),
                       QStringLiteral("550"),
                       QStringLiteral("2.1")};
    QTest::newRow("詳細取得, the map does not come: said so, nothing changed")
        << TPress::prDetails << false << untouched;
    QTest::newRow("検索, the map does not come: said so, nothing changed") << TPress::prSearch << false << untouched;
}

void TestMapStart::pressedBeforeTheMapIsUp()
{
    QFETCH(TPress, press);
    QFETCH(bool, mapComes);
    QFETCH(QStringList, expected);
    TBoxCloser boxes;
    WriteBytes(
        FExeDir->filePath(QStringLiteral("CurrentPlace.ini")),
        Cp932(QStringLiteral("[CP0]\r\nName=会社\r\nLongitude=135.5\r\nLatitude=34.7\r\nAddress=大阪府大阪市北区\r\n"
                             "PrefName=大阪府\r\nCityName=大阪市北区\r\nAreaName=大阪府北部\r\nAreaCode=550\r\n"
                             "Amplification=2.1\r\n\r\n")));
    showHeldForm();
    Ui::PelmorForm* ui = FForm->ui();
    ui->AddressBox->setText(QStringLiteral("東京都庁"));
    const qsizetype searchesBefore = FGsi->SearchQueries().size();
    if (mapComes) {
        // The engine starts while the handler waits.
        QTimer::singleShot(300, FForm.get(), [this] {
            FForm->HoldMapStart(false);
        });
    }
    switch (press) {
    case TPress::prSearch:
        QTest::mouseClick(ui->BtnPosFromAddress, Qt::LeftButton);
        break;
    case TPress::prDetails:
        QTest::mouseClick(ui->BtnSNGetDetails, Qt::LeftButton);
        break;
    case TPress::prPreset:
        ui->ListView1->topLevelItem(0)->setSelected(true);
        ui->MenuDetails->trigger();
        break;
    }
    if (!mapComes) {
        QCOMPARE(boxes.Texts(), QStringList{stillLoading});
        QCOMPARE(fields(ui), expected);
        QCOMPARE(FGsi->SearchQueries().size(), searchesBefore);
        QVERIFY(!FForm->IsMapUp());
        return;
    }
    QVERIFY(FForm->IsMapUp());
    // The search's report comes back from the page after the handler.
    QTRY_COMPARE_WITH_TIMEOUT(fields(ui), expected, 15000);
    QCOMPARE(boxes.Texts(), QStringList());
    if (press == TPress::prSearch) {
        QCOMPARE(FGsi->SearchQueries().mid(searchesBefore), QStringList{QStringLiteral("東京都庁")});
    }
    if (press == TPress::prPreset) {
        const QVariantList marker =
            EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("[MyMarker.getLatLng().lng, MyMarker.getLatLng().lat]"))
                .toList();
        QCOMPARE(marker, (QVariantList{135.5, 34.7}));
    }
    QVERIFY(!QFile::exists(FExeDir->filePath(QStringLiteral("Error.log"))));
}

void TestMapStart::oneNativeWindowFromFirstShowToTheMap()
{
    // Window managers place a remade window anew and take the focus from it: the form's native
    // window, made at its first show, must be the one the map comes up in.
    FForm = std::make_unique<TPelmorForm>(
        QStringList{}, TestFormSettings(FExeDir->path(), FJShis->Base(), TMapPageKind::mpGsi, FGsi->Base()));
    TNativeWindowWatch watch(FForm.get());
    FForm->show();
    watch.Shown();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    const WId first = FForm->internalWinId();
    QVERIFY(first != 0);
    // A window remade for the browser changed its id as soon as the browser was in the panel,
    // about a second after the start.
    QTRY_VERIFY_WITH_TIMEOUT(FForm->IsMapUp(), 30000);
    watch.Sample();
    QVERIFY(FForm->findChild<TWebBrowser*>() != nullptr);
    QCOMPARE(watch.Ids, QList<WId>{first});
    QCOMPARE(watch.IdChanges, 0);
    QCOMPARE(watch.OtherWindows, 0);
    QCOMPARE(watch.WindowsDestroyed, 0);
    QCOMPARE(watch.Hidden, 0);
    QCOMPARE(FForm->internalWinId(), first);
}

PELMOR_FORM_TEST_MAIN(TestMapStart, (void)0)

#include "TestMapStart.moc"
