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
#include "tests/support/FormFixture.h"
#include "tests/support/LocalHttpServer.h"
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
    void init();
    void cleanup();
    void engineHeld_formUsable_thenTheStartReportFillsIt();
    void pressedBeforeTheMapIsUp_data();
    void pressedBeforeTheMapIsUp();
    void oneNativeWindowFromFirstShowToTheMap();

private:
    // The form shown and painted with the browser engine's start held back.
    void showHeldForm();

    // What the program wrote into its Error.log, if anything.
    QString errorLogPath() const { return FFixture->ProgramFolder() + QStringLiteral("/Error.log"); }

    std::unique_ptr<TFormFixture> FFixture;
    std::unique_ptr<TLocalHttpServer> FJShis;
    TPelmorForm* FForm = nullptr;
};

void TestMapStart::init()
{
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
    FFixture->Gsi().SetSearchAnswer(TGsiServer::Reply(
        R"([{"geometry":{"coordinates":[139.6921,35.6896],"type":"Point"},"type":"Feature","properties":{"title":"東京都新宿区西新宿二丁目"}}])"));
    FFixture->Gsi().SetReverseAnswer(TGsiServer::Reply(R"({"results":{"muniCd":"13101","lv01Nm":"千代田"}})"));
    FJShis = std::make_unique<TLocalHttpServer>();
    FJShis->Answer(200, "<?xml version=\"1.0\"?>\n<jshis:ARV>1.23</jshis:ARV>\n");
}

void TestMapStart::cleanup()
{
    FForm = nullptr;
    FFixture.reset();
    FJShis.reset();
}

void TestMapStart::showHeldForm()
{
    FForm = &FFixture->Make(FFixture->Settings(TMapPageKind::mpGsi, FJShis->Base()));
    FForm->HoldMapStart(true);
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    // Painted, and a while later still no browser: its start is held.
    QVERIFY(QTest::qWaitFor([this] {
        return !FForm->grab().isNull();
    }));
    // What the paint sent on its way has run once a call sent after it has.
    bool sentinelRan = false;
    QTimer::singleShot(0, FForm, [&sentinelRan] {
        sentinelRan = true;
    });
    QTRY_VERIFY(sentinelRan);
    QVERIFY(FForm->findChild<TWebBrowser*>() == nullptr);
}

void TestMapStart::engineHeld_formUsable_thenTheStartReportFillsIt()
{
    const TBoxCloser boxes;
    WriteBytes(GetSettingFilePath(apExpress), "<Setting></Setting>");
    FFixture->PutPresets(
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
    QVERIFY(!QFile::exists(errorLogPath()));
}

void TestMapStart::pressedBeforeTheMapIsUp_data()
{
    QTest::addColumn<TPress>("press");
    QTest::addColumn<bool>("mapComes");
    QTest::addColumn<TPlaceFieldsRec>("expected"); // the eight fields after the handler
    const TPlaceFieldsRec untouched{.Name = QString(),
                                    .Longitude = QString(),
                                    .Latitude = QString(),
                                    .Address = QStringLiteral("東京都庁"),
                                    .Pref = QString(),
                                    .City = QString(),
                                    .AreaName = QString(),
                                    .AreaCode = QString(),
                                    .Amplification = QString()};
    QTest::newRow("詳細取得, the map comes during the wait: the start place's details")
        << TPress::prDetails << true
        << TPlaceFieldsRec{.Name = QString(),
                           .Longitude = startLongitude,
                           .Latitude = startLatitude,
                           .Address = QStringLiteral("東京都千代田区千代田"),
                           .Pref = QStringLiteral("東京都"),
                           .City = QStringLiteral("千代田区"),
                           .AreaName = QStringLiteral("東京都２３区"),
                           .AreaCode = QStringLiteral("350"),
                           .Amplification = QStringLiteral("1.23")};
    // Its report empties the address, as every position report does.
    QTest::newRow("検索, the map comes during the wait: the place found")
        << TPress::prSearch << true
        << TPlaceFieldsRec{.Name = QString(),
                           .Longitude = QStringLiteral("139.6921"),
                           .Latitude = QStringLiteral("35.6896"),
                           .Address = QString(),
                           .Pref = QString(),
                           .City = QString(),
                           .AreaName = QString(),
                           .AreaCode = QString(),
                           .Amplification = QString()};
    QTest::newRow("preset shown, the map comes during the wait: the preset, the marker on it")
        << TPress::prPreset << true << OsakaOfficePreset().Named(QString());
    QTest::newRow("詳細取得, the map does not come: said so, nothing changed")
        << TPress::prDetails << false << untouched;
    QTest::newRow("検索, the map does not come: said so, nothing changed") << TPress::prSearch << false << untouched;
}

void TestMapStart::pressedBeforeTheMapIsUp()
{
    QFETCH(TPress, press);
    QFETCH(bool, mapComes);
    QFETCH(TPlaceFieldsRec, expected);
    TBoxCloser boxes;
    FFixture->PutPresets(Cp932(PresetSection(0, OsakaOfficePreset())));
    showHeldForm();
    Ui::PelmorForm* ui = FForm->ui();
    ui->AddressBox->setText(QStringLiteral("東京都庁"));
    const qsizetype searchesBefore = FFixture->Gsi().SearchQueries().size();
    if (mapComes) {
        // The engine starts while the handler waits.
        QTimer::singleShot(300, FForm, [this] {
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
        QCOMPARE(FFixture->ShownFields(), expected);
        QCOMPARE(FFixture->Gsi().SearchQueries().size(), searchesBefore);
        QVERIFY(!FForm->IsMapUp());
        return;
    }
    QVERIFY(FForm->IsMapUp());
    // The search's report comes back from the page after the handler.
    QTRY_COMPARE_WITH_TIMEOUT(FFixture->ShownFields(), expected, 15000);
    QCOMPARE(boxes.Texts(), QStringList());
    if (press == TPress::prSearch) {
        QCOMPARE(FFixture->Gsi().SearchQueries().mid(searchesBefore), QStringList{QStringLiteral("東京都庁")});
    }
    if (press == TPress::prPreset) {
        const QVariantList marker =
            EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("[MyMarker.getLatLng().lng, MyMarker.getLatLng().lat]"))
                .toList();
        QCOMPARE(marker, (QVariantList{135.5, 34.7}));
    }
    QVERIFY(!QFile::exists(errorLogPath()));
}

void TestMapStart::oneNativeWindowFromFirstShowToTheMap()
{
    // Window managers place a remade window anew and take the focus from it: the form's native
    // window, made at its first show, must be the one the map comes up in.
    FForm = &FFixture->Make(FFixture->Settings(TMapPageKind::mpGsi, FJShis->Base()));
    TNativeWindowWatch watch(FForm);
    FForm->show();
    watch.Shown();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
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
