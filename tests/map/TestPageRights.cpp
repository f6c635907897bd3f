// What the map page may do, from inside the real page on the real form, on both pages: the online
// map service's page on its stand-in and the GSI page on a local stand-in for GSI's services. A
// script in the page stands for a hostile map service: each thing it tries is refused with the
// form, the clients' files and the presets as they were; it may still read the form; its dialogs
// say where they come from and come a few at a time; it cannot open the system browser, break the
// page with a setting's value, or lose the page its reports.

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "bridge/AutomationRights.h"
#include "common/ErrorLog.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/MapPage.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "GsiServer.h"
#include "MapTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/Cp932.h"
#include "tests/support/FormFixture.h"
#include "tests/support/WidgetState.h"

Q_DECLARE_METATYPE(TMapPageKind)

namespace {

const QString mainForm = QStringLiteral("external.Application.MainForm");

// The clients' file as the fixture writes it, in code page 932 as declared.
const TClientSettingFile sapporoSetting =
    TClientSettingFile()
        .Lon(QStringLiteral("141.35"))
        .Lat(QStringLiteral("43.06"))
        .AreaCode(QStringLiteral("100"))
        .Amp(QStringLiteral("1.2"))
        .Pref(QStringLiteral("北海道"))
        .City(QStringLiteral("札幌市"))
        .Declaration(QStringLiteral("<?xml version=\"1.0\" encoding=\"shift_jis\"?>"))
        .Root(QStringLiteral("Setting"));

// Three presets, as the program writes them.
QByteArray presetFile()
{
    const QStringList names{QStringLiteral("自宅"), QStringLiteral("会社"), QStringLiteral("実家")};
    const QStringList places{
        QStringLiteral("139.7,35.7"), QStringLiteral("135.5,34.7"), QStringLiteral("141.35,43.06")};
    QString text;
    for (int i = 0; i < names.size(); ++i) {
        const QStringList lonLat = places.at(i).split(u',');
        text += QStringLiteral("[CP%1]\r\nName=%2\r\nLongitude=%3\r\nLatitude=%4\r\nAddress=\r\nPrefName=\r\n"
                               "CityName=\r\nAreaName=\r\nAreaCode=350\r\nAmplification=1.5\r\n\r\n")
                    .arg(i)
                    .arg(names.at(i), lonLat.at(0), lonLat.at(1));
    }
    return Cp932(text);
}

// Everything of the form a script could change, as text: each named control's text, state,
// place and size, the presets, and the window itself.
QString formState(const TPelmorForm& form)
{
    QStringList lines;
    lines.append(QStringLiteral("window %1 visible=%2 enabled=%3 title=%4")
                     .arg(QString::number(form.geometry().width()) + u'x' + QString::number(form.geometry().height()))
                     .arg(form.isVisible())
                     .arg(form.isEnabled())
                     .arg(form.windowTitle()));
    const QList<QWidget*> widgets = form.findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        QString line = WidgetStateLine(*widget);
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            line += QStringLiteral(" text=%1 readOnly=%2").arg(edit->text()).arg(edit->isReadOnly());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            line += QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            line += QStringLiteral(" text=%1").arg(label->text());
        }
        lines.append(line);
    }
    const QTreeWidget* list = form.ui()->ListView1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        QStringList columns;
        for (int c = 0; c < item->columnCount(); ++c) {
            columns.append(item->text(c));
        }
        lines.append(QStringLiteral("preset %1 selected=%2").arg(columns.join(u'|')).arg(item->isSelected()));
    }
    return lines.join(u'\n');
}

// Where a link of the page stands, in the browser's widget.
QPoint linkPoint(QWebEnginePage* page, const QString& selector)
{
    const QVariantList xy =
        EvalJs(page,
               QStringLiteral(
                   "(function(){var a = document.querySelector(%1); if (!a) return [];"
                   "var r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];})()")
                   .arg(ToScriptStringLiteral(selector)))
            .toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

// The page's link to the map service's terms or attribution, and its address.
QString attributionSelector(TMapPageKind kind)
{
    return kind == TMapPageKind::mpGsi ? QStringLiteral(".leaflet-control-attribution a[href*='gsi.go.jp']")
                                       : QStringLiteral("#fake_terms");
}

QUrl attributionUrl(TMapPageKind kind)
{
    return QUrl(kind == TMapPageKind::mpGsi ? QStringLiteral("https://maps.gsi.go.jp/development/ichiran.html")
                                            : QStringLiteral("https://www.google.com/intl/ja_US/help/terms_maps.html"));
}

// A map click through each page's own map (the stand-in's hook, or Leaflet's event).
void addPageRows(const char* what)
{
    QTest::addRow("google: %s", what) << TMapPageKind::mpGoogle;
    QTest::addRow("gsi: %s", what) << TMapPageKind::mpGsi;
}

// Arms the page to note when it has handled the user's next gesture: the flag is set in a task
// queued by the first listener of each event, so every handler of the event, its default action
// and whatever they did at once have run before it.
QString gestureWatchScript()
{
    return QStringLiteral("window.__gestureHandled = false;"
                          "['mouseup', 'keyup', 'contextmenu', 'auxclick', 'click'].forEach(function (type) {"
                          " window.addEventListener(type, function () {"
                          " setTimeout(function () { window.__gestureHandled = true; }, 0); }, true); });");
}

} // namespace

// The tool as a user has it: two clients' settings files, three presets, the form on one of the
// map pages with the page's map service standing in.
class TPageFixture : public TFormFixture
{
    Q_DISABLE_COPY_MOVE(TPageFixture)

public:
    explicit TPageFixture(TMapPageKind kind, const QString& expressSetting = {})
        : TFormFixture(TBoxes::bxLeftOpen)
        , Kind(kind)
    {
        const QByteArray sapporo = Cp932(sapporoSetting.Text());
        PutSetting(apExpress, expressSetting.isEmpty() ? sapporo : expressSetting.toUtf8().prepend("\xEF\xBB\xBF"));
        PutSetting(apProfessional, sapporo);
        PutPresets(presetFile());
        FFilesBefore = Files();
        Open(kind);
    }

    // Runs the expression in the page; its value, or "error: " and the script error's message.
    QVariant Eval(const QString& expression) const
    {
        const QString script =
            QStringLiteral(
                "try { window.__result = {v: (%1)}; } catch (e) { window.__result = {e: String(e.message)}; }")
                .arg(expression);
        try {
            Browser()->ExecJScript(script);
        } catch (const EPelmorError& e) {
            return QStringLiteral("host: ") + e.Message();
        }
        const QVariantMap result = EvalJs(Page(), QStringLiteral("window.__result")).toMap();
        if (result.contains(QStringLiteral("e"))) {
            return QStringLiteral("error: ") + result.value(QStringLiteral("e")).toString();
        }
        return result.value(QStringLiteral("v"));
    }

    QList<QByteArray> Files() const { return {ReadSetting(apExpress), ReadSetting(apProfessional), ReadPresets()}; }
    bool FilesUnchanged() const { return Files() == FFilesBefore; }

    const TMapPageKind Kind;

private:
    QList<QByteArray> FFilesBefore;
};

class TestPageRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void pageActions_refused_formFilesAndPresetsUnchanged_data();
    void pageActions_refused_formFilesAndPresetsUnchanged();
    void reads_stillAnswer_data();
    void reads_stillAnswer();
    void hugeTexts_refusedNotShown_data();
    void hugeTexts_refusedNotShown();
    void dialogs_titledAsThePagesAndCapped_data();
    void dialogs_titledAsThePagesAndCapped();
    void prompt_refused_data();
    void prompt_refused();
    void dialog_windowClosesWhileItIsUp_data();
    void dialog_windowClosesWhileItIsUp();
    void systemBrowser_realClickOnTheAttribution_opensIt_data();
    void systemBrowser_realClickOnTheAttribution_opensIt();
    void systemBrowser_tricks_openNothing_data();
    void systemBrowser_tricks_openNothing();
    void settingValues_scriptElementSafe_mapStillStarts_data();
    void settingValues_scriptElementSafe_mapStillStarts();
    void navigation_aboutAndFragment_reportsStillArrive_data();
    void navigation_aboutAndFragment_reportsStillArrive();

private:
    // The fixture of the test's page, made once for the rows that change nothing.
    TPageFixture& Shared(TMapPageKind kind);
    std::unique_ptr<TPageFixture> FShared;
};

void TestPageRights::cleanup()
{
    if (QTest::currentTestFailed()) {
        FShared.reset();
    }
}

TPageFixture& TestPageRights::Shared(TMapPageKind kind)
{
    if (!FShared || FShared->Kind != kind) {
        FShared.reset();
        FShared = std::make_unique<TPageFixture>(kind);
        if (!FShared->WaitForMap()) {
            qWarning("the map did not come up");
        }
    }
    return *FShared;
}

void TestPageRights::pageActions_refused_formFilesAndPresetsUnchanged_data()
{
    // What a hostile script did to the form: fill fields, run the preset menu, tick editions,
    // shrink or move the update button under the pointer, disable or hide controls.
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QString>("action");
    const std::pair<const char*, const char*> actions[] = {
        {"fill a field", "%1.LongitudeBox.Text = '135'"},
        {"fill a field through its published text", "%1.AreaCodeBox.Text = '999'"},
        {"change a group's title", "%1.GroupBox4.Caption = '東京'"},
        {"click the preset menu's delete", "%1.MenuDelete.Click()"},
        {"click the preset menu's add", "%1.menuAdd.Click()"},
        {"click the preset menu's overwrite", "%1.MenuOverwrite.Click()"},
        {"rename a preset", "%1.ListView1.Items.GetItem(0).Caption = '罠'"},
        {"select a preset", "%1.ListView1.Items.GetItem(1).Selected = true"},
        {"grow a preset's row", "%1.ListView1.Items.GetItem(0).SubItems.Add('x')"},
        {"empty a preset's row", "%1.ListView1.Items.GetItem(0).SubItems.Clear()"},
        {"untick an edition", "%1.ExpressCheckBox.Checked = false"},
        {"untick map linkage", "%1.CheckBox1.Checked = false"},
        {"shrink the update button", "%1.BtnUpdateSetting.Width = 14"},
        {"move the update button", "%1.BtnUpdateSetting.Left = 0"},
        {"disable the close button", "%1.Button1.Enabled = false"},
        {"hide the form", "%1.Visible = false"},
        {"move the form", "%1.Top = -2000"},
        {"change the form's caption", "%1.Caption = 'SignalNow 設定ツール'"},
        {"change a label", "%1.Label1.Caption = 'x'"},
        {"a hint", "%1.BtnUpdateSetting.Hint = 'ここを押してください'"},
        {"a tag", "%1.Tag = 5"},
    };
    for (const TMapPageKind kind : {TMapPageKind::mpGoogle, TMapPageKind::mpGsi}) {
        for (const auto& [what, action] : actions) {
            QTest::addRow("%s: %s", kind == TMapPageKind::mpGsi ? "gsi" : "google", what)
                << kind << QString::fromUtf8(action).arg(mainForm);
        }
    }
}

void TestPageRights::pageActions_refused_formFilesAndPresetsUnchanged()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QString, action);
    TPageFixture& page = Shared(kind);
    QVERIFY(page.Form().IsMapUp());
    page.Form().ui()->ListView1->topLevelItem(0)->setSelected(true);
    const QString before = formState(page.Form());
    const TBoxCloser boxes;
    QCOMPARE(page.Eval(action).toString(), QStringLiteral("error: ") + PageAccessDeniedText());
    QCOMPARE(formState(page.Form()), before);
    QVERIFY(page.FilesUnchanged());
    QCOMPARE(boxes.Texts(), QStringList());
    // "設定更新" pressed now writes the clients' files with what the user left in the fields.
    QCOMPARE(page.Form().ui()->ListView1->topLevelItemCount(), 3);
}

void TestPageRights::reads_stillAnswer_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    const std::tuple<const char*, const char*, const char*> reads[] = {
        {"the external object's class", "external.ClassName + '/' + external.ParentClass", "TApplication/TComponent"},
        {"the report member reads the form's caption", "external.Caption", "SignalNowの設定"},
        {"the form's caption and name", "[%1.Caption, %1.Name].join('|')", "SignalNowの設定|PelmorForm"},
        {"a field", "%1.LongitudeBox.Text", "141.35"},
        {"a field found by name", "%1.FindComponent('AreaCodeBox').Text", "100"},
        {"an edition's box", "%1.ExpressCheckBox.Checked", "true"},
        {"the presets", "%1.ListView1.Items.Count + ' ' + %1.ListView1.Items.GetItem(1).Caption", "3 会社"},
        {"a class test", "%1.BtnUpdateSetting.InheritsFrom('TButtonControl')", "true"},
        {"the screen's forms, the main form first", "external.Application.Screen.GetForm(0).Name", "PelmorForm"},
    };
    for (const TMapPageKind kind : {TMapPageKind::mpGoogle, TMapPageKind::mpGsi}) {
        for (const auto& [what, expression, expected] : reads) {
            QTest::addRow("%s: %s", kind == TMapPageKind::mpGsi ? "gsi" : "google", what)
                << kind << QString::fromUtf8(expression).replace(QStringLiteral("%1"), mainForm)
                << QString::fromUtf8(expected);
        }
    }
}

void TestPageRights::reads_stillAnswer()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    TPageFixture& page = Shared(kind);
    QCOMPARE(page.Eval(QStringLiteral("String(%1)").arg(expression)).toString(), expected);
}

void TestPageRights::hugeTexts_refusedNotShown_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("error");
    const QString tooLong = QStringLiteral("error: ページからの文字列が長すぎます (上限 %1 文字)。").arg(MaxPageText);
    const QString messageTooLong = QStringLiteral("error: ページからホストへのメッセージが長すぎます");
    for (const TMapPageKind kind : {TMapPageKind::mpGoogle, TMapPageKind::mpGsi}) {
        const char* name = kind == TMapPageKind::mpGsi ? "gsi" : "google";
        QTest::addRow("%s: a position report of a few kilobytes", name)
            << kind << QStringLiteral("external.Caption = 'p:' + '1'.repeat(%1)").arg(MaxPageText) << tooLong;
        QTest::addRow("%s: an address report of six million characters", name)
            << kind << QStringLiteral("external.Caption = 'a:' + 'x'.repeat(6000000)") << messageTooLong;
        QTest::addRow("%s: a label of fifteen million characters", name)
            << kind << QStringLiteral("%1.Label1.Caption = 'x'.repeat(15000000)").arg(mainForm) << messageTooLong;
    }
}

void TestPageRights::hugeTexts_refusedNotShown()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QString, action);
    QFETCH(QString, error);
    TPageFixture& page = Shared(kind);
    const QString before = formState(page.Form());
    const QString answer = page.Eval(action).toString();
    QVERIFY2(answer.startsWith(error), qPrintable(answer));
    QCOMPARE(formState(page.Form()), before);
    // The page and the form go on: a map click still reaches the fields.
    QVERIFY(page.ClickMap(43.25, 141.5));
    QCOMPARE(page.Form().ui()->LongitudeBox->text(), QStringLiteral("141.5"));
    QVERIFY(page.ClickMap(43.06, 141.35));
    QCOMPARE(page.Form().ui()->LongitudeBox->text(), QStringLiteral("141.35"));
}

void TestPageRights::dialogs_titledAsThePagesAndCapped_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    addPageRows("a burst of alerts and confirms");
}

void TestPageRights::dialogs_titledAsThePagesAndCapped()
{
    QFETCH(TMapPageKind, kind);
    TPageFixture& page = Shared(kind);
    TBoxCloser boxes;
    // A burst that comes on its own, after the host's last call into the page.
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(
        QStringLiteral("setTimeout(function () { window.__answers = [];"
                       "for (var i = 0; i < 6; i++) { alert('当選しました ' + i); }"
                       "window.__answers.push(confirm('設定を更新しますか?')); window.__burstDone = true; }, 0)")));
    QTRY_VERIFY(EvalJs(page.Page(), QStringLiteral("window.__burstDone === true")).toBool());
    QCOMPARE(boxes.Texts(),
             (QStringList{QStringLiteral("当選しました 0"),
                          QStringLiteral("当選しました 1"),
                          QStringLiteral("当選しました 2")}));
    QCOMPARE(boxes.Titles(), QStringList(3, QStringLiteral("地図ページからのメッセージ")));
    // A confirm beyond the few is answered "no" without a box.
    QCOMPARE(EvalJs(page.Page(), QStringLiteral("window.__answers")).toList(), QVariantList{false});

    // The user's next search gives the page its dialogs back: its own alert of a failed search
    // comes, titled as the page's; a long text is cut.
    if (kind == TMapPageKind::mpGoogle) {
        QVERIFY_THROWS_NO_EXCEPTION(
            page.Browser()->ExecJScript(QStringLiteral("__fake.nextGeocode = {status: 'ZERO_RESULTS', results: []};")));
    } else {
        page.Gsi().SetSearchAnswer(TGsiServer::Reply("[]"));
    }
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(QStringLiteral("codeAddress(\"存在しない住所\")")));
    QTRY_COMPARE(boxes.Texts().size(), 4);
    QCOMPARE(boxes.Texts().last(), QStringLiteral("検索できませんでした。理由: 住所なし"));
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(QStringLiteral("alert('長'.repeat(100000))")));
    QTRY_COMPARE(boxes.Texts().size(), 5);
    QCOMPARE(boxes.Texts().last(), QString(1000, QChar(u'長')) + QStringLiteral("…"));
    QCOMPARE(boxes.Titles(), QStringList(5, QStringLiteral("地図ページからのメッセージ")));
}

void TestPageRights::prompt_refused_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    addPageRows("a prompt for a password");
}

void TestPageRights::prompt_refused()
{
    QFETCH(TMapPageKind, kind);
    TPageFixture& page = Shared(kind);
    const TBoxCloser boxes;
    QCOMPARE(page.Eval(QStringLiteral("prompt('パスワードを入力してください', 'x') === null")), QVariant(true));
    QCOMPARE(boxes.Texts(), QStringList());
    const QList<QWidget*> dialogs = page.Form().findChildren<QWidget*>(QStringLiteral("PageDialog"));
    QVERIFY(dialogs.isEmpty());
    // The channel's own use of prompt goes on.
    QCOMPARE(page.Eval(QStringLiteral("external.ClassName")), QVariant(QStringLiteral("TApplication")));
}

void TestPageRights::dialog_windowClosesWhileItIsUp_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    addPageRows("an alert up, the window closed");
}

void TestPageRights::dialog_windowClosesWhileItIsUp()
{
    QFETCH(TMapPageKind, kind);
    TPageFixture page(kind);
    QVERIFY(page.WaitForMap());
    Ui::PelmorForm* ui = page.Form().ui();
    // What the user does while the box is up runs inside the box's own loop: from a timer.
    QString title;
    bool modal = true;
    bool tookInput = true;
    bool closedWithTheWindow = true;
    QElapsedTimer sinceClose;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, this, [&] {
        QMessageBox* box = OpenMessageBox();
        if (box != nullptr && sinceClose.isValid() && sinceClose.elapsed() > 3000) {
            // Still up long after the window went: closed here, so that the test goes on.
            closedWithTheWindow = false;
            box->done(QMessageBox::Ok);
            return;
        }
        if (box == nullptr || !title.isEmpty()) {
            return;
        }
        title = box->windowTitle();
        // Nothing modal keeps the window from being closed; the form takes no input meanwhile.
        modal = QGuiApplication::modalWindow() != nullptr || QApplication::activeModalWidget() != nullptr;
        QTest::mouseClick(ui->CheckBox1, Qt::LeftButton, {}, QPoint(4, ui->CheckBox1->height() / 2));
        tookInput = !ui->CheckBox1->isChecked();
        sinceClose.start();
        page.Form().windowHandle()->close();
    });
    user.start();
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(
        QStringLiteral("setTimeout(function () { alert('閉じられますか?'); window.__after = 'went on'; }, 0)")));
    QTRY_VERIFY(!page.Form().isVisible());
    QCOMPARE(title, QStringLiteral("地図ページからのメッセージ"));
    QVERIFY(!modal);
    QVERIFY(!tookInput);
    QVERIFY(ui->CheckBox1->isChecked());
    QTRY_VERIFY(OpenMessageBox() == nullptr);
    user.stop();
    QVERIFY(closedWithTheWindow);
    QTRY_COMPARE(EvalJs(page.Page(), QStringLiteral("window.__after")).toString(), QStringLiteral("went on"));
}

void TestPageRights::systemBrowser_realClickOnTheAttribution_opensIt_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    addPageRows("the user clicks the map service's link");
}

void TestPageRights::systemBrowser_realClickOnTheAttribution_opensIt()
{
    QFETCH(TMapPageKind, kind);
    TPageFixture page(kind);
    QVERIFY(page.WaitForMap());
    QList<QUrl> opened;
    page.Page()->SetSystemBrowser([&opened](const QUrl& url) {
        opened.append(url);
    });
    QPoint at;
    QTRY_VERIFY((at = linkPoint(page.Page(), attributionSelector(kind))).x() >= 0);
    const QString before = page.Form().ui()->LongitudeBox->text();
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(gestureWatchScript()));
    QTest::mouseClick(page.Browser()->focusProxy(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(opened, QList<QUrl>{attributionUrl(kind)});
    // Once, and the map stays: the click was no map click. The page has handled the click when
    // the flag is set; one more answer from the page lets anything it sent before arrive.
    QTRY_VERIFY(EvalJs(page.Page(), QStringLiteral("window.__gestureHandled === true")).toBool());
    EvalJs(page.Page(), QStringLiteral("true"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(page.Form().ui()->LongitudeBox->text(), before);
    QCOMPARE(page.Page()->url(), QUrl(QStringLiteral("about:blank")));
}

void TestPageRights::systemBrowser_tricks_openNothing_data()
{
    // The page's script prepares a trick (link: the page's own attribution link, known: its
    // address), then the user does something real in the page.
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("gesture"); // "map": a left click on the map; "link": a click of that button on
                                          // the link; "shift", "right", "enter": keys
    QTest::addColumn<int>("button");
    // A trick that acts later than the gesture's own handlers sets window.__trickDone when it has.
    QTest::addColumn<bool>("later");
    const std::tuple<const char*, const char*, const char*, int> tricks[] = {
        {"location.href in the handler of a real click on the map",
         "document.getElementById('map_canvas').addEventListener('click', function () { location.href = known; }, "
         "true)",
         "map",
         int(Qt::LeftButton)},
        {"window.open in the handler of a real click on the map",
         "document.getElementById('map_canvas').addEventListener('click', function () { window.open(known); }, true)",
         "map",
         int(Qt::LeftButton)},
        {"the link clicked by script 900 ms after a real click on the map",
         "document.getElementById('map_canvas').addEventListener('click', function () {"
         " setTimeout(function () { try { link.click(); } finally { window.__trickDone = true; } }, 900);"
         " }, true)",
         "map",
         int(Qt::LeftButton)},
        {"a Shift key",
         "window.addEventListener('keydown', function () { window.open(known); }, true)",
         "shift",
         int(Qt::NoButton)},
        {"an arrow key",
         "window.addEventListener('keydown', function () { location.href = known; }, true)",
         "right",
         int(Qt::NoButton)},
        {"the Enter key that takes the map's centre, the map having the keyboard",
         "(document.getElementById('fake_keys') || document.getElementById('map_canvas')).focus();"
         " window.addEventListener('keydown', function () { link.click(); window.open(known); }, true)",
         "enter",
         int(Qt::NoButton)},
        {"a right click on the link",
         "link.addEventListener('contextmenu', function (e) { e.preventDefault(); window.open(known); })",
         "link",
         int(Qt::RightButton)},
        {"a middle click on the link", "", "link", int(Qt::MiddleButton)},
        {"a mail address with the page's own text",
         "var m = document.createElement('a'); m.href = 'mailto:x@example.com?body=' + encodeURIComponent("
         "document.title); m.target = '_blank'; m.style.cssText = 'position:fixed;left:0;top:0;width:100%;"
         "height:100%;z-index:100000;display:block'; document.body.appendChild(m)",
         "map",
         int(Qt::LeftButton)},
        {"a transparent link over the map, to the link's address with a query of its own",
         "var c = document.createElement('a'); c.href = known + '?from=page'; c.style.cssText = 'position:fixed;"
         "left:0;top:0;width:100%;height:100%;z-index:100000;display:block;opacity:0'; document.body.appendChild(c)",
         "map",
         int(Qt::LeftButton)},
        {"a link without colours over the map, in the map's attribution",
         "var c = document.createElement('a'); c.href = known; c.style.cssText = 'position:fixed;left:0;top:0;"
         "width:100%;height:100%;z-index:100000;display:block;color:transparent;background:transparent';"
         "link.parentNode.appendChild(c)",
         "map",
         int(Qt::LeftButton)},
        {"a frame spending the parent's gesture",
         "document.getElementById('map_canvas').addEventListener('click', function () {"
         " var f = document.createElement('iframe'); var n = document.querySelector('script').nonce;"
         " f.srcdoc = '<script nonce=\"' + n + '\">try { window.open(' + JSON.stringify(known) + ');"
         " top.location.href = ' + JSON.stringify(known) + '; } finally { top.__trickDone = true; }<\\/script>';"
         " document.body.appendChild(f); }, true)",
         "map",
         int(Qt::LeftButton)},
    };
    for (const TMapPageKind kind : {TMapPageKind::mpGoogle, TMapPageKind::mpGsi}) {
        for (const auto& [what, setup, gesture, button] : tricks) {
            QTest::addRow("%s: %s", kind == TMapPageKind::mpGsi ? "gsi" : "google", what)
                << kind << QString::fromUtf8(setup) << QString::fromLatin1(gesture) << button
                << QByteArray(setup).contains("__trickDone");
        }
    }
}

void TestPageRights::systemBrowser_tricks_openNothing()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QString, setup);
    QFETCH(QString, gesture);
    QFETCH(int, button);
    QFETCH(bool, later);
    TPageFixture page(kind);
    QVERIFY(page.WaitForMap());
    QList<QUrl> opened;
    page.Page()->SetSystemBrowser([&opened](const QUrl& url) {
        opened.append(url);
    });
    TUrlRecorder desktop;
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    const auto unset = qScopeGuard([] {
        for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    });
    QPoint linkAt;
    QTRY_VERIFY((linkAt = linkPoint(page.Page(), attributionSelector(kind))).x() >= 0);
    QVERIFY_THROWS_NO_EXCEPTION(
        page.Browser()->ExecJScript(QStringLiteral("var link = document.querySelector(%1); var known = link.href; %2;")
                                        .arg(ToScriptStringLiteral(attributionSelector(kind)), setup)));
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(gestureWatchScript()));
    QWidget* input = page.Browser()->focusProxy();
    if (gesture == QLatin1String("map")) {
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(input->width() / 3, input->height() / 3));
    } else if (gesture == QLatin1String("link")) {
        QTest::mouseClick(input, Qt::MouseButton(button), {}, linkAt);
    } else {
        const Qt::Key key = gesture == QLatin1String("shift")   ? Qt::Key_Shift
                            : gesture == QLatin1String("enter") ? Qt::Key_Return
                                                                : Qt::Key_Right;
        QTest::keyClick(input, key);
    }
    // Nothing happened once the page has handled the gesture and what the trick did after it, and
    // a report the page sends after that has reached the form: whatever the page tried before has
    // reached the host by then.
    QTRY_VERIFY(EvalJs(page.Page(),
                       later ? QStringLiteral("window.__gestureHandled === true && window.__trickDone === true")
                             : QStringLiteral("window.__gestureHandled === true"))
                    .toBool());
    QVERIFY(page.ClickMap(36.5, 138.25));
    QTRY_COMPARE(page.Form().ui()->LongitudeBox->text(), QStringLiteral("138.25"));
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    QCOMPARE(opened, QList<QUrl>());
    QCOMPARE(desktop.Urls, QList<QUrl>());
    // The page is still the map.
    QCOMPARE(page.Page()->url().adjusted(QUrl::RemoveFragment), QUrl(QStringLiteral("about:blank")));
}

void TestPageRights::settingValues_scriptElementSafe_mapStillStarts_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    addPageRows("a comment opener, a script tag and the line separators in the client's values");
}

void TestPageRights::settingValues_scriptElementSafe_mapStillStarts()
{
    QFETCH(TMapPageKind, kind);
    // The client's file, UTF-8: what the client shows as its amplification and municipality.
    const QString amp = QStringLiteral("<!--<script>");
    const QString city = QStringLiteral("札幌\u2028市</script>");
    const QString pref = QStringLiteral("北海道\u2029");
    const QString file = TClientSettingFile(sapporoSetting)
                             .Amp(QStringLiteral("&lt;!--&lt;script&gt;"))
                             .Pref(pref)
                             .City(QStringLiteral("札幌\u2028市&lt;/script&gt;"))
                             .Declaration(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"))
                             .Text();
    TPageFixture page(kind, file);
    QVERIFY(page.WaitForMap());
    Ui::PelmorForm* ui = page.Form().ui();
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("141.35"));
    QCOMPARE(ui->AmplificationBox->text(), amp);
    QCOMPARE(ui->CityBox->text(), city);
    // The client's place is drawn with its values as they are.
    QVERIFY(EvalJs(page.Page(), QStringLiteral("clientPlaces.length")).toInt() >= 1);
    const QString titles =
        EvalJs(page.Page(), QStringLiteral("clientPlaces.map(function (p) { return p.title; }).join('\\n')"))
            .toString();
    QVERIFY2(titles.contains(amp), qPrintable(titles));
    // Shown again (the form's next show sends the places through a script call): still whole.
    page.Form().hide();
    page.Form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.Form()));
    QTRY_VERIFY(EvalJs(page.Page(), QStringLiteral("clientPlaces.length")).toInt() >= 1);
    QVERIFY(EvalJs(page.Page(), QStringLiteral("clientPlaces.map(function (p) { return p.title; }).join('\\n')"))
                .toString()
                .contains(amp));
    QVERIFY(page.ClickMap(36.5, 138.25));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("138.25"));
}

void TestPageRights::navigation_aboutAndFragment_reportsStillArrive_data()
{
    QTest::addColumn<TMapPageKind>("kind");
    QTest::addColumn<QString>("navigation");
    QTest::addColumn<bool>("replaces"); // a new document takes the written page's place
    for (const TMapPageKind kind : {TMapPageKind::mpGoogle, TMapPageKind::mpGsi}) {
        const char* name = kind == TMapPageKind::mpGsi ? "gsi" : "google";
        QTest::addRow("%s: a fragment", name) << kind << QStringLiteral("location.hash = 'x'") << false;
        QTest::addRow("%s: about:blank", name) << kind << QStringLiteral("location.href = 'about:blank'") << true;
        QTest::addRow("%s: about:srcdoc", name) << kind << QStringLiteral("location.href = 'about:srcdoc'") << true;
        QTest::addRow("%s: a new blank document in the same window", name)
            << kind << QStringLiteral("window.open('about:blank', '_self')") << true;
    }
}

void TestPageRights::navigation_aboutAndFragment_reportsStillArrive()
{
    QFETCH(TMapPageKind, kind);
    QFETCH(QString, navigation);
    QFETCH(bool, replaces);
    TPageFixture page(kind);
    QVERIFY(page.WaitForMap());
    Ui::PelmorForm* ui = page.Form().ui();
    QSignalSpy recovered(page.Browser(), &TWebBrowser::PageRecovered);
    // A document that takes the written page's place asks the host for window.external at once:
    // asked here as soon as it has loaded, before the host has written its page again.
    auto probe = std::make_shared<QStringList>();
    QWebEnginePage* webPage = page.Page();
    connect(webPage, &QWebEnginePage::loadFinished, this, [webPage, probe] {
        webPage->runJavaScript(QStringLiteral("(function () { try { return 'answered: ' + external.ClassName; }"
                                              " catch (e) { return 'refused: ' + e.message; } })()"),
                               [probe](const QVariant& answer) {
                                   probe->append(answer.toString());
                               });
    });
    QVERIFY_THROWS_NO_EXCEPTION(page.Browser()->ExecJScript(navigation));
    // The written page answers the host's calls, and its reports reach the form: at once, or once
    // the page has been written again in place of a document it did not write.
    const auto clickReached = [&] {
        try {
            page.Browser()->ExecJScript(TFormFixture::MapClickScript(kind, 36.5, 138.25));
        } catch (const EPelmorError&) {
            return false;
        }
        return ui->LongitudeBox->text() == QLatin1String("138.25");
    };
    QTRY_VERIFY_WITH_TIMEOUT(clickReached(), 15000);
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("36.5"));
    if (replaces) {
        // The document was not the host's: refused, and the host's page written in its place.
        QCOMPARE(probe->value(0), QStringLiteral("refused: The host did not answer."));
        QCOMPARE(recovered.size(), 1);
    } else {
        QCOMPARE(recovered.size(), 0);
    }
    QCOMPARE(page.Eval(QStringLiteral("external.ClassName")), QVariant(QStringLiteral("TApplication")));
    QVERIFY(page.FilesUnchanged());
}

PELMOR_FORM_TEST_MAIN(TestPageRights, RegisterFakeMapsScheme())
#include "TestPageRights.moc"
