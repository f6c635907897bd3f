// The whole form by keyboard and screen reader, on the real form with its browser and the GSI map
// page (its services on a local stand-in): every Tab stop once, each showing its focus; the map
// one stop that Tab leaves while its arrow and zoom keys work; the link one stop that Return
// opens; the preset list's menu from the keyboard; the names a screen reader gets; the page's
// alerts with their whole caption. The keys beside the mouse: Return and Enter on the buttons and
// in the address, the access keys, the Delete key on the preset list, and the map's place taken
// at its centre by keyboard on both map pages.

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/FormControls.h"
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"

namespace {
// The Tab stops after 地図連動, in order; "WebBrowser1" stands for the map and whatever widget of
// the browser holds the keyboard.
const QStringList tabStops = QStringList{QStringLiteral("WebBrowser1")} + FormTabStops();

QAccessibleInterface* accessibleOf(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (iface == nullptr) {
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    }
    return iface;
}
} // namespace

class TestFormAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tabVisitsEveryStopOnceAndEachShowsFocus();
    void shiftTabEntersAndLeavesTheMap();
    void mapTakesArrowAndZoomKeys_data();
    void mapTakesArrowAndZoomKeys();
    void linkOpensByKeyboard_data();
    void linkOpensByKeyboard();
    void presetMenuFromTheKeyboard_data();
    void presetMenuFromTheKeyboard();
    void closeWithTheMapFocused_formGoesWhole();
    void screenReaderNamesOfTheFields_data();
    void screenReaderNamesOfTheFields();
    void screenReaderSeesWindowMapPageListAndLink();
    void pageAlertShowsItsWholeCaption();
    void addressReturnSearchesAsTheButton_data();
    void addressReturnSearchesAsTheButton();
    void buttonsAnswerReturnAndEnter_data();
    void buttonsAnswerReturnAndEnter();
    void accessKeysClickTheirControl_data();
    void accessKeysClickTheirControl();
    void accessKeyOfTheHiddenClose_doesNothing();
    void deleteKeyIsTheMenusDelete_data();
    void deleteKeyIsTheMenusDelete();
    void mapKeyTakesTheCentre_data();
    void mapKeyTakesTheCentre();
    void mapButtonKeepsItsEnter();
    void writeNoteReadsOnThePalette_data();
    void writeNoteReadsOnThePalette();

private:
    // The form shown, active, its map up; false (the test failed) when it did not come so far.
    [[nodiscard]] bool showForm(TMapPageKind page = TMapPageKind::mpGsi, const QStringList& arguments = {});
    // The form shown and active, its browser engine held back (no map): for what needs no map.
    [[nodiscard]] bool showFormWithoutMap(const QStringList& arguments = {});
    // The stop that has the keyboard ("WebBrowser1" for the map and the browser's inner widgets).
    QString focusedStop() const;
    QWidget* stop(const QString& name) const;
    // What shows whether a stop has the focus: the stop itself; for the map, its panel's border
    // (the page's own drawing may change meanwhile).
    QImage focusLook(const QString& name) const;
    double mapValue(const QString& expression) const;

    std::unique_ptr<TFormFixture> FFixture;
    TPelmorForm* FForm = nullptr;
};

void TestFormAccess::init()
{
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
}

void TestFormAccess::cleanup()
{
    FForm = nullptr;
    FFixture.reset();
}

bool TestFormAccess::showForm(TMapPageKind page, const QStringList& arguments)
{
    FForm = &FFixture->Open(page, arguments);
    FForm->activateWindow();
    const auto mapUp = [this] {
        return FForm->IsMapUp();
    };
    if (!QTest::qWaitForWindowActive(FForm) || !QTest::qWaitFor(mapUp, 30000)) {
        qWarning("the form did not become active with its map up");
        return false;
    }
    return true;
}

bool TestFormAccess::showFormWithoutMap(const QStringList& arguments)
{
    FForm = &FFixture->Make(std::nullopt, arguments);
    FForm->HoldMapStart(true);
    FForm->show();
    FForm->activateWindow();
    if (!QTest::qWaitForWindowActive(FForm)) {
        qWarning("the form did not become active");
        return false;
    }
    return true;
}

QString TestFormAccess::focusedStop() const
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) {
        return QStringLiteral("(none)");
    }
    // Asked only when it exists: asking for it would make it.
    TWebBrowser* browser = FForm->HasWebBrowser() ? FForm->WebBrowser1() : nullptr;
    if (browser != nullptr && (focused == browser || browser->isAncestorOf(focused))) {
        return QStringLiteral("WebBrowser1");
    }
    return focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                           : focused->objectName();
}

QWidget* TestFormAccess::stop(const QString& name) const
{
    auto* w = FForm->findChild<QWidget*>(name);
    if (w == nullptr) {
        qFatal("no control %s", qPrintable(name));
    }
    return w;
}

QImage TestFormAccess::focusLook(const QString& name) const
{
    if (name == QLatin1String("WebBrowser1")) {
        QImage panel = FForm->ui()->Base->grab().toImage();
        // Only the border around the browser.
        QPainter painter(&panel);
        painter.fillRect(FForm->WebBrowser1()->geometry(), Qt::black);
        return panel;
    }
    return stop(name)->grab().toImage();
}

double TestFormAccess::mapValue(const QString& expression) const
{
    return EvalJs(FForm->WebBrowser1()->page(), expression).toDouble();
}

void TestFormAccess::tabVisitsEveryStopOnceAndEachShowsFocus()
{
    QVERIFY(showForm());
    FForm->ui()->CheckBox1->setFocus(Qt::TabFocusReason);
    QStringList visited;
    QStringList unchanged;
    for (const QString& expected : tabStops) {
        const QImage before = focusLook(expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(focusedStop(), expected);
        visited << focusedStop();
        // Drawn again with the focus.
        QTest::qWait(50);
        if (focusLook(expected) == before) {
            unchanged << expected;
        }
    }
    QCOMPARE(visited, tabStops);
    QVERIFY2(unchanged.isEmpty(), qPrintable(QStringLiteral("no focus shown: ") + unchanged.join(u' ')));
    // The next press starts the round again at the map.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
}

void TestFormAccess::shiftTabEntersAndLeavesTheMap()
{
    QVERIFY(showForm());
    FForm->ui()->ExpressCheckBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(focusedStop(), QStringLiteral("CheckBox1"));
}

void TestFormAccess::mapTakesArrowAndZoomKeys_data()
{
    QTest::addColumn<bool>("fromBehind"); // entered with Shift+Tab from the stop after it
    QTest::newRow("entered with Tab") << false;
    QTest::newRow("entered with Shift+Tab") << true;
}

void TestFormAccess::mapTakesArrowAndZoomKeys()
{
    QFETCH(bool, fromBehind);
    QVERIFY(showForm());
    if (fromBehind) {
        FForm->ui()->ExpressCheckBox->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        FForm->ui()->CheckBox1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    const double longitude = mapValue(QStringLiteral("map.getCenter().lng"));
    const double zoom = mapValue(QStringLiteral("map.getZoom()"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTRY_VERIFY(mapValue(QStringLiteral("map.getCenter().lng")) > longitude);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus);
    QTRY_COMPARE(mapValue(QStringLiteral("map.getZoom()")), zoom + 1);
    // The keys stayed in the map.
    QCOMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
}

void TestFormAccess::linkOpensByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestFormAccess::linkOpensByKeyboard()
{
    QFETCH(int, key);
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QVERIFY(showForm());
    FForm->ui()->LatitudeBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedStop(), QStringLiteral("LinkLabel1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.Urls, QList<QUrl>{QUrl(QStringLiteral(JSHIS_HOME_PAGE))});
    // One stop: the next press leaves the link.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedStop(), QStringLiteral("PrefBox"));
}

void TestFormAccess::presetMenuFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestFormAccess::presetMenuFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(showForm());
    Ui::PelmorForm* ui = FForm->ui();
    for (QLineEdit* box : {ui->LongitudeBox, ui->LatitudeBox, ui->AreaCodeBox, ui->AmplificationBox}) {
        box->setText(QStringLiteral("1"));
    }
    // The empty list: its menu adds the first preset.
    ui->CityBox->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedStop(), QStringLiteral("ListView1"));
    QMenu* menu = FForm->PopupMenu1();
    // As the keyboard sends them: to the window, which hands them to the list.
    QTest::keyClick(FForm->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->geometry().intersects(QRect(ui->ListView1->mapToGlobal(QPoint()), ui->ListView1->size())));
    // The first offered item is the one to add.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), ui->menuAdd);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(ui->ListView1->topLevelItemCount(), 1);
}

void TestFormAccess::screenReaderNamesOfTheFields_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // as the form shows it
    QTest::newRow("longitude") << "LongitudeBox" << QStringLiteral("経度") << QStringLiteral("経度:");
    QTest::newRow("latitude") << "LatitudeBox" << QStringLiteral("緯度") << QStringLiteral("緯度:");
    QTest::newRow("address") << "AddressBox" << QStringLiteral("住所") << QStringLiteral("住所:");
    QTest::newRow("prefecture behind its dotted caption")
        << "PrefBox" << QStringLiteral("都道府県") << QStringLiteral("都..県:");
    QTest::newRow("municipality behind its dotted caption")
        << "CityBox" << QStringLiteral("市区町村") << QStringLiteral("市...:");
    QTest::newRow("area name") << "AreaNameBox" << QStringLiteral("エリア名") << QStringLiteral("エリア名:");
    QTest::newRow("area code") << "AreaCodeBox" << QStringLiteral("エリアコード") << QStringLiteral("エリアコード:");
    QTest::newRow("amplification, the word meant")
        << "AmplificationBox" << QStringLiteral("地盤増幅率") << QStringLiteral("地盤増福率:");
}

void TestFormAccess::screenReaderNamesOfTheFields()
{
    QFETCH(QString, box);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    TPelmorForm& form = FFixture->Make();
    auto* edit = form.findChild<QLineEdit*>(box);
    auto* label = form.findChild<QLabel*>(box + QStringLiteral("Label"));
    QAccessibleInterface* field = accessibleOf(edit);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), name);
    // The caption stays as designed on the screen and is read as the same word.
    QCOMPARE(label->text(), caption);
    QCOMPARE(accessibleOf(label)->text(QAccessible::Name), name);
}

void TestFormAccess::screenReaderSeesWindowMapPageListAndLink()
{
    QVERIFY(showForm());
    // A screen reader starts listening: only then does the browser build the page's tree.
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] {
        QAccessible::setActive(false);
    });
    QAccessibleInterface* window = accessibleOf(FForm);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("SignalNowの設定"));

    QAccessibleInterface* list = accessibleOf(FForm->ui()->ListView1);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("プリセット現在地"));

    QAccessibleInterface* link = accessibleOf(FForm->ui()->LinkLabel1);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("j-SHIS版"));
    QCOMPARE(link->text(QAccessible::Description), QStringLiteral(JSHIS_HOME_PAGE));

    QAccessibleInterface* map = accessibleOf(FForm->WebBrowser1());
    QCOMPARE(map->text(QAccessible::Name), QStringLiteral("地図"));
    // The page inside it, as the browser presents it, named by its title.
    QTRY_VERIFY(map->childCount() >= 1 && map->child(0)->role() == QAccessible::WebDocument);
    QTRY_COMPARE(map->child(0)->text(QAccessible::Name), QStringLiteral("地図"));
}

void TestFormAccess::pageAlertShowsItsWholeCaption()
{
    QVERIFY(showForm());
    QStringList seen;
    QTimer inspect;
    connect(&inspect, &QTimer::timeout, this, [&] {
        QMessageBox* box = OpenMessageBox();
        if (box == nullptr) {
            return;
        }
        seen << QStringLiteral("%1 %2 %3")
                    .arg(box->windowTitle())
                    .arg(box->width() >= CaptionRoom(*box))
                    .arg(box->text());
        box->done(QMessageBox::Ok);
    });
    inspect.start(50);
    // A short text: the box would be as narrow as the text alone.
    FForm->WebBrowser1()->ExecJScript(QStringLiteral("alert('OK')"));
    QCOMPARE(seen, QStringList{TWebPage::DialogTitle() + QStringLiteral(" 1 OK")});
}

void TestFormAccess::closeWithTheMapFocused_formGoesWhole()
{
    // The focus leaves the map as the form's widgets go: nothing of the form may answer it.
    QVERIFY(showForm());
    FForm->WebBrowser1()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    QTest::mouseClick(FForm->ui()->Button1, Qt::LeftButton);
    QTRY_VERIFY(!FForm->isVisible());
    FFixture->Close();
    FForm = nullptr;
    // Focus moves once more after the form is gone.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
}

void TestFormAccess::addressReturnSearchesAsTheButton_data()
{
    QTest::addColumn<bool>("linked"); // 地図連動 ticked: the page searches; else the tables alone
    QTest::addColumn<int>("key");
    QTest::newRow("linked, Return") << true << int(Qt::Key_Return);
    QTest::newRow("linked, keypad Enter") << true << int(Qt::Key_Enter);
    QTest::newRow("not linked, Return") << false << int(Qt::Key_Return);
    QTest::newRow("not linked, keypad Enter") << false << int(Qt::Key_Enter);
}

void TestFormAccess::addressReturnSearchesAsTheButton()
{
    QFETCH(bool, linked);
    QFETCH(int, key);
    const QString address = QStringLiteral("東京都千代田区千代田１－１");
    FFixture->Gsi().SetSearchAnswer(
        TGsiServer::Reply(R"([{"geometry":{"coordinates":[139.7528,35.6852],"type":"Point"},"type":"Feature",)"
                          R"("properties":{"addressCode":"","title":"東京都千代田区千代田"}}])"));
    QVERIFY(showForm());
    Ui::PelmorForm* ui = FForm->ui();
    if (!linked) {
        QTest::mouseClick(ui->CheckBox1, Qt::LeftButton, {}, QPoint(4, ui->CheckBox1->height() / 2));
        QVERIFY(!ui->CheckBox1->isChecked());
    }
    const qsizetype searchesBefore = FFixture->Gsi().SearchQueries().size();
    ui->AddressBox->setFocus(Qt::TabFocusReason);
    ui->AddressBox->setText(address);
    const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), keypad);
    if (linked) {
        // The page searched the address once and reported its point.
        QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.7528"));
        QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6852"));
        QCOMPARE(FFixture->Gsi().SearchQueries().mid(searchesBefore), QStringList{address});
    } else {
        QCOMPARE(ui->PrefBox->text(), QStringLiteral("東京都"));
        QCOMPARE(ui->CityBox->text(), QStringLiteral("千代田区"));
        QCOMPARE(ui->AreaCodeBox->text(), QStringLiteral("350"));
        QCOMPARE(FFixture->Gsi().SearchQueries().size(), searchesBefore);
        QCOMPARE(ui->AddressBox->text(), address);
    }
    // The keyboard stays in the address.
    QCOMPARE(focusedStop(), QStringLiteral("AddressBox"));
}

void TestFormAccess::buttonsAnswerReturnAndEnter_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    for (const char* button : {"BtnSNGetDetails", "BtnUpdateSetting", "Button1", "BtnPosFromAddress"}) {
        QTest::addRow("%s, Return", button) << QString::fromLatin1(button) << int(Qt::Key_Return);
        QTest::addRow("%s, keypad Enter", button) << QString::fromLatin1(button) << int(Qt::Key_Enter);
    }
}

void TestFormAccess::buttonsAnswerReturnAndEnter()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    TBoxCloser boxes;
    QVERIFY(showFormWithoutMap());
    Ui::PelmorForm* ui = FForm->ui();
    // Without 地図連動 and with no place, the handlers end at once (設定更新 says nothing is ticked);
    // 詳細取得 acts only with 地図連動, and its wait for the map held back is bounded.
    if (button != QLatin1String("BtnSNGetDetails")) {
        QTest::mouseClick(ui->CheckBox1, Qt::LeftButton, {}, QPoint(4, ui->CheckBox1->height() / 2));
        QVERIFY(!ui->CheckBox1->isChecked());
    }
    auto* pushButton = qobject_cast<QPushButton*>(stop(button));
    QVERIFY(pushButton != nullptr);
    pushButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusedStop(), button);
    QSignalSpy clicked(pushButton, &QAbstractButton::clicked);
    const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), keypad);
    // One click, as the mouse's: the press clicks, the release adds nothing.
    QCOMPARE(clicked.count(), 1);
    if (button == QLatin1String("Button1")) {
        QTRY_VERIFY(!FForm->isVisible());
    } else if (button == QLatin1String("BtnUpdateSetting")) {
        QTRY_COMPARE(boxes.Texts().size(), 1);
    }
}

void TestFormAccess::accessKeysClickTheirControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("letter"); // with Alt
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("fromMap"); // pressed while the map has the keyboard
    QTest::newRow("地図連動") << "CheckBox1" << int(Qt::Key_M) << QStringLiteral("地図連動 (Alt+M)") << false;
    QTest::newRow("詳細取得") << "BtnSNGetDetails" << int(Qt::Key_D) << QStringLiteral("詳細取得 (Alt+D)") << false;
    QTest::newRow("設定更新") << "BtnUpdateSetting" << int(Qt::Key_U) << QStringLiteral("設定更新 (Alt+U)") << false;
    QTest::newRow("閉じる") << "Button1" << int(Qt::Key_C) << QStringLiteral("閉じる (Alt+C)") << false;
    QTest::newRow("検索") << "BtnPosFromAddress" << int(Qt::Key_S) << QStringLiteral("検索 (Alt+S)") << false;
    QTest::newRow("地図連動, from the map")
        << "CheckBox1" << int(Qt::Key_M) << QStringLiteral("地図連動 (Alt+M)") << true;
    QTest::newRow("設定更新, from the map")
        << "BtnUpdateSetting" << int(Qt::Key_U) << QStringLiteral("設定更新 (Alt+U)") << true;
}

void TestFormAccess::accessKeysClickTheirControl()
{
    QFETCH(QString, control);
    QFETCH(int, letter);
    QFETCH(QString, toolTip);
    QFETCH(bool, fromMap);
    const QKeySequence key(Qt::ALT | Qt::Key(letter));
    // No key Qt gives a meaning of its own.
    for (int standard = QKeySequence::UnknownKey + 1; standard <= QKeySequence::Cancel; ++standard) {
        QVERIFY(!QKeySequence::keyBindings(QKeySequence::StandardKey(standard)).contains(key));
    }
    TBoxCloser boxes;
    QVERIFY(fromMap ? showForm() : showFormWithoutMap());
    auto* button = qobject_cast<QAbstractButton*>(stop(control));
    QVERIFY(button != nullptr);
    // The caption stays as designed; the tooltip names the key.
    const QString caption = button->text();
    QVERIFY(!caption.contains(u'&'));
    QCOMPARE(button->toolTip(), toolTip);
    if (fromMap) {
        FForm->WebBrowser1()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    } else {
        FForm->ui()->AddressBox->setFocus(Qt::TabFocusReason);
    }
    const bool checked = button->isChecked();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter), Qt::AltModifier);
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(button->text(), caption);
    if (button->isCheckable()) {
        QCOMPARE(button->isChecked(), !checked);
    }
    if (control == QLatin1String("Button1")) {
        QTRY_VERIFY(!FForm->isVisible());
    }
}

void TestFormAccess::accessKeyOfTheHiddenClose_doesNothing()
{
    // The window without a border has no "閉じる": its key closes nothing.
    TBoxCloser boxes;
    QVERIFY(showFormWithoutMap(QStringList{QStringLiteral("frameless")}));
    Ui::PelmorForm* ui = FForm->ui();
    QVERIFY(ui->Button1->isHidden());
    ui->AddressBox->setFocus(Qt::TabFocusReason);
    QSignalSpy closeClicked(ui->Button1, &QAbstractButton::clicked);
    QSignalSpy updateClicked(ui->BtnUpdateSetting, &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    // A key pressed after it is answered after it: once 設定更新 has answered, 閉じる would have.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(updateClicked.count(), 1);
    QCOMPARE(closeClicked.count(), 0);
    QVERIFY(FForm->isVisible());
}

void TestFormAccess::deleteKeyIsTheMenusDelete_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("left"); // the presets' names afterwards, in the list and the file
    QTest::newRow("a preset chosen: deleted and saved") << "chosen" << QStringList{"home"};
    QTest::newRow("none chosen: nothing happens") << "none" << QStringList{"home", "office"};
    QTest::newRow("the name being edited: a character of it goes") << "editing" << QStringList{"ome", "office"};
}

void TestFormAccess::deleteKeyIsTheMenusDelete()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, left);
    const auto section = [](int index, const QString& name) {
        return QStringLiteral("[CP%1]\r\nName=%2\r\nLongitude=139.7\r\nLatitude=35.7\r\nAddress=\r\nPrefName=\r\n"
                              "CityName=\r\nAreaName=\r\nAreaCode=350\r\nAmplification=1.5\r\n\r\n")
            .arg(index)
            .arg(name);
    };
    const QString iniPath = FFixture->PresetPath();
    const auto saved = [&] {
        QFile in(iniPath);
        return in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readAll()) : QString();
    };
    {
        QFile out(iniPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QString(section(0, QStringLiteral("home")) + section(1, QStringLiteral("office"))).toLatin1());
    }
    TBoxCloser boxes;
    QVERIFY(showFormWithoutMap());
    Ui::PelmorForm* ui = FForm->ui();
    QTreeWidget* list = ui->ListView1;
    QCOMPARE(list->topLevelItemCount(), 2);
    // The menu shows the key beside its item.
    QCOMPARE(ui->MenuDelete->shortcut(), QKeySequence(QKeySequence::Delete));
    list->setFocus(Qt::TabFocusReason);
    if (situation == QLatin1String("chosen")) {
        list->setCurrentItem(list->topLevelItem(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    } else if (situation == QLatin1String("none")) {
        list->clearSelection();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    } else {
        list->setCurrentItem(list->topLevelItem(0));
        ui->MenuEdit->trigger();
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(focusedStop(), QStringLiteral("ListView1"));
    }
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        shown << list->topLevelItem(i)->text(0);
    }
    QCOMPARE(shown, left);
    // Saved at once as the menu's delete saves, and nothing asked or said.
    if (situation != QLatin1String("none")) {
        QString expected;
        for (int i = 0; i < left.size(); ++i) {
            expected += section(i, left.at(i));
        }
        QCOMPARE(saved(), expected);
    }
    QCOMPARE(boxes.Texts(), QStringList());
}

void TestFormAccess::mapKeyTakesTheCentre_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("click");  // a click on the map at %1 (latitude), %2 (longitude)
    QTest::addColumn<QString>("centre"); // [latitude, longitude] of the map's centre
    QTest::addColumn<QString>("marker"); // [latitude, longitude] of the marker
    const QString gsiClick = QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2)})");
    const QString gsiCentre = QStringLiteral("[map.getCenter().lat, map.getCenter().lng]");
    const QString gsiMarker = QStringLiteral("[MyMarker.getLatLng().lat, MyMarker.getLatLng().lng]");
    const QString googleClick = QStringLiteral("__fake.click(%1, %2)");
    const QString googleCentre = QStringLiteral("__fake.center()");
    const QString googleMarker = QStringLiteral("__fake.markerPosition()");
    const std::pair<const char*, int> keys[] = {
        {"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
    for (const auto& [name, key] : keys) {
        QTest::addRow("gsi, %s", name) << TMapPageKind::mpGsi << key << gsiClick << gsiCentre << gsiMarker;
        QTest::addRow("google, %s", name)
            << TMapPageKind::mpGoogle << key << googleClick << googleCentre << googleMarker;
    }
}

void TestFormAccess::mapKeyTakesTheCentre()
{
    QFETCH(TMapPageKind, page);
    QFETCH(int, key);
    QFETCH(QString, click);
    QFETCH(QString, centre);
    QFETCH(QString, marker);
    QVERIFY(showForm(page));
    QWebEnginePage* webPage = FForm->WebBrowser1()->page();
    Ui::PelmorForm* ui = FForm->ui();
    const QString markShown = QStringLiteral(
        "(function () { var m = document.getElementById('pelmor-centre'); var r = m.getBoundingClientRect();"
        " return getComputedStyle(m).display !== 'none'"
        " && Math.abs(r.left + r.width / 2 - innerWidth / 2) <= 2"
        " && Math.abs(r.top + r.height / 2 - innerHeight / 2) <= 2;"
        " })()");
    // The place somewhere else than the centre, as by a click.
    FForm->WebBrowser1()->ExecJScript(click.arg(QStringLiteral("34.25"), QStringLiteral("135.5")));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5"));
    QVERIFY(!EvalJs(webPage, markShown).toBool());

    // Tab into the map: the centre is marked.
    ui->CheckBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    QTRY_VERIFY(EvalJs(webPage, markShown).toBool());

    const QVariantList middle = EvalJs(webPage, centre).toList();
    QCOMPARE(middle.size(), 2);
    const Qt::KeyboardModifiers keypad = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), keypad);
    // The form fills in as after a click at the centre; the marker is there.
    QTRY_VERIFY(qAbs(ui->LongitudeBox->text().toDouble() - middle.at(1).toDouble()) < 1e-9);
    QVERIFY(qAbs(ui->LatitudeBox->text().toDouble() - middle.at(0).toDouble()) < 1e-9);
    QCOMPARE(EvalJs(webPage, marker).toList(), middle);
    // The map kept the keyboard and did not move.
    QCOMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    QCOMPARE(EvalJs(webPage, centre).toList(), middle);

    // Leaving the map takes the mark away; coming back brings it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(focusedStop(), QStringLiteral("ExpressCheckBox"));
    QTRY_VERIFY(!EvalJs(webPage, markShown).toBool());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    QTRY_VERIFY(EvalJs(webPage, markShown).toBool());
}

void TestFormAccess::mapButtonKeepsItsEnter()
{
    // A button of the map (its zoom) has the keyboard: Enter presses it, the place stays, no mark.
    QVERIFY(showForm());
    QWebEnginePage* webPage = FForm->WebBrowser1()->page();
    Ui::PelmorForm* ui = FForm->ui();
    FForm->WebBrowser1()->ExecJScript(QStringLiteral("map.fire('click', {latlng: L.latLng(34.25, 135.5)})"));
    FForm->WebBrowser1()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focusedStop(), QStringLiteral("WebBrowser1"));
    const double zoom = mapValue(QStringLiteral("map.getZoom()"));
    FForm->WebBrowser1()->ExecJScript(QStringLiteral("document.querySelector('.leaflet-control-zoom-in').focus()"));
    QTRY_VERIFY(EvalJs(webPage, QStringLiteral("document.activeElement.classList.contains('leaflet-control-zoom-in')"))
                    .toBool());
    const QString markShown =
        QStringLiteral("getComputedStyle(document.getElementById('pelmor-centre')).display !== 'none'");
    QTRY_VERIFY(!EvalJs(webPage, markShown).toBool());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(mapValue(QStringLiteral("map.getZoom()")), zoom + 1);
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("135.5"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("34.25"));
}

void TestFormAccess::writeNoteReadsOnThePalette_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("changedWhileShown");
    QTest::addColumn<QColor>("expected");
    QPalette light(QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    const QColor green(0x1d, 0x6b, 0x1d);
    QTest::newRow("light window: the designed green") << light << false << green;
    QTest::newRow("dark window: the palette's text colour") << dark << false << QColor(0xf0, 0xf0, 0xf0);
    QTest::newRow("the desktop turns dark while the form shows") << dark << true << QColor(0xf0, 0xf0, 0xf0);
}

void TestFormAccess::writeNoteReadsOnThePalette()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, changedWhileShown);
    QFETCH(QColor, expected);
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&before] {
        QApplication::setPalette(before);
    });
    if (!changedWhileShown) {
        QApplication::setPalette(palette);
    }
    // A client's file at a place that needs no question: 設定更新 writes it and shows the note.
    FFixture->PutSetting(
        apExpress,
        TClientSettingFile().Place(ChiyodaPlace()).Declaration(QStringLiteral("<?xml version=\"1.0\"?>")).Utf8());
    FForm = &FFixture->Open();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    if (changedWhileShown) {
        QApplication::setPalette(palette);
    }
    auto* note = FForm->findChild<QLabel*>(QStringLiteral("UpdateNoteLabel"));
    QVERIFY(note != nullptr);
    QTRY_COMPARE(note->palette().color(QPalette::WindowText), expected);
    const QColor background = FForm->palette().color(FForm->backgroundRole());
    // What WCAG asks of text: 4.5:1.
    QVERIFY2(ContrastRatio(note->palette().color(QPalette::WindowText), background) >= 4.5,
             qPrintable(QString::number(ContrastRatio(note->palette().color(QPalette::WindowText), background))));
    // Shown by a write, it keeps that colour.
    QTest::mouseClick(FForm->ui()->BtnUpdateSetting, Qt::LeftButton);
    QTRY_COMPARE(ShownUpdateNote(*FForm), QStringLiteral("SignalNowExpress に書き込みました。"));
    QCOMPARE(note->palette().color(QPalette::WindowText), expected);
}

PELMOR_FORM_TEST_MAIN(TestFormAccess, RegisterFakeMapsScheme())

#include "TestFormAccess.moc"
