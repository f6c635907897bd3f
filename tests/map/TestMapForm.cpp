// The map pages on the real settings form: written on the first show, their reports reach the
// form through PelmorUnit's TApplicationWrapper. The online map service's page runs on the
// stand-in for its API, the GSI page on a local server standing in for the GSI services. With
// PELMOR_SCREENSHOT set to a file name, the form is saved there once the page has painted; run
// one row of the first-show test for one page (docs/map-page.png: "google", docs/form-gsi.png:
// "gsi"; the offline test saves the form with its panel's note).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "bridge/Automation.h"
#include "bridge/AutomationMembers.h"
#include "bridge/AutomationValues.h"
#include "common/ErrorLog.h"
#include "common/Messages.h"
#include "map/MapPage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "GsiServer.h"
#include "MapTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/support/FormFixture.h"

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

Q_DECLARE_METATYPE(TMapPageKind)

namespace {
// A member read through the dispatcher, as the page's script reads it.
struct TMemberRead
{
    HRESULT Code = S_OK;
    QVariant Value;
    QString Failure;
};

TMemberRead readMember(TAutoObjectDispatch* object,
                       const QString& name,
                       const QVariantList& args = {},
                       std::uint16_t flags = DISPATCH_PROPERTYGET)
{
    TMemberRead read;
    QList<int> ids;
    read.Code = object->GetIDsOfNames({name}, &ids);
    if (read.Code != S_OK) {
        return read;
    }
    TDispParams params;
    params.Positional = args;
    TExcepInfo excep;
    read.Code = object->Invoke(ids.value(0), flags, params, &read.Value, &excep);
    read.Failure = excep.Description;
    return read;
}

TDispatchRef objectOf(const TMemberRead& read)
{
    return read.Value.value<TDispatchRef>();
}

QObject* wrappedOf(const TDispatchRef& object)
{
    auto* wrapper = qobject_cast<TObjectWrapper*>(object ? object->Instance() : nullptr);
    return wrapper != nullptr ? wrapper->Object() : nullptr;
}

// Every property a host object answers to: its wrapper's own and those its object's class role
// publishes (PublishedProperties), each name once.
QStringList readableMembers(const TDispatchRef& object)
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!names.contains(name, Qt::CaseInsensitive)) {
            names.append(name);
        }
    };
    for (const QMetaObject* level = object->Instance()->metaObject(); level != &QObject::staticMetaObject;
         level = level->superClass()) {
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            add(QString::fromLatin1(level->property(i).name()));
        }
    }
    for (TClass c = ClassOfObject(wrappedOf(object)); c != nullptr; c = c->ClassParent()) {
        for (const TPublishedPropertyRec& row : PublishedProperties()) {
            if (c->ClassName() == QLatin1String(row.ClassRole)) {
                add(QString::fromLatin1(row.Name));
            }
        }
    }
    return names;
}

// Reads every readable member of the object, and of the value objects made for those reads (a
// list's items, a font); failures are collected as "path: message".
void readEveryMember(const TDispatchRef& object, const QString& path, int depth, int* reads, QStringList* failures)
{
    for (const QString& name : readableMembers(object)) {
        const TMemberRead read = readMember(object.get(), name);
        ++*reads;
        if (read.Code != S_OK) {
            failures->append(
                QStringLiteral("%1.%2: %3 %4").arg(path, name).arg(quint32(read.Code), 0, 16).arg(read.Failure));
            continue;
        }
        const TDispatchRef value = objectOf(read);
        if (depth > 0 && value && qobject_cast<TAutoValue*>(wrappedOf(value)) != nullptr) {
            readEveryMember(value, path + u'.' + name, depth - 1, reads, failures);
        }
    }
}

// What the screen shows of a control (the window's pixels), not what the control would paint.
QImage onScreen(QWidget* control)
{
    const QPoint at = control->mapTo(control->window(), QPoint(0, 0));
    return control->screen()
        ->grabWindow(control->window()->winId(), at.x(), at.y(), control->width(), control->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// An image less its outer pixels: where a control's rounded corners blend with what lies
// behind it (the screen shows its parent there, a control's own rendering its palette).
QImage inside(const QImage& image)
{
    constexpr int border = 3;
    return image.convertToFormat(QImage::Format_RGB32).copy(image.rect().adjusted(border, border, -border, -border));
}

// The form's widgets that have a native window of their own.
QSet<QWidget*> nativeWidgets(QWidget* form)
{
    QSet<QWidget*> found;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!widget->isWindow() && widget->internalWinId() != 0) {
            found.insert(widget);
        }
    }
    return found;
}
} // namespace

class TestMapForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstShow_writesThePage_reportsReachTheForm_data();
    void firstShow_writesThePage_reportsReachTheForm();
    void gsi_offline_panelSaysSo_addressSearchStillWorks();
    void external_isTheApplicationWrapper();
    void external_reachesTheFormAsTheClassModelPublishesIt_data();
    void external_reachesTheFormAsTheClassModelPublishesIt();
    void pageCall_beforeTheMapIsUp_noWaitForTheMapInside();
    void everyMemberRead_formStillPaintsTypedText();
    void application_ownsTheFormAlone();
    void components_ofTheDesignWithTheirKinds();

private:
    // The form on the online map service's page (on the stand-in for its API, which keeps every
    // other address from the page), shown, once the page's first report has set the coordinates
    // of the start; false when it did not come.
    [[nodiscard]] bool showForm();

    std::unique_ptr<TFormFixture> FFixture;
};

void TestMapForm::init()
{
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
}

void TestMapForm::cleanup()
{
    FFixture.reset();
}

bool TestMapForm::showForm()
{
    TPelmorForm& form = FFixture->Open(TMapPageKind::mpGoogle);
    return QTest::qWaitForWindowExposed(&form) && QTest::qWaitFor([&form] {
               return form.ui()->LongitudeBox->text() == QLatin1String("139.6917");
           });
}

void TestMapForm::firstShow_writesThePage_reportsReachTheForm_data()
{
    QTest::addColumn<TMapPageKind>("page");
    QTest::addColumn<QString>("click"); // a click on the map at %1 (latitude), %2 (longitude)
    QTest::newRow("google") << TMapPageKind::mpGoogle << QStringLiteral("__fake.click(%1, %2)");
    QTest::newRow("gsi") << TMapPageKind::mpGsi << QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2)})");
}

void TestMapForm::firstShow_writesThePage_reportsReachTheForm()
{
    QFETCH(TMapPageKind, page);
    QFETCH(QString, click);
    TPelmorForm& form = FFixture->Open(page);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::PelmorForm* ui = form.ui();
    QTRY_COMPARE(ui->LongitudeBox->text(), QStringLiteral("139.6917"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.6894"));
    // A click on the map reaches the form before ExecJScript returns.
    EXEC_JS(form.WebBrowser1(), click.arg(QStringLiteral("34.25"), QStringLiteral("-135")));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("-135"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("34.25"));
    EXEC_JS(form.WebBrowser1(), click.arg(QStringLiteral("35.0094"), QStringLiteral("136.9658")));
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("136.9658"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.0094"));
    EXEC_JS(form.WebBrowser1(), click.arg(QStringLiteral("35.6894"), QStringLiteral("139.6917")));
    if (page == TMapPageKind::mpGsi) {
        QTRY_VERIFY(FFixture->Gsi().TileRequests() >= 4);
        QTRY_VERIFY(EvalJs(form.WebBrowser1()->page(),
                           QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.leaflet-tile'),"
                                          "function(t){return t.complete && t.naturalWidth == 256;})"))
                        .toBool());
    }

    SaveScreenshotIfAsked(form);
}

void TestMapForm::gsi_offline_panelSaysSo_addressSearchStillWorks()
{
    // Nothing listens on the services' port: no tile loads, as without a network.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TFormSettings settings = FFixture->Settings(TMapPageKind::mpGsi);
    settings.MapServices = MapServicesAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    TPelmorForm& form = FFixture->Make(settings);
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

void TestMapForm::external_isTheApplicationWrapper()
{
    QVERIFY(showForm());
    TPelmorForm& form = FFixture->Form();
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
    QVERIFY(showForm());
    TPelmorForm& form = FFixture->Form();
    TWebBrowser* browser = form.WebBrowser1();
    EXEC_JS(browser, QStringLiteral("window.__r = String(%1);").arg(expression));
    QCOMPARE(EvalJs(browser->page(), QStringLiteral("window.__r")).toString(), expected);
}

void TestMapForm::pageCall_beforeTheMapIsUp_noWaitForTheMapInside()
{
    TPelmorForm& form = FFixture->Make(TMapPageKind::mpGoogle);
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

void TestMapForm::everyMemberRead_formStillPaintsTypedText()
{
    QVERIFY(showForm());
    TPelmorForm& form = FFixture->Form();
    Ui::PelmorForm* ui = form.ui();
    const QSet<QWidget*> nativeBefore = nativeWidgets(&form);

    // Every readable member of the application and of every component of the form, as a script
    // would read them through window.external.
    const TDispatchRef external(new TAutoObjectDispatch(TApplicationWrapper::ForApplication(), true));
    const TDispatchRef application = objectOf(readMember(external.get(), QStringLiteral("Application")));
    QVERIFY(application);
    int reads = 0;
    QStringList failures;
    readEveryMember(application, QStringLiteral("Application"), 1, &reads, &failures);
    const TDispatchRef mainForm = objectOf(readMember(application.get(), QStringLiteral("MainForm")));
    QCOMPARE(wrappedOf(mainForm), &form);
    readEveryMember(mainForm, QStringLiteral("MainForm"), 1, &reads, &failures);
    const int count = readMember(mainForm.get(), QStringLiteral("ComponentCount")).Value.toInt();
    QVERIFY(count > 0);
    for (int i = 0; i < count; ++i) {
        const TDispatchRef component =
            objectOf(readMember(mainForm.get(), QStringLiteral("GetComponent"), {i}, DISPATCH_METHOD));
        QVERIFY(component);
        readEveryMember(component, wrappedOf(component)->objectName(), 1, &reads, &failures);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY2(reads > 300, qPrintable(QString::number(reads)));
    // No read made a control a native window of its own.
    QCOMPARE(nativeWidgets(&form), nativeBefore);

    // The form still paints: what is typed into a box on the right appears on the screen as the
    // box draws it.
    QApplication::setCursorFlashTime(0);
    QLineEdit* box = ui->AddressBox;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const QImage before = onScreen(box);
    QTest::keyClicks(box, QStringLiteral("Chiyoda1-1"));
    QCOMPARE(box->text(), QStringLiteral("Chiyoda1-1"));
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(box) != before, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(inside(onScreen(box)), inside(box->grab().toImage()), 3000);
}

void TestMapForm::application_ownsTheFormAlone()
{
    QVERIFY(showForm());
    TPelmorForm& form = FFixture->Form();
    TWebBrowser* browser = form.WebBrowser1();
    // Read from the page: the toolkit's objects (its style, named "fusion") are no components.
    EXEC_JS(browser,
            QStringLiteral("window.__r = [typeof external.fusion, typeof external.Application.fusion,"
                           " external.Application.ComponentCount,"
                           " external.Application.GetComponent(0).Name,"
                           " external.Application.FindComponent('pelmorform').Name,"
                           " external.Application.MainForm.Owner.ClassName,"
                           " external.Application.MainForm.ComponentIndex,"
                           " external.PelmorForm.Caption].join('|');"));
    QCOMPARE(EvalJs(browser->page(), QStringLiteral("window.__r")).toString(),
             QStringLiteral("undefined|undefined|1|PelmorForm|PelmorForm|TApplication|0|SignalNowの設定"));
}

void TestMapForm::components_ofTheDesignWithTheirKinds()
{
    QVERIFY(showForm());
    TPelmorForm& form = FFixture->Form();
    const TDispatchRef external(new TAutoObjectDispatch(TApplicationWrapper::ForApplication(), true));
    const TDispatchRef application = objectOf(readMember(external.get(), QStringLiteral("Application")));
    const TDispatchRef mainForm = objectOf(readMember(application.get(), QStringLiteral("MainForm")));

    // The form's components and their kinds, as the form's design lists them; -1: not windowed.
    struct TKindRec
    {
        const char* Name;
        const char* ClassName;
        int ControlCount;
    };
    static const TKindRec kinds[] = {
        {"Label1", "TLabel", -1},
        {"Base", "TPanel", 1},
        {"WebBrowser1", "TWebBrowser", 0},
        {"GroupBox6", "TGroupBox", 2},
        {"ExpressCheckBox", "TCheckBox", 0},
        {"ProfessionalCheckBox", "TCheckBox", 0},
        {"BtnSNGetDetails", "TButton", 0},
        {"GroupBox4", "TGroupBox", 10},
        {"AddressBox", "TLabeledEdit", 0},
        {"AreaNameBox", "TLabeledEdit", 0},
        {"AreaCodeBox", "TLabeledEdit", 0},
        {"AmplificationBox", "TLabeledEdit", 0},
        {"BtnPosFromAddress", "TButton", 0},
        {"LongitudeBox", "TLabeledEdit", 0},
        {"LatitudeBox", "TLabeledEdit", 0},
        {"LinkLabel1", "TLinkLabel", 0},
        {"PrefBox", "TLabeledEdit", 0},
        {"CityBox", "TLabeledEdit", 0},
        {"GroupBox5", "TGroupBox", 1},
        {"ListView1", "TListView", 0},
        {"BtnUpdateSetting", "TButton", 0},
        {"Button1", "TButton", 0},
        {"CheckBox1", "TCheckBox", 0},
        {"PopupMenu1", "TPopupMenu", -1},
        {"menuAdd", "TMenuItem", -1},
        {"MenuOverwrite", "TMenuItem", -1},
        {"N2", "TMenuItem", -1},
        {"MenuDelete", "TMenuItem", -1},
        {"MenuEdit", "TMenuItem", -1},
        {"N1", "TMenuItem", -1},
        {"MenuDetails", "TMenuItem", -1},
    };
    QCOMPARE(readMember(mainForm.get(), QStringLiteral("ComponentCount")).Value.toInt(), int(std::size(kinds)));
    QCOMPARE(readMember(mainForm.get(), QStringLiteral("ControlCount")).Value.toInt(), 9);
    QStringList names;
    QSet<int> handles;
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        const TDispatchRef component =
            objectOf(readMember(mainForm.get(), QStringLiteral("GetComponent"), {i}, DISPATCH_METHOD));
        names.append(wrappedOf(component)->objectName());
        QCOMPARE(readMember(component.get(), QStringLiteral("ComponentIndex")).Value.toInt(), i);
    }
    names.sort();
    QStringList designed;
    for (const TKindRec& kind : kinds) {
        designed.append(QLatin1String(kind.Name));
    }
    designed.sort();
    QCOMPARE(names, designed);

    for (const TKindRec& kind : kinds) {
        const QString name = QLatin1String(kind.Name);
        const TDispatchRef component = objectOf(readMember(mainForm.get(), name));
        QVERIFY2(component, kind.Name);
        QCOMPARE(readMember(component.get(), QStringLiteral("ClassName")).Value.toString(),
                 QLatin1String(kind.ClassName));
        QCOMPARE(wrappedOf(objectOf(readMember(component.get(), QStringLiteral("Owner")))), &form);
        const TMemberRead controls = readMember(component.get(), QStringLiteral("ControlCount"));
        if (kind.ControlCount < 0) {
            QCOMPARE(controls.Code, DISP_E_UNKNOWNNAME);
            continue;
        }
        QCOMPARE(controls.Value.toInt(), kind.ControlCount);
        // A windowed control's handle is its own and leads back to it.
        const int handle = readMember(component.get(), QStringLiteral("Handle")).Value.toInt();
        QVERIFY2(handle != 0 && !handles.contains(handle), kind.Name);
        handles.insert(handle);
        QCOMPARE(readMember(component.get(), QStringLiteral("Handle")).Value.toInt(), handle);
        QCOMPARE(wrappedOf(objectOf(
                     readMember(application.get(), QStringLiteral("GetObjFromHandle"), {handle}, DISPATCH_METHOD))),
                 form.findChild<QObject*>(name));
        QCOMPARE(readMember(component.get(), QStringLiteral("HandleAllocated"), {}, DISPATCH_METHOD).Value,
                 QVariant(true));
    }
    // The application's handle finds no control.
    const int applicationHandle = readMember(application.get(), QStringLiteral("Handle")).Value.toInt();
    QVERIFY(applicationHandle != 0 && !handles.contains(applicationHandle));
    QVERIFY(!readMember(application.get(), QStringLiteral("GetObjFromHandle"), {applicationHandle}, DISPATCH_METHOD)
                 .Value.isValid());

    // The link label is windowed and the captions are parts of their edits: at their places in the
    // group box no control that is not windowed stands.
    const TDispatchRef group = objectOf(readMember(mainForm.get(), QStringLiteral("GroupBox4")));
    const auto controlAt = [&group](const QPoint& at) {
        return wrappedOf(
            objectOf(readMember(group.get(), QStringLiteral("ControlAtPos"), {at.x(), at.y()}, DISPATCH_METHOD)));
    };
    QCOMPARE(controlAt(form.ui()->LinkLabel1->geometry().center()), nullptr);
    QCOMPARE(controlAt(form.findChild<QLabel*>(QStringLiteral("AddressBoxLabel"))->geometry().center()), nullptr);
    // The form's label is a control that is not windowed.
    const QPoint inLabel1 = form.ui()->Label1->geometry().center();
    QCOMPARE(wrappedOf(objectOf(readMember(
                 mainForm.get(), QStringLiteral("ControlAtPos"), {inLabel1.x(), inLabel1.y()}, DISPATCH_METHOD))),
             form.ui()->Label1);
    // The notes shown for a while and the captions are not reached by name.
    QList<int> ids;
    for (const char* hidden : {"MapLoadingLabel", "UpdateNoteLabel", "AddressBoxLabel", "CityBoxLabel"}) {
        QCOMPARE(mainForm->GetIDsOfNames({QLatin1String(hidden)}, &ids), DISP_E_UNKNOWNNAME);
    }
    // The browser's parent is the panel, the link label's the group box.
    const TDispatchRef browser = objectOf(readMember(mainForm.get(), QStringLiteral("WebBrowser1")));
    QCOMPARE(wrappedOf(objectOf(readMember(browser.get(), QStringLiteral("Parent")))), form.ui()->Base);
}

PELMOR_MAP_TEST_MAIN(TestMapForm)
#include "TestMapForm.moc"
