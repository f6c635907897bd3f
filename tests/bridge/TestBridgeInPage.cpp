// The bridge as the map page's script meets it: a real browser running a page, the program's
// window.external, and a form holding a control of every class role. From inside the page: the
// published members of each role read, every row of the class map reached, every write and every
// method with an effect refused with the form unchanged, other windows and Qt's own members out
// of reach. The same members written through the dispatcher from C++, as the program may.

#include "app/Guarded.h"
#include "app/PelmorUnit.h"
#include "bridge/Automation.h"
#include "bridge/AutomationMembers.h"
#include "bridge/AutomationRights.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "tests/TestSupport.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/WidgetState.h"

namespace {

// Gives object its name and hands back the same pointer with its exact type, so creation, naming
// and a call such as setGeometry fit in one expression. Ownership stays with the parent passed to
// the constructor.
template <class T> T* named(const char* name, T* object)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A form with a control of every class role the bridge knows, each under the name a script
// reaches it by.
class TRoleForm : public QWidget
{
public:
    // The controls are parented to the form, directly or through a container, and go with it.
    // Their names and contents are relied on by pathOfRole, pathOfClassMapRow and the tests:
    // renaming a control, or emptying one that a path indexes with 0 or 1, breaks those paths.
    TRoleForm()
    {
        setWindowTitle(QStringLiteral("役割の一覧"));
        resize(600, 500);
        named("Label1", new QLabel(QStringLiteral("経度"), this))->setGeometry(10, 10, 80, 20);
        named("Edit1", new QLineEdit(QStringLiteral("139.6917"), this))->setGeometry(100, 10, 120, 22);
        named("Button1", new QPushButton(QStringLiteral("閉じる"), this))->setGeometry(230, 10, 80, 24);
        named("CheckBox1", new QCheckBox(QStringLiteral("Express"), this))->setGeometry(320, 10, 100, 22);
        auto* group = named("GroupBox1", new QGroupBox(QStringLiteral("位置"), this));
        group->setGeometry(10, 40, 200, 60);
        // A QFrame has no text of its own, so the panel carries one as its window title, which Qt
        // does not draw for a child widget.
        auto* panel = named("Panel1", new QFrame(this));
        panel->setGeometry(220, 40, 100, 60);
        panel->setWindowTitle(QStringLiteral("パネル"));
        named("Memo1", new QPlainTextEdit(QStringLiteral("一行目\n二行目"), this))->setGeometry(330, 40, 200, 60);
        auto* link =
            named("LinkLabel1", new QLabel(QStringLiteral("<a href=\"https://example.org/\">j-SHIS版</a>"), this));
        link->setTextFormat(Qt::RichText);
        link->setGeometry(540, 40, 55, 22);

        auto* list = named("ListView1", new QTreeWidget(this));
        list->setGeometry(10, 110, 250, 100);
        list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("経度")});
        list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("東京駅"), QStringLiteral("139.7671")}));
        auto* tree = named("TreeView1", new QTreeWidget(this));
        // ListView1 and TreeView1 are both QTreeWidget, yet the class map paths expect a list view
        // from one and a tree view from the other. The dynamic property states the class that the
        // Qt type alone cannot tell.
        tree->setProperty("pelmorClass", QStringLiteral("TTreeView"));
        tree->setGeometry(270, 110, 150, 100);
        // One top-level node with one child: the path TreeView1.Items.GetItem(1) can only be
        // answered by the child, so that path also needs child nodes to be counted in the index.
        auto* root = new QTreeWidgetItem({QStringLiteral("関東")});
        root->addChild(new QTreeWidgetItem({QStringLiteral("東京都")}));
        tree->addTopLevelItem(root);

        auto* listBox = named("ListBox1", new QListWidget(this));
        listBox->addItems({QStringLiteral("a"), QStringLiteral("b")});
        listBox->setGeometry(430, 110, 80, 100);
        auto* checkList = named("CheckListBox1", new QListWidget(this));
        // The same Qt class as ListBox1, so the property names the class here too. Without it
        // nothing but the check state of its item would set this list apart.
        checkList->setProperty("pelmorClass", QStringLiteral("TCheckListBox"));
        // Passing the list as parent already appends the item, so no addItem follows. The check
        // state it gets is part of what formState records.
        auto* checkItem = new QListWidgetItem(QStringLiteral("Express"), checkList);
        checkItem->setCheckState(Qt::Checked);
        checkList->setGeometry(520, 110, 70, 100);

        auto* grid = named("StringGrid1", new QTableWidget(2, 2, this));
        // Only cell (0, 0) gets an item. The other three have none, and formState looks at this
        // one cell alone.
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("セル")));
        grid->setGeometry(10, 220, 150, 80);
        auto* drawGrid = named("DrawGrid1", new QTableView(this));
        // setModel does not take ownership of a model, so the view is made its parent and deletes
        // it.
        drawGrid->setModel(new QStandardItemModel(2, 2, drawGrid));
        drawGrid->setGeometry(170, 220, 150, 80);

        auto* pages = named("PageControl1", new QTabWidget(this));
        // The sheet is created without a parent, and addTab moves it into the tab widget. It is
        // therefore a deeper descendant of the form, though the scripts reach it directly as
        // MainForm.TabSheet1.
        pages->addTab(named("TabSheet1", new QWidget), QStringLiteral("一"));
        pages->setGeometry(330, 220, 200, 80);
        auto* tabs = named("TabSet1", new QTabBar(this));
        tabs->addTab(QStringLiteral("甲"));
        tabs->addTab(QStringLiteral("乙"));
        tabs->setGeometry(10, 310, 150, 30);
        auto* header = named("HeaderControl1", new QHeaderView(Qt::Horizontal, this));
        // A header view shows nothing without a model. One row by three columns gives three
        // horizontal sections, of which the paths use Sections.GetItems(0).
        header->setModel(new QStandardItemModel(1, 3, header));
        header->setGeometry(170, 310, 200, 24);
        auto* status = named("StatusBar1", new QStatusBar(this));
        // addWidget reparents the label to the status bar. It has no object name, so formState
        // skips it, but it fills the bar for the path StatusBar1.Panels.GetItems(0).
        status->addWidget(new QLabel(QStringLiteral("準備完了")));
        status->setGeometry(0, 470, 600, 30);
        // A new QPixmap holds undefined pixels until filled. The label below is given the same 16
        // by 8 size.
        QPixmap picture(16, 8);
        picture.fill(Qt::red);
        auto* image = named("Image1", new QLabel(this));
        image->setPixmap(picture);
        image->setGeometry(380, 310, 16, 8);

        auto* timer = named("Timer1", new QTimer(this));
        // Only the interval is set. Nothing in the fixture starts the timer, so building the form
        // sets off no timeouts.
        timer->setInterval(250);
        auto* menu = named("PopupMenu1", new QMenu(this));
        // The action belongs to the form: addAction puts it in the menu without taking ownership.
        // The pointer is kept as a member because reportsHandlerFailure_isAScriptErrorWithoutABox
        // triggers the action and connects to it.
        MenuItem1 = named("MenuItem1", new QAction(QStringLiteral("削除"), this));
        menu->addAction(MenuItem1);
    }

    QAction* MenuItem1 = nullptr;
};

// The common prefix of the script paths. The tables below are function-local statics built on
// first call, after this constant is ready. The parameter of formState has the same name and hides
// it there.
const QString form = QStringLiteral("external.Application.MainForm");

// For each class role that publishes properties: a script path to an object of the fixture
// that plays it.
QString pathOfRole(const QString& role)
{
    // Several roles may share one object, as TControl and TCustomLabel share Label1. A role
    // without an entry gives an empty path, on which the page test fails by name, so a new role
    // among the published properties needs a line here.
    static const QHash<QString, QString> paths = {
        {QStringLiteral("TComponent"), form + QStringLiteral(".Timer1")},
        {QStringLiteral("TControl"), form + QStringLiteral(".Label1")},
        {QStringLiteral("TCustomForm"), form},
        {QStringLiteral("TCustomLabel"), form + QStringLiteral(".Label1")},
        {QStringLiteral("TCustomLinkLabel"), form + QStringLiteral(".LinkLabel1")},
        {QStringLiteral("TButtonControl"), form + QStringLiteral(".Button1")},
        {QStringLiteral("TCustomGroupBox"), form + QStringLiteral(".GroupBox1")},
        {QStringLiteral("TCustomPanel"), form + QStringLiteral(".Panel1")},
        {QStringLiteral("TCustomEdit"), form + QStringLiteral(".Edit1")},
        {QStringLiteral("TCustomMemo"), form + QStringLiteral(".Memo1")},
        {QStringLiteral("TCustomCheckBox"), form + QStringLiteral(".CheckBox1")},
        {QStringLiteral("TCustomListView"), form + QStringLiteral(".ListView1")},
        {QStringLiteral("TCustomTreeView"), form + QStringLiteral(".TreeView1")},
        {QStringLiteral("TCustomListBox"), form + QStringLiteral(".ListBox1")},
        {QStringLiteral("TStringGrid"), form + QStringLiteral(".StringGrid1")},
        {QStringLiteral("TPageControl"), form + QStringLiteral(".PageControl1")},
        {QStringLiteral("TTabSet"), form + QStringLiteral(".TabSet1")},
        {QStringLiteral("THeaderControl"), form + QStringLiteral(".HeaderControl1")},
        {QStringLiteral("TStatusBar"), form + QStringLiteral(".StatusBar1")},
        {QStringLiteral("TImage"), form + QStringLiteral(".Image1")},
        {QStringLiteral("TTimer"), form + QStringLiteral(".Timer1")},
        {QStringLiteral("TMenuItem"), form + QStringLiteral(".MenuItem1")},
        {QStringLiteral("TRectClass"), form + QStringLiteral(".PageControl1.GetTabRect(0)")},
        {QStringLiteral("TPointClass"), form + QStringLiteral(".PageControl1.GetTabRect(0).TopLeft")},
        {QStringLiteral("TStatusPanel"), form + QStringLiteral(".StatusBar1.Panels.GetItems(0)")},
        {QStringLiteral("TFont"), form + QStringLiteral(".Label1.Font")},
    };
    return paths.value(role);
}

// For each row of the class map: a script path from window.external to an object that the row's
// wrapper wraps.
QString pathOfClassMapRow(const QString& className)
{
    // The object chosen must have the row's class as its nearest registered one, not merely
    // descend from it. TCustomGrid is thus played by DrawGrid1, since StringGrid1 has a row of its
    // own. When a more specific row is added to the class map, a path here may have to move to
    // another object.
    static const QHash<QString, QString> paths = {
        {QStringLiteral("TObject"), form + QStringLiteral(".Label1.Font")},
        {QStringLiteral("TApplication"), QStringLiteral("external.Application")},
        {QStringLiteral("TComponent"), form + QStringLiteral(".Timer1")},
        {QStringLiteral("TControl"), form + QStringLiteral(".Label1")},
        {QStringLiteral("TWinControl"), form},
        {QStringLiteral("TRectClass"), form + QStringLiteral(".PageControl1.GetTabRect(0)")},
        {QStringLiteral("TPointClass"), form + QStringLiteral(".PageControl1.GetTabRect(0).TopLeft")},
        {QStringLiteral("TScreen"), QStringLiteral("external.Application.Screen")},
        {QStringLiteral("TCollectionItem"), form + QStringLiteral(".ListView1.Columns.GetItems(0)")},
        {QStringLiteral("TCollection"), form + QStringLiteral(".ListView1.Columns")},
        {QStringLiteral("TTabSheet"), form + QStringLiteral(".TabSheet1")},
        {QStringLiteral("TCustomTabControl"), form + QStringLiteral(".PageControl1")},
        {QStringLiteral("TCustomGrid"), form + QStringLiteral(".DrawGrid1")},
        {QStringLiteral("TStringGrid"), form + QStringLiteral(".StringGrid1")},
        {QStringLiteral("TStrings"), form + QStringLiteral(".Memo1.Lines")},
        {QStringLiteral("TCustomTreeView"), form + QStringLiteral(".TreeView1")},
        {QStringLiteral("TTreeNodes"), form + QStringLiteral(".TreeView1.Items")},
        {QStringLiteral("TTreeNode"), form + QStringLiteral(".TreeView1.Items.GetItem(1)")},
        {QStringLiteral("TCustomListView"), form + QStringLiteral(".ListView1")},
        {QStringLiteral("TListItems"), form + QStringLiteral(".ListView1.Items")},
        {QStringLiteral("TListItem"), form + QStringLiteral(".ListView1.Items.GetItem(0)")},
        {QStringLiteral("THeaderSection"), form + QStringLiteral(".HeaderControl1.Sections.GetItems(0)")},
        {QStringLiteral("TStatusPanel"), form + QStringLiteral(".StatusBar1.Panels.GetItems(0)")},
        {QStringLiteral("TMenu"), form + QStringLiteral(".PopupMenu1")},
        {QStringLiteral("TMenuItem"), form + QStringLiteral(".MenuItem1")},
        {QStringLiteral("TCustomListBox"), form + QStringLiteral(".ListBox1")},
        {QStringLiteral("TCheckListBox"), form + QStringLiteral(".CheckListBox1")},
        {QStringLiteral("TTabSet"), form + QStringLiteral(".TabSet1")},
        {QStringLiteral("TPicture"), form + QStringLiteral(".Image1.Picture")},
        {QStringLiteral("TGraphic"), form + QStringLiteral(".Image1.Picture.Icon")},
        {QStringLiteral("TBitmap"), form + QStringLiteral(".Image1.Picture.Bitmap")},
        {QStringLiteral("TCustomMemo"), form + QStringLiteral(".Memo1")},
    };
    return paths.value(className);
}

// A value of the property's type that differs from the one read.
QString otherValueScript(TValueType type)
{
    // The result is script text that refers to a variable named before, which the calling script
    // must declare first. For a text property holding 139.6917 the assigned value becomes
    // 139.6917書換え. An object-valued property is offered null.
    switch (type) {
    case TValueType::vtText:
        return QStringLiteral("before + '書換え'");
    case TValueType::vtInteger:
        return QStringLiteral("before + 3");
    case TValueType::vtBoolean:
        return QStringLiteral("!before");
    case TValueType::vtObject:
        break;
    }
    return QStringLiteral("null");
}

// The C++ counterpart of otherValueScript. It depends only on its arguments, so the dispatcher
// test can call it once for the write and again for the comparison. An integer of 250 gives 253,
// and the property must accept that value unchanged for the comparison to hold. An object type
// gives an invalid variant, and the dispatcher test leaves such rows out.
QVariant otherValue(TValueType type, const QVariant& before)
{
    switch (type) {
    case TValueType::vtText:
        return before.toString() + QStringLiteral("書換え");
    case TValueType::vtInteger:
        return before.toInt() + 3;
    case TValueType::vtBoolean:
        return !before.toBool();
    case TValueType::vtObject:
        break;
    }
    return {};
}

// The answer typeof should give for a property of this type. Null is also an object to typeof, so
// the page test goes on to ask an object-valued property for its ClassName.
QString scriptTypeOf(TValueType type)
{
    switch (type) {
    case TValueType::vtText:
        return QStringLiteral("string");
    case TValueType::vtInteger:
        return QStringLiteral("number");
    case TValueType::vtBoolean:
        return QStringLiteral("boolean");
    case TValueType::vtObject:
        break;
    }
    return QStringLiteral("object");
}

// What a refused request of the page answers.
QString deniedText()
{
    // The prefix is the one eval puts before the message of a caught script error. The two have to
    // stay the same, or no refusal would compare equal.
    return QStringLiteral("error: ") + PageAccessDeniedText();
}

// Everything a script could change on the fixture, as text: each named object's caption, state,
// place and items.
QString formState(const QWidget* form)
{
    QStringList lines;
    // The search is recursive and follows the order of the children, so two calls with nothing
    // changed in between give the same text and can be compared as whole strings.
    const QList<QObject*> objects = form->findChildren<QObject*>();
    for (const QObject* object : objects) {
        // Widgets such as scroll areas contain helpers of Qt's own, unnamed or named with the
        // prefix qt_. They are left out so that the text holds the fixture's objects and not Qt's
        // internals.
        if (object->objectName().isEmpty() || object->objectName().startsWith(QLatin1String("qt_"))) {
            continue;
        }
        QString line = object->objectName() + u' ' + object->property("pelmorTag").toString();
        if (const auto* widget = qobject_cast<const QWidget*>(object)) {
            // This replaces the line begun above instead of adding to it. Only objects that are
            // not widgets, such as Timer1 and MenuItem1, keep the form of name and tag.
            line = WidgetStateLine(*widget) + QStringLiteral(" text=") + ControlText(widget);
        }
        if (const auto* check = qobject_cast<const QCheckBox*>(object)) {
            line += QStringLiteral(" checked=%1").arg(check->isChecked());
        }
        if (const auto* tree = qobject_cast<const QTreeWidget*>(object)) {
            // The iterator accepts only a non-const tree, hence the cast; the loop just reads. It
            // visits parents before their children, collapsed branches included, and yields null
            // at the end.
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                line += QStringLiteral(" [%1 %2 sel=%3 exp=%4]")
                            .arg((*it)->text(0), (*it)->text(1))
                            .arg((*it)->isSelected())
                            .arg((*it)->isExpanded());
            }
        }
        if (const auto* list = qobject_cast<const QListWidget*>(object)) {
            for (int i = 0; i < list->count(); ++i) {
                // An item without a check state reads as 0 and a checked one as 2, so Express in
                // CheckListBox1 starts with 2 after its text. The flags reveal a change in whether
                // an item can be selected or is enabled.
                line += QStringLiteral(" [%1 %2 %3]")
                            .arg(list->item(i)->text())
                            .arg(int(list->item(i)->checkState()))
                            .arg(int(list->item(i)->flags()));
            }
        }
        if (const auto* grid = qobject_cast<const QTableWidget*>(object)) {
            // A cell that was not given an item returns null, so a script that removed the item
            // would show up as an empty text rather than a crash.
            line += QStringLiteral(" cell=%1").arg(grid->item(0, 0) != nullptr ? grid->item(0, 0)->text() : QString());
        }
        if (const auto* action = qobject_cast<const QAction*>(object)) {
            line += QStringLiteral(" %1 %2 %3").arg(action->text()).arg(action->isChecked()).arg(action->isEnabled());
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The host object at the end of a path from window.external, walked through the dispatcher from
// C++ as the page's script walks it: names of members, and methods with whole-number arguments.
TDispatchRef walkPath(const QString& path)
{
    // The walk starts at the object that window.external stands for, so the leading external of
    // the path is dropped by mid(1). For external.Application.MainForm.Timer1 the steps are
    // Application, MainForm and Timer1.
    TDispatchRef at(new TAutoObjectDispatch(TApplicationWrapper::ForApplication(), true));
    // Group 1 is the member and group 2 its arguments: GetTabRect(0) gives GetTabRect and 0.
    // Arguments may only be whole numbers separated by commas. That also keeps the split at dots
    // above the loop's steps valid, as no argument can contain one.
    static const QRegularExpression step(QStringLiteral(R"(^(\w+)(?:\(([-0-9, ]*)\))?$)"));
    const QStringList steps = path.split(u'.').mid(1);
    for (const QString& text : steps) {
        const QRegularExpressionMatch match = step.match(text);
        if (!match.hasMatch()) {
            return {};
        }
        TDispParams params;
        // The group is empty both for a plain name and for empty parentheses, and the member is
        // then invoked without arguments.
        if (!match.captured(2).isEmpty()) {
            for (const QString& arg : match.captured(2).split(u',')) {
                params.Positional.append(arg.trimmed().toInt());
            }
        }
        QList<int> ids;
        QVariant result;
        TExcepInfo excep;
        // Both flags are passed because a path does not say whether a step is a method or a
        // property. The order of the two conditions matters: ids[0] is only read once the name has
        // been resolved.
        if (at->GetIDsOfNames({match.captured(1)}, &ids) != S_OK
            || at->Invoke(ids[0], DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &result, &excep) != S_OK) {
            return {};
        }
        // A step has to yield another host object. When the result is a plain value the conversion
        // gives an empty reference, and the walk ends with an empty result, which the caller
        // checks.
        at = result.value<TDispatchRef>();
        if (!at) {
            return {};
        }
    }
    return at;
}

// A default argument of a parameter type, as script text.
QString scriptArgument(QMetaType type)
{
    // Types other than bool and string get 0, which serves as an index or a handle and stands in
    // for an object. The call need not succeed: for a refused method only the refusal counts, and
    // for a granted one only that it was not refused.
    switch (type.id()) {
    case QMetaType::Bool:
        return QStringLiteral("true");
    case QMetaType::QString:
        return QStringLiteral("'a'");
    default:
        return QStringLiteral("0");
    }
}

} // namespace

// An external object whose report sets off a handler of the program, as the form's does (its
// CaptionChanged fills fields, whose change handlers run).
class TReportingExternal : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QObject* Application READ Application)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    // Q_INVOKABLE puts the constructor into the meta-object, so an instance can also be created
    // through QMetaObject::newInstance.
    Q_INVOKABLE explicit TReportingExternal(QObject* parent = nullptr)
        : TObjectWrapper(parent)
    {
    }

    // Shared by all instances, because the external object is created inside the browser's factory
    // and the test holds no pointer to it. It outlives the test that sets it, so that test must
    // clear it again.
    static std::function<void()>& Handler()
    {
        static std::function<void()> handler;
        return handler;
    }

    // Keeps external.Application.MainForm reachable while this object stands in for the usual
    // external, so that the same test can also try MenuItem1.Click() from the page.
    QObject* Application() const { return QCoreApplication::instance(); }
    QString Caption() const { return {}; }
    // The text is ignored. The handler runs synchronously within the assignment, while the page
    // waits for its answer, which is the situation the test needs.
    void SetCaption(const QString&)
    {
        if (Handler()) {
            Handler()();
        }
    }
};

// Qt Test pairs each function ending in _data with the test of the same name and runs that test
// once per row, with init before and cleanup after each run. The form is made once and shared by
// all of them, while the browser is new every time. A test must therefore leave the form as it
// found it.
class TestBridgeInPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void publishedProperty_readFromThePage_writeRefused_data();
    void publishedProperty_readFromThePage_writeRefused();
    void publishedProperty_readAndWrittenThroughTheDispatcher_data();
    void publishedProperty_readAndWrittenThroughTheDispatcher();
    void wrapperMember_fromThePage_lookupsAnswerTheRestRefused_data();
    void wrapperMember_fromThePage_lookupsAnswerTheRestRefused();
    void classMapRow_reachedFromExternal_data();
    void classMapRow_reachedFromExternal();
    void qtOnlyMember_unreachable_data();
    void qtOnlyMember_unreachable();
    void otherWindows_unreachable_data();
    void otherWindows_unreachable();
    void reportsHandlerFailure_isAScriptErrorWithoutABox();
    void hostMessage_tooLong_saysSo();
    void exeName_isTheFileNameWithoutItsFolder();

private:
    // Runs the expression in the page through the host; its value.
    QVariant eval(const QString& expression);

    // Shared by all rows. It is declared before the browser and so, as members are destroyed in
    // reverse order, outlives it.
    std::unique_ptr<TRoleForm> FForm;
    std::unique_ptr<TWebBrowser> FBrowser;
};

void TestBridgeInPage::initTestCase()
{
    FForm = std::make_unique<TRoleForm>();
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
    // Scripts find the fixture as external.Application.MainForm, and walkPath goes the same way,
    // so the form has to be registered before any test runs.
    SetApplicationMainForm(FForm.get());
}

void TestBridgeInPage::init()
{
    // Each row gets its own page, so a window.__result left by one cannot be taken for the answer
    // of the next. When a check here fails, Qt Test reports it and does not run the test function
    // for that row.
    FBrowser = std::make_unique<TWebBrowser>();
    FBrowser->SetExternalFactory([] {
        return TApplicationWrapper::ForApplication();
    });
    FBrowser->resize(300, 200);
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    QVERIFY(
        WritePageAsTheFormDoes(*FBrowser, QStringLiteral("<!DOCTYPE html><html><body><p>bridge</p></body></html>")));
}

void TestBridgeInPage::cleanup()
{
    // Destroying the browser also drops a factory that a test put in place of the usual one.
    FBrowser.reset();
}

QVariant TestBridgeInPage::eval(const QString& expression)
{
    // The value or the message is first stored in the page and then fetched by a second script.
    // For 1 + 2 the page stores {v: 3} and eval returns 3; a thrown error stores {e: message} and
    // comes back as a text starting with "error: ". The parentheses admit one expression only,
    // which is why tests with several statements wrap them in a function called on the spot.
    const QString script =
        QStringLiteral("try { window.__result = {v: (%1)}; } catch (e) { window.__result = {e: String(e.message)}; }")
            .arg(expression);
    // The lambda gives the macro a void function to run in, where a bare return, as in Qt Test's
    // check macros, compiles; eval itself returns a value. Such a return would leave only the
    // lambda, and the result is still asked for below.
    [&] {
        EXEC_JS(FBrowser, script);
    }();
    const QVariantMap result = EvalJs(FBrowser->page(), QStringLiteral("window.__result")).toMap();
    // The script assigns a new object with either v or e, so the presence of e alone decides
    // between failure and value.
    if (result.contains(QStringLiteral("e"))) {
        return QStringLiteral("error: ") + result.value(QStringLiteral("e")).toString();
    }
    return result.value(QStringLiteral("v"));
}

void TestBridgeInPage::publishedProperty_readFromThePage_writeRefused_data()
{
    QTest::addColumn<int>("row");
    const std::span<const TPublishedPropertyRec> rows = PublishedProperties();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row carries an index into the table, since int needs no meta-type registration as a
        // record would. The test looks the record up again in the same table.
        QTest::addRow("%s.%s", rows[i].ClassRole, rows[i].Name) << int(i);
    }
}

void TestBridgeInPage::publishedProperty_readFromThePage_writeRefused()
{
    QFETCH(int, row);
    const TPublishedPropertyRec& property = PublishedProperties()[std::size_t(row)];
    const QString path = pathOfRole(QLatin1String(property.ClassRole));
    if (path.isEmpty()) {
        QFAIL(qPrintable(QStringLiteral("no object of the fixture plays %1").arg(QLatin1String(property.ClassRole))));
    }
    const QString name = QLatin1String(property.Name);
    // Read under its name and in another letter case, with the type the table gives it.
    const QVariant read = eval(QStringLiteral("(function () { var o = %1; var a = o.%2, b = o.%3;"
                                              "return [typeof a, a === b || typeof a === 'object'];})()")
                                   .arg(path, name, name.toLower()));
    // A failed read comes back from eval as a string, not a list. Checking the type first puts the
    // script's message into the failure report.
    QVERIFY2(read.metaType().id() == QMetaType::QVariantList, qPrintable(read.toString()));
    QCOMPARE(read.toList().value(0).toString(), scriptTypeOf(property.Type));
    QVERIFY(read.toList().value(1).toBool());
    if (property.Type == TValueType::vtObject) {
        // Tells a real host object from null, for which typeof also says object: asking null for
        // ClassName throws, and the text then starts with "error: " instead of T.
        const QString objectClass = eval(QStringLiteral("%1.%2.ClassName").arg(path, name)).toString();
        QVERIFY2(objectClass.startsWith(u'T'), qPrintable(objectClass));
    }
    // The page may not write it, writable or not: the program's objects keep their state.
    const QString before = formState(FForm.get());
    // The old value is read first to build the new one, and that read is allowed, so the refusal
    // can only come from the assignment. The function returns nothing; a write that went through
    // would give no text at all and fail the comparison.
    const QString write = QStringLiteral("(function () { var o = %1; var before = o.%2; o.%2 = %3; })()")
                              .arg(path, name, otherValueScript(property.Type));
    QCOMPARE(eval(write).toString(), deniedText());
    QCOMPARE(formState(FForm.get()), before);
}

void TestBridgeInPage::publishedProperty_readAndWrittenThroughTheDispatcher_data()
{
    // Every property of a value; an object-valued one is only read, which the page test does.
    QTest::addColumn<int>("row");
    const std::span<const TPublishedPropertyRec> rows = PublishedProperties();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Type != TValueType::vtObject) {
            QTest::addRow("%s.%s", rows[i].ClassRole, rows[i].Name) << int(i);
        }
    }
}

void TestBridgeInPage::publishedProperty_readAndWrittenThroughTheDispatcher()
{
    QFETCH(int, row);
    const TPublishedPropertyRec& property = PublishedProperties()[std::size_t(row)];
    // The program's own use of the bridge keeps every member: the same path, from C++.
    const TDispatchRef object = walkPath(pathOfRole(QLatin1String(property.ClassRole)));
    QVERIFY(object);
    const QString name = QLatin1String(property.Name);
    QList<int> ids;
    QCOMPARE(object->GetIDsOfNames({name}, &ids), S_OK);
    QVariant before;
    TExcepInfo excep;
    QCOMPARE(object->Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &before, &excep), S_OK);
    TDispParams put;
    // By the convention of IDispatch the new value of a property travels as a named argument with
    // the identifier DISPID_PROPERTYPUT, not as a positional one.
    put.Named.append({DISPID_PROPERTYPUT, otherValue(property.Type, before)});
    QVariant none;
    const HRESULT written = object->Invoke(ids[0], DISPATCH_PROPERTYPUT, put, &none, &excep);
    // A property without a writer fails in the dispatcher itself, with a message naming the
    // property. From the page the same write is answered with the access refusal instead.
    if (property.Write == nullptr) {
        QCOMPARE(written, DISP_E_EXCEPTION);
        QCOMPARE(excep.Description, QStringLiteral("Property %1 is read-only").arg(name));
        return;
    }
    QCOMPARE(written, S_OK);
    QVariant seen;
    QCOMPARE(object->Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &seen, &excep), S_OK);
    QCOMPARE(seen, otherValue(property.Type, before));
    // Puts the old value back, because the form is shared and later rows read and compare its
    // state.
    put.Named[0].second = before;
    QCOMPARE(object->Invoke(ids[0], DISPATCH_PROPERTYPUT, put, &none, &excep), S_OK);
}

void TestBridgeInPage::wrapperMember_fromThePage_lookupsAnswerTheRestRefused_data()
{
    // Every writable property and every callable method of every wrapper of the class map, on an
    // object of the fixture that the wrapper wraps.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("script"); // a use of the member, o standing for the object
    QTest::addColumn<bool>("granted");
    for (const TClassMapRowRec& row : ClassMapRows()) {
        const QMetaObject* wrapper = row.Wrapper->MetaObject;
        const QString path = pathOfClassMapRow(QLatin1String(row.ClassName));
        // Starting at the offset takes only the properties the wrapper declares itself. Inherited
        // ones belong to the base wrapper's meta-object and are not repeated here; the loop over
        // methods does the same.
        for (int i = wrapper->propertyOffset(); i < wrapper->propertyCount(); ++i) {
            const QMetaProperty property = wrapper->property(i);
            if (!property.isWritable()) {
                continue;
            }
            const QString name = QLatin1String(property.name());
            // Builds the new value from the current one in script: a bool is negated, an int
            // raised by 1, anything else gets an x appended. For an int property named Tag the
            // finished script would be o.Tag = o.Tag + 1.
            const QString other = property.metaType().id() == QMetaType::Bool  ? QStringLiteral("!o.%1")
                                  : property.metaType().id() == QMetaType::Int ? QStringLiteral("o.%1 + 1")
                                                                               : QStringLiteral("o.%1 + 'x'");
            // The expected outcome is taken from PageMayAct, the rule of the program. The test
            // thus checks that what the page experiences agrees with that rule; which members are
            // granted is decided there and not here.
            QTest::addRow("%s: %s =", row.Wrapper->MetaObject->className(), property.name())
                << path << QStringLiteral("o.%1 = %2").arg(name, other.arg(name))
                << PageMayAct(TPageAct::paWrite, name, false);
        }
        for (int i = wrapper->methodOffset(); i < wrapper->methodCount(); ++i) {
            const QMetaMethod method = wrapper->method(i);
            // Leaves out signals and slots, so that only functions declared Q_INVOKABLE remain.
            if (method.methodType() != QMetaMethod::Method) {
                continue;
            }
            QStringList args;
            for (int p = 0; p < method.parameterCount(); ++p) {
                args.append(scriptArgument(method.parameterMetaType(p)));
            }
            const QString name = QString::fromLatin1(method.name());
            QTest::addRow("%s: %s()", row.Wrapper->MetaObject->className(), method.name().constData())
                << path << QStringLiteral("o.%1(%2)").arg(name, args.join(u','))
                << PageMayAct(TPageAct::paCall, name, false);
        }
    }
}

void TestBridgeInPage::wrapperMember_fromThePage_lookupsAnswerTheRestRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, script);
    QFETCH(bool, granted);
    const QString before = formState(FForm.get());
    const QVariant result = eval(QStringLiteral("(function () { var o = %1; return %2; })()").arg(path, script));
    if (granted) {
        // A lookup answers (an index out of range may still be an error of its own).
        QVERIFY2(result.toString() != deniedText(), qPrintable(script));
    } else {
        QCOMPARE(result.toString(), deniedText());
    }
    // Compared for granted members too: a lookup may answer, but it may not change the form
    // either.
    QCOMPARE(formState(FForm.get()), before);
}

void TestBridgeInPage::classMapRow_reachedFromExternal_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("wrapper");
    for (const TClassMapRowRec& row : ClassMapRows()) {
        QTest::addRow("%s", row.ClassName)
            << QString::fromLatin1(row.ClassName) << QString::fromLatin1(row.Wrapper->MetaObject->className());
    }
}

void TestBridgeInPage::classMapRow_reachedFromExternal()
{
    QFETCH(QString, className);
    QFETCH(QString, wrapper);
    const QString path = pathOfClassMapRow(className);
    if (path.isEmpty()) {
        QFAIL(qPrintable(QStringLiteral("no path reaches %1").arg(className)));
    }
    // The object's class, as the script sees it, is one whose nearest registered class is the
    // row's: the host wrapped it with the row's wrapper.
    const QVariant seen = eval(QStringLiteral("[%1.ClassName, %1.InheritsFrom('%2')]").arg(path, className));
    QVERIFY2(seen.metaType().id() == QMetaType::QVariantList, qPrintable(seen.toString()));
    const QString objectClass = seen.toList().value(0).toString();
    QVERIFY(seen.toList().value(1).toBool());
    // Repeats the host's choice in C++: from the class name to the class, and from there to the
    // wrapper registered for it. Comparing wrappers rather than class names lets an object of a
    // derived class stand for its row.
    const TObjectWrapperClass found = GetClassMap().FindObjectWrapper(FindAutoClass(objectClass));
    QVERIFY2(found != nullptr, qPrintable(objectClass));
    QCOMPARE(QString::fromLatin1(found->MetaObject->className()), wrapper);
}

void TestBridgeInPage::qtOnlyMember_unreachable_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    // A string and not an undefined value, because the expressions apply typeof, which answers in
    // text and does not throw for a missing member.
    const QVariant undefined = QStringLiteral("undefined");
    // The message for a name the object does not have, which differs from the refusal in
    // deniedText. Qt's members are unknown to the script rather than known and forbidden.
    const QVariant refused = QStringLiteral("error: オブジェクトでサポートされていないプロパティまたはメソッドです。");
    QTest::newRow("the application's quitOnLastWindowClosed is not read")
        << QStringLiteral("typeof external.Application.quitOnLastWindowClosed") << undefined;
    QTest::newRow("nor written") << QStringLiteral("external.Application.quitOnLastWindowClosed = false") << refused;
    QTest::newRow("a form's styleSheet") << QStringLiteral("typeof %1.styleSheet").arg(form) << undefined;
    QTest::newRow("a form's styleSheet is not written")
        << QStringLiteral("%1.styleSheet = 'QWidget { color: red }'").arg(form) << refused;
    QTest::newRow("an edit's readOnly") << QStringLiteral("%1.Edit1.readOnly = true").arg(form) << refused;
    QTest::newRow("a form's windowTitle") << QStringLiteral("typeof %1.windowTitle").arg(form) << undefined;
    QTest::newRow("a form's close slot") << QStringLiteral("typeof %1.close").arg(form) << undefined;
    QTest::newRow("QObject's deleteLater") << QStringLiteral("typeof %1.Label1.deleteLater").arg(form) << undefined;
    QTest::newRow("the object name under Qt's name") << QStringLiteral("typeof %1.objectName").arg(form) << undefined;
    QTest::newRow("the published Name stands for it")
        << QStringLiteral("%1.Edit1.Name").arg(form) << QVariant(QStringLiteral("Edit1"));
}

void TestBridgeInPage::qtOnlyMember_unreachable()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    QCOMPARE(eval(expression), expected);
    // Besides the answer in the page, the Qt properties themselves are checked, so a write that
    // took effect and still reported an error would be noticed.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    QVERIFY(FForm->styleSheet().isEmpty());
    QVERIFY(!FForm->findChild<QLineEdit*>(QStringLiteral("Edit1"))->isReadOnly());
}

void TestBridgeInPage::otherWindows_unreachable_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    const QVariant denied = deniedText();
    QTest::newRow("a question box of the form, by its name")
        << QStringLiteral("%1.QuestionBox.Caption").arg(form) << denied;
    QTest::newRow("the same through FindComponent")
        << QStringLiteral("%1.FindComponent('QuestionBox').Caption").arg(form) << denied;
    // Index 0 is the main form, as a later row shows, and index 1 is expected to be a window that
    // is not the page's to read.
    QTest::newRow("another form through the screen")
        << QStringLiteral("external.Application.Screen.GetForm(1).Caption") << denied;
    // The marker stays in the text on purpose: the handle exists only once the test has made the
    // box, and is filled in there.
    QTest::newRow("a window by its handle")
        << QStringLiteral("external.Application.GetObjFromHandle(%1).Caption") << denied;
    QTest::newRow("the main form through the screen is the page's")
        << QStringLiteral("external.Application.Screen.GetForm(0).Caption") << QVariant(QStringLiteral("役割の一覧"));
    QTest::newRow("so is a popup menu of the form")
        << QStringLiteral("%1.PopupMenu1.ClassName").arg(form) << QVariant(QStringLiteral("TPopupMenu"));
    // The bound is loose: the row asks only that the box is counted beside the form, not for an
    // exact number of windows.
    QTest::newRow("the count of forms is read")
        << QStringLiteral("external.Application.Screen.FormCount > 1") << QVariant(true);
}

void TestBridgeInPage::otherWindows_unreachable()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    // The program's question box, as AskYesNo makes it: a child window of the form.
    QMessageBox question(QMessageBox::Question,
                         QStringLiteral("SignalNow 設定ツール"),
                         QStringLiteral("設定を更新しますか?"),
                         QMessageBox::Yes | QMessageBox::No,
                         FForm.get());
    // The name is what lets the paths MainForm.QuestionBox and FindComponent('QuestionBox') refer
    // to the box.
    question.setObjectName(QStringLiteral("QuestionBox"));
    // Set before show, since a change of modality on a visible window takes no effect until it is
    // shown again. Being non-modal and opened with show, the box does not hold up the test.
    question.setWindowModality(Qt::NonModal);
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    const QString before = formState(&question);
    // Only the row with the handle still contains a marker. Calling arg on the others would make
    // Qt warn about a missing one.
    const QString script =
        expression.contains(QStringLiteral("%1")) ? expression.arg(ScriptHandleOf(&question)) : expression;
    QCOMPARE(eval(script), expected);
    QCOMPARE(formState(&question), before);
    QCOMPARE(question.text(), QStringLiteral("設定を更新しますか?"));
}

void TestBridgeInPage::reportsHandlerFailure_isAScriptErrorWithoutABox()
{
    // The report sets off a handler of the program that fails: the page's assignment fails with
    // its message, and no box is shown while the page waits.
    int runs = 0;
    // The chain under test: the page assigns Caption, SetCaption calls this handler, the handler
    // triggers the action, and the slot connected below throws inside Guarded. The message then
    // has to travel back to the page as the error of its assignment.
    TReportingExternal::Handler() = [this] {
        FForm->MenuItem1->trigger();
    };
    // A failed check returns from the function at once, so the static handler, which captures this
    // test object, is cleared by a guard and not by a last statement.
    const auto reset = qScopeGuard([] {
        TReportingExternal::Handler() = nullptr;
    });
    const QMetaObject::Connection handler = connect(FForm->MenuItem1, &QAction::triggered, this, [&runs] {
        Guarded([&runs] {
            ++runs;
            throw EPelmorError(QStringLiteral("プリセットを削除できません。"));
        });
    });
    // Replaces the factory set in init although the page is already loaded; the assignment below
    // reaches the new object. Cleanup discards the browser, so the next test starts with the usual
    // one.
    FBrowser->SetExternalFactory([] {
        auto* external = new TReportingExternal;
        external->Connect(QCoreApplication::instance());
        return external;
    });
    // Must exist before the first eval and stay to the end, because its texts are compared twice:
    // none after the page's assignment, one after the user's trigger.
    const TBoxCloser boxes;
    QCOMPARE(eval(QStringLiteral("external.Caption = 'p:1,2'")).toString(),
             QStringLiteral("error: プリセットを削除できません。"));
    QCOMPARE(runs, 1);
    QCOMPARE(boxes.Texts(), QStringList());
    // The page itself may not set the handler off.
    QCOMPARE(eval(QStringLiteral("%1.MenuItem1.Click()").arg(form)).toString(), deniedText());
    // Still 1: the refusal came before the action was triggered, not after the handler had run.
    QCOMPARE(runs, 1);
    // The same handler set off by the user still shows its failure in the box.
    FForm->MenuItem1->trigger();
    // The action belongs to the shared form and the slot refers to the local runs, so a connection
    // left in place would run with a variable that is gone.
    disconnect(handler);
    QCOMPARE(runs, 2);
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("プリセットを削除できません。")});
}

void TestBridgeInPage::hostMessage_tooLong_saysSo()
{
    // The text alone is one character over the limit, so the message is too long whatever is added
    // around it. The length error is expected rather than the access refusal, so the size has to
    // be judged before the rights. Only the start of the message is compared.
    const QVariant result = eval(QStringLiteral("external.Caption = 'x'.repeat(%1)").arg(THostChannel::MaxMessage + 1));
    QVERIFY2(result.toString().startsWith(QStringLiteral("error: ページからホストへのメッセージが長すぎます")),
             qPrintable(result.toString()));
    // The channel is sound afterwards.
    QCOMPARE(eval(QStringLiteral("external.ClassName")), QVariant(QStringLiteral("TApplication")));
}

void TestBridgeInPage::exeName_isTheFileNameWithoutItsFolder()
{
    // Where the program is installed names the user's folders: the page learns the file name only.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Without this check two empty strings would compare equal below and the test would pass with
    // nothing learned.
    QVERIFY(!name.isEmpty());
    QCOMPARE(eval(QStringLiteral("external.Application.ExeName")).toString(), name);
    // Once C++ has read the escapes, the script's pattern is a class of backslash and slash, so
    // separators of either style would be found.
    QCOMPARE(eval(QStringLiteral("/[\\\\/]/.test(external.Application.ExeName)")), QVariant(false));
}

PELMOR_MAP_TEST_MAIN(TestBridgeInPage)
#include "TestBridgeInPage.moc"
