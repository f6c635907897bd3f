/*
 * Tests, under Qt Test, a dispatch layer in the COM style that lets callers reach Qt objects by
 * member name. A test puts a wrapper over a widget or value object and a TAutoObjectDispatch over
 * the wrapper; GetIDsOfNames turns a name into an identifier, and Invoke then reads, writes or
 * calls with it. The small helpers at the top carry that path and unpack the results. Tests share
 * one form, built in initTestCase, and cleanup requires that no host object is left alive, so
 * references must be gone when a test returns. Further tests walk the class map and the table of
 * published properties row by row, using a fixture window that holds one object per role.
 */
#include "bridge/Automation.h"
#include "bridge/AutomationMembers.h"
#include "bridge/AutomationValues.h"
#include "bridge/AutomationWrappers.h"
#include "common/PelmorError.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// A form like the settings form: a few named controls nested in a group box.
class TFixtureForm : public QWidget
{
    Q_OBJECT

public:
    // The nesting is what the tests count. LongitudeBox sits in the group box, so the form has
    // three components (group, edit, label) but two direct controls (group, label). Moving a
    // widget to another parent changes the numbers in ownedComponentsByName.
    explicit TFixtureForm(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // Several tests compare this exact text, since it is what Caption and Text read back.
        setWindowTitle(QStringLiteral("SignalNowの設定"));
        auto* layout = new QVBoxLayout(this);
        auto* group = new QGroupBox(QStringLiteral("位置"), this);
        // Object names are the names under which the dispatcher finds components, so
        // "longitudebox" can resolve only because the edit below is named.
        group->setObjectName(QStringLiteral("GroupBox1"));
        auto* groupLayout = new QVBoxLayout(group);
        auto* longitude = new QLineEdit(group);
        longitude->setObjectName(QStringLiteral("LongitudeBox"));
        groupLayout->addWidget(longitude);
        layout->addWidget(group);
        auto* label = new QLabel(QStringLiteral("経度"), this);
        label->setObjectName(QStringLiteral("Label1"));
        layout->addWidget(label);
    }
};

// Stands in for the form's wrapper behind window.external: Caption reports go to CaptionChanged.
class TFixtureExternal : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(QObject* Application READ GetApplication)
    Q_PROPERTY(int Number READ GetNumber WRITE SetNumber)

public:
    // The form is borrowed and must outlive the wrapper. NEW_EXTERNAL passes no parent, because
    // the host object put over the wrapper is its owner.
    explicit TFixtureExternal(QWidget* form, QObject* parent = nullptr)
        : TObjectWrapper(parent)
        , FForm(form)
    {
    }

    // Reading and writing Caption are kept apart: a read gives the window title, while a write
    // lands in Reports and leaves the title alone. A test can therefore tell a delivered report
    // from a changed caption.
    QString GetCaption() const { return FForm->windowTitle(); }
    void SetCaption(const QString& value) { Reports.append(value); }
    // Hands out an object that the caller must not end up owning; everyObjectResultIsNewHostObject
    // checks that the application survives the release of its wrappers.
    QObject* GetApplication() const { return QCoreApplication::instance(); }
    int GetNumber() const { return FNumber; }
    void SetNumber(int value) { FNumber = value; }

    // The parameter names are part of the test. They are stored in the meta-object, and
    // namedArguments resolves "second" to position 1 and "FIRST" to position 0, so renaming them
    // breaks it.
    Q_INVOKABLE QString Join(const QString& First, const QString& Second) const { return First + Second; }
    // The int parameter makes this the probe for number conversion: a result of 42 proves that 21
    // arrived.
    Q_INVOKABLE int Twice(int Value) const { return 2 * Value; }
    Q_INVOKABLE bool Negate(bool Value) const { return !Value; }
    // The message has to come back word for word in the Description of the exception record.
    Q_INVOKABLE void Fail(const QString& Message) { throw EPelmorError(Message); }
    // Takes the path for exceptions that are not EPelmorError: what() is expected as the
    // description.
    Q_INVOKABLE void FailStd() { throw std::out_of_range("vector index"); }
    // The missing parameter name is deliberate, as nameResolution expects the dispatcher not to
    // offer an invokable whose parameters have no names.
    Q_INVOKABLE void Unnamed(int) {}
    // A null object has to reach the caller as an empty value with S_OK, not as an error.
    Q_INVOKABLE QObject* Nothing() const { return nullptr; }
    // The rectangle has no parent, so the host object made for the result is what must free it;
    // droppedValueObjectsAreFreed depends on that.
    Q_INVOKABLE QObject* NewRect() const { return new TRectClass(QRect(1, 2, 10, 20)); }

    // The texts written to Caption, in order of arrival. It stays empty as long as no write got
    // through, which is how invocationErrors proves that a refused put had no effect.
    QStringList Reports;

public Q_SLOTS:
    // A plain slot, not Q_INVOKABLE. Its name must stay unknown to the dispatcher even though the
    // meta-object lists it.
    void Handler() {}

private:
    QWidget* FForm;
    int FNumber = 0;
};

namespace {

// The outcome of one call. Value stays invalid when the call fails or yields nothing, and Excep
// has content to look at when Code is DISP_E_EXCEPTION.
struct TCall
{
    HRESULT Code = S_OK;
    QVariant Value;
    TExcepInfo Excep;
};

// Resolves one name and folds a failure into DISPID_UNKNOWN. It is not free of side effects: a
// name resolved for the first time takes the next identifier of that host object, so the order of
// these calls decides the numbers that identifiersFollowFirstResolution expects.
int dispIdOf(TAutoObjectDispatch* dispatch, const QString& name)
{
    QList<int> ids;
    const HRESULT code = dispatch->GetIDsOfNames({name}, &ids);
    return code == S_OK ? ids.value(0) : DISPID_UNKNOWN;
}

// Resolves the name and invokes it in one go. The default flags ask for a method call or a
// property read at once, so the same helper serves "ClassName" and "Join"; tests that need a pure
// read pass DISPATCH_PROPERTYGET alone.
TCall invoke(TAutoObjectDispatch* dispatch,
             const QString& name,
             const QVariantList& args = {},
             std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET)
{
    TCall call;
    QList<int> ids;
    call.Code = dispatch->GetIDsOfNames({name}, &ids);
    // A name that does not resolve ends here with the resolver's code, so Code can come from
    // either of the two steps.
    if (call.Code != S_OK)
        return call;
    TDispParams params;
    params.Positional = args;
    call.Code = dispatch->Invoke(ids[0], flags, params, &call.Value, &call.Excep);
    return call;
}

// Writes a property the way the dispatcher demands: no positional arguments, and the value as the
// one named argument with the identifier DISPID_PROPERTYPUT. The rows in invocationErrors_data
// show that other shapes are refused. The record for exception details is optional.
HRESULT put(TAutoObjectDispatch* dispatch, const QString& name, const QVariant& value, TExcepInfo* excep = nullptr)
{
    TDispParams params;
    params.Named.append({DISPID_PROPERTYPUT, value});
    QVariant result;
    return dispatch->Invoke(dispIdOf(dispatch, name), DISPATCH_PROPERTYPUT, params, &result, excep);
}

// A member that must succeed; its value.
QVariant value(TAutoObjectDispatch* dispatch, const QString& name, const QVariantList& args = {})
{
    // A failure is printed and not asserted, because QCOMPARE ends its function with a bare return
    // and cannot stand in one that returns a value. The caller gets what the failed call left in
    // Value, and its own comparison then fails with this warning above it.
    const TCall call = invoke(dispatch, name, args);
    if (call.Code != S_OK)
        qWarning(
            "%s failed: %x %s", qPrintable(name), static_cast<unsigned>(call.Code), qPrintable(call.Excep.Description));
    return call.Value;
}

// A variant that holds no host object gives an empty reference, since QVariant::value then returns
// a default-constructed one. An empty result can thus be passed on to wrappedOf and
// wrapperClassOf, which both check for it.
TDispatchRef object(const QVariant& v)
{
    return v.value<TDispatchRef>();
}

// Goes from host object to wrapper to the object behind it. An empty reference, a missing instance
// or an instance that is no TObjectWrapper all give null.
QObject* wrappedOf(const TDispatchRef& ref)
{
    auto* wrapper = qobject_cast<TObjectWrapper*>(ref ? ref->Instance() : nullptr);
    return wrapper != nullptr ? wrapper->Object() : nullptr;
}

// Gives the exact class of the wrapper. The tests compare the address with a staticMetaObject, so
// a subclass of the expected wrapper would not pass.
const QMetaObject* wrapperClassOf(const TDispatchRef& ref)
{
    return ref && ref->Instance() != nullptr ? ref->Instance()->metaObject() : nullptr;
}

// A host object over a wrapper of the given class connected to object, owning the wrapper.
TDispatchRef hostObject(TObjectWrapper* wrapper, QObject* object)
{
    // Connect comes first, so the host object starts over a wrapper that already has its object;
    // it throws when the wrapper does not accept that object, as
    // applicationWrapperRefusesOtherObjects shows.
    wrapper->Connect(object);
    // The true makes the host object delete the wrapper with itself. Whether the wrapped object
    // goes too depends on the case: topLeftReadsMakeFreshPoints sees its rectangle freed with the
    // host, while treeWrappers deletes its TTreeNodes by hand.
    return TDispatchRef(new TAutoObjectDispatch(wrapper, true));
}

// Shorthand for tests that choose the wrapper class themselves and bypass the class map.
// hostThroughClassMap, further down, is the variant that lets the map choose.
template <class TWrapper> TDispatchRef hostObject(QObject* object)
{
    return hostObject(new TWrapper, object);
}

} // namespace

// Each private slot without a _data suffix is a test, run in the order of declaration, and the
// slot of the same name with _data supplies its rows. Classes added with DefineAutoClass are not
// taken back, so later tests see what earlier ones defined.
class TestAutomation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, and cleanup after every test function and each
    // of its data rows.
    void initTestCase();
    void cleanup();

    void publishedTable_everyRowBelongsToAModelClass();
    void findPublishedProperty_data();
    void findPublishedProperty();
    void publishedRow_invokedThroughTheDispatcher_data();
    void publishedRow_invokedThroughTheDispatcher();
    void classMapRow_wrapsAndReadsThroughTheDispatcher_data();
    void classMapRow_wrapsAndReadsThroughTheDispatcher();

    void externalMembers_data();
    void externalMembers();
    void captionReportReachesHandlerOnce();
    void nameResolution_data();
    void nameResolution();
    void identifiersFollowFirstResolution();
    void invocationErrors_data();
    void invocationErrors();
    void namedArguments();
    void valueConversion_data();
    void valueConversion();
    void typeInformationNotImplemented();
    void applicationMainFormWrapped();
    void everyObjectResultIsNewHostObject();
    void applicationWrapperRefusesOtherObjects();
    void ownedComponentsByName();
    void findObjectWrapper_data();
    void findObjectWrapper();
    void startupMapOrder();
    void addClassOrdering_data();
    void addClassOrdering();
    void addClassTwiceFails();
    void removeClassOnlyExactPair();
    void autoRecord();
    void topLeftReadsMakeFreshPoints();
    void droppedValueObjectsAreFreed();
    void gridWrappers();
    void treeWrappers();
    void tabWrappers();
    void checkListBoxWrapper();
    void memoLines();
    void listViewWrappers();
    void menuWrappers();
    void pictureWrappers();
    void vanishedItemIsAnError();
    void componentsAndControls_theProgramsOnly();
    void handles_numbersWithoutNativeWindows();
    void application_ownsTheMainFormAlone();

private:
    // Made once and used by all tests, so changes to it last: ownedComponentsByName leaves its
    // text in LongitudeBox.
    TFixtureForm* FForm = nullptr;
    // Borrowed from FHost, which owns the wrapper. It is valid from NEW_EXTERNAL until cleanup
    // clears FHost.
    TFixtureExternal* FExternal = nullptr;
    // A member and not a local variable, so that cleanup can release it even when a failed
    // comparison leaves the test early.
    TDispatchRef FHost;
};

void TestAutomation::initTestCase()
{
    // The settings form's class, which the program defines when it makes its form.
    DefineAutoClass(QStringLiteral("TPelmorForm"), AutoClass(QStringLiteral("TForm")));
    // The ancestor has to be defined before this line, because AutoClass looks it up by name. The
    // chain becomes TFixtureForm, TPelmorForm, TForm, and applicationMainFormWrapped checks the
    // first two through ClassName and ParentClass.
    DefineAutoClass(QStringLiteral("TFixtureForm"), AutoClass(QStringLiteral("TPelmorForm")));
    FForm = new TFixtureForm;
    // Makes the form reachable as a component of the application; application_ownsTheMainFormAlone
    // looks it up under this name.
    FForm->setObjectName(QStringLiteral("FixtureForm"));
    // Showing the form runs its layout, so the label and the group box have real positions when
    // ownedComponentsByName looks for controls at a point.
    FForm->show();
    // Decides what the application's MainForm property returns and which form the application
    // counts as its component.
    SetApplicationMainForm(FForm);
}

void TestAutomation::cleanup()
{
    // The host object has to go before the count is taken, or FHost itself would be counted.
    FHost = TDispatchRef();
    // The locals of the test are already destroyed at this point, so a count above zero means that
    // a host object was leaked, for example through a reference that was taken and not given back.
    QCOMPARE(TAutoObjectDispatch::LiveCount(), 0);
}

// A fresh window.external for each test.
#define NEW_EXTERNAL()                                                                                                 \
    FExternal = new TFixtureExternal(FForm);                                                                           \
    FHost = hostObject(FExternal, qApp)

// The wrapper is connected to the application object, so class questions are answered for
// TApplication while Caption comes from the wrapper itself. The rows mix letter case in both the
// member name and the class name argument.
void TestAutomation::externalMembers_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("ClassName of the application") << "ClassName" << QVariantList{} << QVariant("TApplication");
    QTest::newRow("ParentClass of the application") << "ParentClass" << QVariantList{} << QVariant("TComponent");
    QTest::newRow("InheritsFrom in lower case") << "InheritsFrom" << QVariantList{"tcomponent"} << QVariant(true);
    QTest::newRow("InheritsFrom itself") << "inheritsfrom" << QVariantList{"TApplication"} << QVariant(true);
    QTest::newRow("InheritsFrom TObject") << "InheritsFrom" << QVariantList{"TOBJECT"} << QVariant(true);
    // A class that is not an ancestor gives the value false with S_OK; it is not treated as an
    // error.
    QTest::newRow("InheritsFrom a control is false") << "InheritsFrom" << QVariantList{"TControl"} << QVariant(false);
    QTest::newRow("caption in lower case reads the form's caption")
        << "caption" << QVariantList{} << QVariant(QStringLiteral("SignalNowの設定"));
}

void TestAutomation::externalMembers()
{
    QFETCH(QString, member);
    QFETCH(QVariantList, args);
    QFETCH(QVariant, expected);
    // The macro replaces FHost, so each row starts with a host object that has given out no
    // identifiers yet.
    NEW_EXTERNAL();
    const TCall call = invoke(FHost.get(), member, args);
    QCOMPARE(call.Code, S_OK);
    QCOMPARE(call.Value, expected);
}

// Checks that a write to Caption runs the setter exactly once and passes the text on unchanged,
// whatever the letter case of the name.
void TestAutomation::captionReportReachesHandlerOnce()
{
    NEW_EXTERNAL();
    // Identifiers start at 100 in a new host object, and Caption is the first name asked for here.
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("Caption")), 100);
    QCOMPARE(put(FHost.get(), QStringLiteral("Caption"), QStringLiteral("p:139.6917,35.6894")), S_OK);
    QCOMPARE(FExternal->Reports, QStringList{QStringLiteral("p:139.6917,35.6894")});
    // A different spelling reaches the same setter. The count of 2 on the next line shows that
    // neither write was delivered twice.
    QCOMPARE(put(FHost.get(), QStringLiteral("CAPTION"), QStringLiteral("a:東京都")), S_OK);
    QCOMPARE(FExternal->Reports.size(), 2);
    // Reading gives the form's caption, not the last text written.
    QCOMPARE(value(FHost.get(), QStringLiteral("Caption")).toString(), QStringLiteral("SignalNowの設定"));
}

// Lists what counts as a member: properties and named invokables of the wrapper and its base, and
// properties published for the class of the wrapped object. Slots and Qt properties that no role
// publishes are refused. The kind travels as an int and is compared with the cast MemberKind.
void TestAutomation::nameResolution_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<HRESULT>("code");
    QTest::addColumn<int>("kind");

    const int property = static_cast<int>(TMemberKind::mkProperty);
    const int method = static_cast<int>(TMemberKind::mkMethod);
    const int none = static_cast<int>(TMemberKind::mkNone);
    QTest::newRow("wrapper property") << "Caption" << S_OK << property;
    QTest::newRow("wrapper property, odd case") << "cApTiOn" << S_OK << property;
    QTest::newRow("wrapper method") << "Join" << S_OK << method;
    QTest::newRow("inherited wrapper property") << "ClassName" << S_OK << property;
    // Name is not among the wrapper's members in this test; it comes from the published table
    // through the class of the wrapped application, and still reports itself as a property.
    QTest::newRow("property the wrapped object's class role publishes") << "Name" << S_OK << property;
    // applicationName is a real Qt property of the application object, so this row shows that the
    // dispatcher does not fall through to the meta-object of the wrapped object.
    QTest::newRow("Qt property of the wrapped object that no role publishes")
        << "applicationName" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("writable Qt property of the wrapped object")
        << "quitOnLastWindowClosed" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("unknown name") << "NoSuchMember" << DISP_E_UNKNOWNNAME << none;
    // The method exists and is invokable, but without parameter names it cannot be offered;
    // compare Join, which resolves.
    QTest::newRow("invokable without parameter names") << "Unnamed" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("slot of the wrapper") << "Handler" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("slot of the wrapped object") << "quit" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("QObject's own slot") << "deleteLater" << DISP_E_UNKNOWNNAME << none;
    QTest::newRow("empty name") << "" << DISP_E_UNKNOWNNAME << none;
}

void TestAutomation::nameResolution()
{
    QFETCH(QString, name);
    QFETCH(HRESULT, code);
    QFETCH(int, kind);
    NEW_EXTERNAL();
    QList<int> ids;
    QCOMPARE(FHost->GetIDsOfNames({name}, &ids), code);
    // The list gets one entry for each name asked for, also when the name is unknown.
    QCOMPARE(ids.size(), 1);
    if (code != S_OK) {
        QCOMPARE(ids[0], DISPID_UNKNOWN);
        return;
    }
    // The identifier alone is enough to ask for the kind, since the host object remembers what it
    // resolved.
    QCOMPARE(static_cast<int>(FHost->MemberKind(ids[0])), kind);
}

// An identifier belongs to a member, not to a spelling. Join gets 100 and Caption 101; JOIN gives
// 100 again; the unknown name uses up no number, so ClassName gets 102. Callers may therefore keep
// an identifier for the life of the host object.
void TestAutomation::identifiersFollowFirstResolution()
{
    NEW_EXTERNAL();
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("Join")), 100);
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("Caption")), 101);
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("JOIN")), 100);
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("NoSuchMember")), DISPID_UNKNOWN);
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("ClassName")), 102);
    QCOMPARE(dispIdOf(FHost.get(), QStringLiteral("caption")), 101);
    // Another host object has its own list.
    auto* other = new TFixtureExternal(FForm);
    const TDispatchRef otherHost = hostObject(other, qApp);
    // In FHost the same name has 102. Here it is the first one asked for and gets 100, so
    // identifiers must not be carried from one host object to another.
    QCOMPARE(dispIdOf(otherHost.get(), QStringLiteral("ClassName")), 100);
}

// One row for each way a call can be refused. Arguments are split into positional values and the
// identifiers of named ones; the message is compared only for DISP_E_EXCEPTION, so the other rows
// leave it empty.
void TestAutomation::invocationErrors_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QVariantList>("positional");
    QTest::addColumn<QList<int>>("namedIds");
    QTest::addColumn<HRESULT>("code");
    QTest::addColumn<QString>("message");

    const int get = DISPATCH_PROPERTYGET;
    const int putFlag = DISPATCH_PROPERTYPUT;
    const int call = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    // The put flag with a positional value is not understood as a write: the value has to come as
    // the named argument DISPID_PROPERTYPUT.
    QTest::newRow("put with a positional argument")
        << "Caption" << putFlag << QVariantList{"p:1,2"} << QList<int>{} << DISP_E_MEMBERNOTFOUND << "";
    QTest::newRow("put with another named argument")
        << "Caption" << putFlag << QVariantList{} << QList<int>{0} << DISP_E_MEMBERNOTFOUND << "";
    // The flag is cast because the column holds int, and a value of another type would not match
    // the declared column.
    QTest::newRow("put by reference without the named argument")
        << "Caption" << int(DISPATCH_PROPERTYPUTREF) << QVariantList{"x"} << QList<int>{} << DISP_E_MEMBERNOTFOUND
        << "";
    QTest::newRow("read with an argument")
        << "Caption" << get << QVariantList{1} << QList<int>{} << DISP_E_BADPARAMCOUNT << "";
    // For a read, named arguments count like positional ones, so the answer is the same code as in
    // the row before.
    QTest::newRow("read with a named argument")
        << "ClassName" << get << QVariantList{} << QList<int>{0} << DISP_E_BADPARAMCOUNT << "";
    QTest::newRow("method with too few arguments")
        << "Join" << call << QVariantList{"a"} << QList<int>{} << DISP_E_BADPARAMCOUNT << "";
    QTest::newRow("method with too many arguments")
        << "Twice" << call << QVariantList{1, 2} << QList<int>{} << DISP_E_BADPARAMCOUNT << "";
    // The argument is well formed here and the member is the problem: a method cannot be written,
    // which gives DISP_E_MEMBERNOTFOUND. A read-only property, further down, gives
    // DISP_E_EXCEPTION with a message instead.
    QTest::newRow("put on a method") << "Twice" << putFlag << QVariantList{} << QList<int>{DISPID_PROPERTYPUT}
                                     << DISP_E_MEMBERNOTFOUND << "";
    QTest::newRow("throwing member gives its message")
        << "Fail" << call << QVariantList{QStringLiteral("リスト外の番号です")} << QList<int>{} << DISP_E_EXCEPTION
        << QStringLiteral("リスト外の番号です");
    QTest::newRow("standard exception gives its text")
        << "FailStd" << call << QVariantList{} << QList<int>{} << DISP_E_EXCEPTION << "vector index";
    QTest::newRow("put on a read-only property")
        << "ClassName" << putFlag << QVariantList{} << QList<int>{DISPID_PROPERTYPUT} << DISP_E_EXCEPTION
        << "Property ClassName is read-only";
    // A failed conversion is reported as an exception that names both types, and Twice is not
    // entered with a made-up number.
    QTest::newRow("text that is no number")
        << "Twice" << call << QVariantList{"abc"} << QList<int>{} << DISP_E_EXCEPTION
        << "Could not convert variant of type (String) into type (Integer)";
}

void TestAutomation::invocationErrors()
{
    QFETCH(QString, member);
    QFETCH(int, flags);
    QFETCH(QVariantList, positional);
    QFETCH(QList<int>, namedIds);
    QFETCH(HRESULT, code);
    QFETCH(QString, message);
    NEW_EXTERNAL();
    TDispParams params;
    params.Positional = positional;
    // Each named argument carries the same text, since the rows only vary which identifiers are
    // present. With DISPID_PROPERTYPUT this is the proper form of a write.
    for (int id : namedIds)
        params.Named.append({id, QStringLiteral("p:1,2")});
    QVariant result;
    TExcepInfo excep;
    QCOMPARE(FHost->Invoke(dispIdOf(FHost.get(), member), static_cast<std::uint16_t>(flags), params, &result, &excep),
             code);
    // No refused call may have reached the Caption setter, not even one that had a usable text
    // with it.
    QVERIFY(FExternal->Reports.isEmpty());
    // A failed call leaves the result as the caller handed it in, which is invalid here.
    QVERIFY(!result.isValid());
    if (code == DISP_E_EXCEPTION) {
        // Source and Code are the same for every exception; only the description tells one from
        // another.
        QCOMPARE(excep.Source, QStringLiteral("TAutoObjectDispatch"));
        QCOMPARE(excep.Description, message);
        QCOMPARE(excep.Code, E_FAIL);
    }
    // An identifier the dispatcher never gave out.
    QCOMPARE(FHost->Invoke(999, DISPATCH_PROPERTYGET, {}, &result, &excep), DISP_E_MEMBERNOTFOUND);
    // Identifiers begin at 100 and at most one was given out here, so 99 lies just below the range
    // and 999 far above it. Both have to be refused.
    QCOMPARE(FHost->Invoke(99, DISPATCH_PROPERTYGET, {}, &result, &excep), DISP_E_MEMBERNOTFOUND);
}

void TestAutomation::namedArguments()
{
    NEW_EXTERNAL();
    QList<int> ids;
    // The first name is looked up as a member and the rest as parameters of that member, which is
    // why the result mixes a member identifier with positions.
    QCOMPARE(FHost->GetIDsOfNames({QStringLiteral("join"), QStringLiteral("second"), QStringLiteral("FIRST")}, &ids),
             S_OK);
    // Join is 100, "second" is position 1 and "FIRST" is position 0, in the order in which the
    // names were asked for.
    QCOMPARE(ids, (QList<int>{100, 1, 0}));
    TDispParams params;
    // The named arguments are given in reverse. They are placed by position and not by order, so
    // "a" still comes before "b" in the result.
    params.Named = {{1, QStringLiteral("b")}, {0, QStringLiteral("a")}};
    QVariant result;
    QCOMPARE(FHost->Invoke(ids[0], DISPATCH_METHOD, params, &result, nullptr), S_OK);
    QCOMPARE(result.toString(), QStringLiteral("ab"));
    // Positional first, the rest by name.
    params.Positional = {QStringLiteral("x")};
    // "x" fills position 0, so the name for position 1 completes the call and gives "xy".
    params.Named = {{1, QStringLiteral("y")}};
    QCOMPARE(FHost->Invoke(ids[0], DISPATCH_METHOD, params, &result, nullptr), S_OK);
    QCOMPARE(result.toString(), QStringLiteral("xy"));
    // A name given twice, and a position the method lacks.
    params.Named = {{0, QStringLiteral("y")}};
    // Positional still holds "x" from the step above, so position 0 now has two values and
    // position 1 has none.
    QCOMPARE(FHost->Invoke(ids[0], DISPATCH_METHOD, params, &result, nullptr), DISP_E_BADPARAMCOUNT);
    params.Named = {{5, QStringLiteral("y")}};
    // The number of arguments is right, one positional and one named, but the method has no
    // position 5. That is a different error from a wrong count.
    QCOMPARE(FHost->Invoke(ids[0], DISPATCH_METHOD, params, &result, nullptr), DISP_E_PARAMNOTFOUND);
    // A name that matches no parameter.
    QCOMPARE(FHost->GetIDsOfNames({QStringLiteral("Join"), QStringLiteral("Third")}, &ids), DISP_E_UNKNOWNNAME);
    // A partial failure keeps what did resolve: the member has its identifier, and only the
    // unmatched parameter is DISPID_UNKNOWN.
    QCOMPARE(ids, (QList<int>{100, DISPID_UNKNOWN}));
}

void TestAutomation::valueConversion_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QVariant>("expected"); // invalid: refused

    QTest::newRow("whole double to int") << "Twice" << QVariant(21.0) << QVariant(42);
    QTest::newRow("negative int") << "Twice" << QVariant(-4) << QVariant(-8);
    QTest::newRow("text of an integer to int") << "Twice" << QVariant("21") << QVariant(42);
    QTest::newRow("fraction refused, not cut") << "Twice" << QVariant(1.5) << QVariant();
    QTest::newRow("NaN refused, not 0") << "Twice" << QVariant(qQNaN()) << QVariant();
    // 3e9 is a whole number but lies above 2147483647, the largest int, so it must be refused and
    // not wrapped around.
    QTest::newRow("out of int range refused") << "Twice" << QVariant(3e9) << QVariant();
    QTest::newRow("null refused, not 0") << "Twice" << QVariant() << QVariant();
    QTest::newRow("Boolean refused for int") << "Twice" << QVariant(true) << QVariant();
    // 0.0 converts to false, and Negate turns it into true; the expected value is the negation of
    // the converted argument.
    QTest::newRow("number to bool") << "Negate" << QVariant(0.0) << QVariant(true);
    QTest::newRow("text true to bool") << "Negate" << QVariant("TRUE") << QVariant(false);
    QTest::newRow("other text refused for bool") << "Negate" << QVariant("yes") << QVariant();
    QTest::newRow("null refused for text") << "Join" << QVariant() << QVariant();
    // A double with a whole value is written as "139" and not "139.0". The "!" is the second
    // argument, which the test adds to show where the converted text ends.
    QTest::newRow("whole number to text has no point") << "Join" << QVariant(139.0) << QVariant("139!");
    QTest::newRow("fraction to text") << "Join" << QVariant(-35.6894) << QVariant("-35.6894!");
    QTest::newRow("Boolean to text") << "Join" << QVariant(true) << QVariant("true!");
}

void TestAutomation::valueConversion()
{
    QFETCH(QString, member);
    QFETCH(QVariant, argument);
    QFETCH(QVariant, expected);
    NEW_EXTERNAL();
    QVariantList args{argument};
    // Join takes two parameters, so without this second one the call would fail on the count
    // before any conversion took place.
    if (member == QLatin1String("Join"))
        args.append(QStringLiteral("!"));
    const TCall call = invoke(FHost.get(), member, args);
    if (!expected.isValid()) {
        QCOMPARE(call.Code, DISP_E_EXCEPTION);
        // Only the start of the message is compared, because the source and target types named
        // after it differ from row to row.
        QVERIFY2(call.Excep.Description.startsWith(QLatin1String("Could not convert variant of type")),
                 qPrintable(call.Excep.Description));
        return;
    }
    QCOMPARE(call.Code, S_OK);
    QCOMPARE(call.Value, expected);
    // A property write converts the same way.
    if (member == QLatin1String("Twice")) {
        // Number stores the converted argument without doubling it.
        QCOMPARE(put(FHost.get(), QStringLiteral("Number"), argument), S_OK);
        // Half of the expected result is the argument itself: 42 / 2 gives 21, and -8 / 2 gives
        // -4.
        QCOMPARE(FExternal->GetNumber(), expected.toInt() / 2);
    }
}

void TestAutomation::typeInformationNotImplemented()
{
    NEW_EXTERNAL();
    // Both variables start with non-zero contents. For info that makes the last comparison
    // meaningful: it can be null only if GetTypeInfo cleared it.
    unsigned int count = 7;
    void* info = this;
    QCOMPARE(FHost->GetTypeInfoCount(&count), E_NOTIMPL);
    QCOMPARE(FHost->GetTypeInfo(0, &info), E_NOTIMPL);
    QCOMPARE(info, nullptr);
}

// Follows the object path a script would take, from the external object to the application, to its
// main form and its screen, and checks at each step which wrapper class the map chose.
void TestAutomation::applicationMainFormWrapped()
{
    NEW_EXTERNAL();
    const TDispatchRef application = object(value(FHost.get(), QStringLiteral("Application")));
    QVERIFY(application);
    QCOMPARE(wrapperClassOf(application), &Automation::TApplicationWrapper::staticMetaObject);
    QCOMPARE(wrappedOf(application), qApp);
    const TDispatchRef form = object(value(application.get(), QStringLiteral("MainForm")));
    // Forms have no wrapper class of their own; they get the one for windowed controls.
    QCOMPARE(wrapperClassOf(form), &Automation::TWinControlWrapper::staticMetaObject);
    QCOMPARE(wrappedOf(form), FForm);
    // The class reported is that of the wrapped form, under the name defined in initTestCase, and
    // not the class of the wrapper.
    QCOMPARE(value(form.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TFixtureForm"));
    QCOMPARE(value(form.get(), QStringLiteral("ParentClass")).toString(), QStringLiteral("TPelmorForm"));
    QCOMPARE(value(form.get(), QStringLiteral("InheritsFrom"), {QStringLiteral("tform")}), QVariant(true));
    // The text of a form is its caption; a form has no parent: an empty value, no error.
    QCOMPARE(value(form.get(), QStringLiteral("Text")).toString(), QStringLiteral("SignalNowの設定"));
    // Goes through invoke and not value, because both the code and the emptiness of the result
    // matter: no parent is a successful answer.
    const TCall parent = invoke(form.get(), QStringLiteral("Parent"));
    QCOMPARE(parent.Code, S_OK);
    QVERIFY(!parent.Value.isValid());
    // A method yielding null gives an empty value too.
    const TCall nothing = invoke(FHost.get(), QStringLiteral("Nothing"));
    QCOMPARE(nothing.Code, S_OK);
    QVERIFY(!nothing.Value.isValid());
    // The screen's forms include the main form.
    const TDispatchRef screen = object(value(application.get(), QStringLiteral("Screen")));
    QCOMPARE(wrapperClassOf(screen), &Automation::TScreenWrapper::staticMetaObject);
    // A lower bound, as other top-level windows may exist beside the main form.
    QVERIFY(value(screen.get(), QStringLiteral("FormCount")).toInt() >= 1);
    QCOMPARE(wrappedOf(object(value(screen.get(), QStringLiteral("GetForm"), {0}))), FForm);
    // 99 is far beyond the number of forms, and the message repeats the index that was asked for.
    const TCall outside = invoke(screen.get(), QStringLiteral("GetForm"), {99});
    QCOMPARE(outside.Code, DISP_E_EXCEPTION);
    QCOMPARE(outside.Excep.Description, QStringLiteral("List index out of bounds (99)"));
}

// Two reads of the same property give two host objects and two wrappers around one wrapped object.
// Callers must not compare references to find out whether they have the same object.
void TestAutomation::everyObjectResultIsNewHostObject()
{
    NEW_EXTERNAL();
    // FHost is already in this number, so the checks below are made relative to it.
    const int before = TAutoObjectDispatch::LiveCount();
    TDispatchRef first = object(value(FHost.get(), QStringLiteral("Application")));
    TDispatchRef second = object(value(FHost.get(), QStringLiteral("Application")));
    QVERIFY(first.get() != second.get());
    QVERIFY(first->Instance() != second->Instance());
    QCOMPARE(wrappedOf(first), wrappedOf(second));
    QCOMPARE(TAutoObjectDispatch::LiveCount(), before + 2);
    // The guarded pointer becomes null when the wrapper is deleted, which shows that the host
    // object took its wrapper along.
    QPointer<QObject> firstWrapper = first->Instance();
    first = TDispatchRef();
    QVERIFY(firstWrapper.isNull());
    QCOMPARE(TAutoObjectDispatch::LiveCount(), before + 1);
    // The application object outlives its wrappers.
    second = TDispatchRef();
    QVERIFY(QCoreApplication::instance() != nullptr);
}

void TestAutomation::applicationWrapperRefusesOtherObjects()
{
    // Used directly, without a host object, so the exception arrives as a C++ exception and not as
    // an error record.
    Automation::TApplicationWrapper wrapper;
    try {
        wrapper.Connect(FForm);
        QFAIL("Connect accepted a form");
    } catch (const EPelmorError& error) {
        QCOMPARE(error.Message(),
                 QStringLiteral("Automation wrapper for the Application can only be created with a TApplication"));
    }
    // The refused Connect must leave the wrapper unconnected but still usable for the right
    // object.
    wrapper.Connect(qApp);
    QCOMPARE(wrapper.Object(), qApp);
}

// A component is found through the form whatever its depth in the widget tree. Components and
// controls are counted differently: components belong to the form as owner, controls to their
// direct parent.
void TestAutomation::ownedComponentsByName()
{
    const TDispatchRef form = hostObject<Automation::TWinControlWrapper>(FForm);
    QList<int> ids;
    // A control nested in a group box is still the form's component; letter case ignored.
    QCOMPARE(form->GetIDsOfNames({QStringLiteral("longitudebox")}, &ids), S_OK);
    // Names of components have a kind of their own, apart from properties and methods, and reading
    // one gives a host object for the component.
    QCOMPARE(form->MemberKind(ids[0]), TMemberKind::mkComponent);
    const TDispatchRef box = object(value(form.get(), QStringLiteral("LongitudeBox")));
    QCOMPARE(wrappedOf(box), FForm->findChild<QLineEdit*>(QStringLiteral("LongitudeBox")));
    QCOMPARE(wrapperClassOf(box), &Automation::TWinControlWrapper::staticMetaObject);
    QCOMPARE(value(box.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TEdit"));
    // The write goes through to the widget, which the next line checks on the QLineEdit itself.
    QCOMPARE(put(box.get(), QStringLiteral("Text"), QStringLiteral("139.7")), S_OK);
    QCOMPARE(FForm->findChild<QLineEdit*>()->text(), QStringLiteral("139.7"));
    // The owner is the form, although the edit's direct parent is the group box.
    QCOMPARE(wrappedOf(object(value(box.get(), QStringLiteral("Owner")))), FForm);
    QCOMPARE(wrappedOf(object(value(form.get(), QStringLiteral("FindComponent"), {QStringLiteral("LABEL1")}))),
             FForm->findChild<QLabel*>());
    QVERIFY(!value(form.get(), QStringLiteral("FindComponent"), {QStringLiteral("Nobody")}).isValid());
    // The three are the group box, the edit inside it and the label.
    QCOMPARE(value(form.get(), QStringLiteral("ComponentCount")).toInt(), 3);
    // A label is a control that is not windowed: ControlAtPos finds it, not the group box.
    auto* label = FForm->findChild<QLabel*>();
    // The geometry of a child is given in the coordinates of its parent. The label is a direct
    // child of the form, so its centre is already a point as ControlAtPos expects it.
    const QPoint inLabel = label->geometry().center();
    QCOMPARE(wrappedOf(object(value(form.get(), QStringLiteral("ControlAtPos"), {inLabel.x(), inLabel.y()}))), label);
    auto* group = FForm->findChild<QGroupBox*>();
    const QPoint inGroup = group->geometry().center();
    QVERIFY(!value(form.get(), QStringLiteral("ControlAtPos"), {inGroup.x(), inGroup.y()}).isValid());
    // Two, against three components: the edit is a control of the group box and does not count
    // here.
    QCOMPARE(value(form.get(), QStringLiteral("ControlCount")).toInt(), 2);
    // Not found anywhere.
    QCOMPARE(form->GetIDsOfNames({QStringLiteral("LatitudeBox")}, &ids), DISP_E_UNKNOWNNAME);
}

// The wrapper column holds class names as the meta-object spells them, with the namespace in
// front. TObjectWrapper stands outside that namespace and so has no prefix.
void TestAutomation::findObjectWrapper_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("wrapper");

    QTest::newRow("string grid") << "TStringGrid"
                                 << "Automation::TStringGridWrapper";
    // This class has no entry of its own; the search has to settle on its nearest registered
    // ancestor.
    QTest::newRow("class derived from the string grid") << "TFixtureStringGrid"
                                                        << "Automation::TStringGridWrapper";
    // TDrawGrid falls back to the entry for the general grid, not to the one for the string grid,
    // which is no ancestor of it.
    QTest::newRow("another grid") << "TDrawGrid"
                                  << "Automation::TCustomGridWrapper";
    QTest::newRow("only TObject registered above it") << "TFixtureLonely"
                                                      << "TObjectWrapper";
    QTest::newRow("the settings form") << "TPelmorForm"
                                       << "Automation::TWinControlWrapper";
    // An application is also a component, so this row holds only while TApplication stands ahead
    // of TComponent in the map.
    QTest::newRow("application ahead of component") << "TApplication"
                                                    << "Automation::TApplicationWrapper";
    QTest::newRow("label is a control") << "TLabel"
                                        << "Automation::TControlWrapper";
    QTest::newRow("memo") << "TMemo"
                          << "Automation::TMemoWrapper";
    QTest::newRow("bitmap") << "TBitmap"
                            << "Automation::TBitmapWrapper";
    QTest::newRow("icon is a graphic") << "TIcon"
                                       << "Automation::TGraphicWrapper";
    QTest::newRow("point") << "TPointClass"
                           << "Automation::TRectPointWrapper";
    QTest::newRow("header section") << "THeaderSection"
                                    << "Automation::THeaderSectionWrapper";
    QTest::newRow("popup menu") << "TPopupMenu"
                                << "Automation::TMenuWrapper";
}

void TestAutomation::findObjectWrapper()
{
    QFETCH(QString, className);
    QFETCH(QString, wrapper);
    // Runs again for each row, so defining the same class a second time has to be accepted.
    // removeClassOnlyExactPair also uses this name later on.
    DefineAutoClass(QStringLiteral("TFixtureStringGrid"), AutoClass(QStringLiteral("TStringGrid")));
    DefineAutoClass(QStringLiteral("TFixtureLonely"), AutoClass(QStringLiteral("TObject")));
    // The search returns a pointer to a class description with its meta-object; the class name is
    // read from there without making a wrapper.
    const TObjectWrapperClass found = GetClassMap().FindObjectWrapper(AutoClass(className));
    QVERIFY(found != nullptr);
    QCOMPARE(QString::fromLatin1(found->MetaObject->className()), wrapper);
}

void TestAutomation::startupMapOrder()
{
    const TClassMap& map = GetClassMap();
    // The number of entries registered at startup. A class added to or taken from the registration
    // changes this number and those in removeClassOnlyExactPair.
    QCOMPARE(map.Count(), 32);
    QVERIFY(map.IndexOf(AutoClass(QStringLiteral("TApplication")))
            < map.IndexOf(AutoClass(QStringLiteral("TComponent"))));
    // Every class stands ahead of all its registered ancestors.
    for (int i = 0; i < map.Count(); ++i) {
        // Compares each entry with all entries ahead of it. If an ancestor stood in front, a
        // search from the front, as in nearestRegistered, would stop there and the more specific
        // wrapper would not be reached.
        for (int j = 0; j < i; ++j)
            QVERIFY2(!map.Item(i).Class()->InheritsFrom(map.Item(j).Class()),
                     qPrintable(map.Item(i).Class()->ClassName() + QStringLiteral(" behind ")
                                + map.Item(j).Class()->ClassName()));
    }
    // TObject has to be last, since it matches whatever the entries before it did not.
    QCOMPARE(map.Item(map.Count() - 1).Class()->ClassName(), QStringLiteral("TObject"));
}

// AddClass puts a class directly ahead of its first registered ancestor and otherwise at the end.
// The rows try the registrations in awkward orders, because the result must not depend on
// ancestors coming last.
void TestAutomation::addClassOrdering_data()
{
    QTest::addColumn<QStringList>("registrations");
    QTest::addColumn<QStringList>("order");

    // Traced: TObject stands alone; TApplication goes ahead of it; TComponent also goes ahead of
    // TObject, its first ancestor in the list, and so lands behind TApplication.
    QTest::newRow("derived class before its ancestor keeps its place")
        << QStringList{"TObject", "TApplication", "TComponent"} << QStringList{"TApplication", "TComponent", "TObject"};
    QTest::newRow("ancestor first, derived goes ahead of it")
        << QStringList{"TComponent", "TApplication"} << QStringList{"TApplication", "TComponent"};
    QTest::newRow("unrelated classes keep registration order")
        << QStringList{"TStrings", "TCollection", "TObject"} << QStringList{"TStrings", "TCollection", "TObject"};
    // The last step is the interesting one: TCustomGrid finds TWinControl as its first ancestor in
    // the list and goes in there, which is already behind TStringGrid.
    QTest::newRow("deep chain registered root first")
        << QStringList{"TObject", "TControl", "TWinControl", "TStringGrid", "TCustomGrid"}
        << QStringList{"TStringGrid", "TCustomGrid", "TWinControl", "TControl", "TObject"};
}

void TestAutomation::addClassOrdering()
{
    QFETCH(QStringList, registrations);
    QFETCH(QStringList, order);
    TClassMap map;
    // All entries share one wrapper, so the order can depend on the classes alone.
    for (const QString& name : registrations)
        map.AddClass(AutoClass(name), &wrapperClass<TObjectWrapper>);
    QStringList actual;
    for (int i = 0; i < map.Count(); ++i)
        actual.append(map.Item(i).Class()->ClassName());
    QCOMPARE(actual, order);
}

// The class alone is the key of the map: the second registration names a different wrapper and is
// refused all the same.
void TestAutomation::addClassTwiceFails()
{
    TClassMap map;
    map.AddClass(AutoClass(QStringLiteral("TComponent")), &wrapperClass<Automation::TComponentWrapper>);
    try {
        map.AddClass(AutoClass(QStringLiteral("TComponent")), &wrapperClass<TObjectWrapper>);
        QFAIL("a class went in twice");
    } catch (const EPelmorError& error) {
        QCOMPARE(error.Message(), QStringLiteral("Class 'TComponent', already in class map"));
    }
    QCOMPARE(map.Count(), 1);
    // The failed call must not have replaced the wrapper of the first one. Wrapper descriptions
    // are compared by address.
    QCOMPARE(map.Item(0).ObjWrapper(), &wrapperClass<Automation::TComponentWrapper>);
}

void TestAutomation::removeClassOnlyExactPair()
{
    TClassMap map;
    // Fills a local map with the standard registrations, so that entries can be removed without
    // touching the map the other tests use.
    RegisterAutomationClasses(map);
    TClass grid = AutoClass(QStringLiteral("TStringGrid"));
    // Another wrapper, or a derived class, leaves the entry alone.
    map.RemoveClass(grid, &wrapperClass<Automation::TCustomGridWrapper>);
    // TFixtureStringGrid is defined by findObjectWrapper, which is declared, and so run, before
    // this test.
    map.RemoveClass(AutoClass(QStringLiteral("TFixtureStringGrid")), &wrapperClass<Automation::TStringGridWrapper>);
    QCOMPARE(map.Count(), 32);
    map.RemoveClass(grid, &wrapperClass<Automation::TStringGridWrapper>);
    QCOMPARE(map.Count(), 31);
    QCOMPARE(map.IndexOf(grid), -1);
    // With its own entry gone, the string grid is served by the next ancestor in the map, the
    // general grid.
    QCOMPARE(map.FindObjectWrapper(grid), &wrapperClass<Automation::TCustomGridWrapper>);
    // The process map is untouched.
    QCOMPARE(GetClassMap().Count(), 32);
}

void TestAutomation::autoRecord()
{
    // Equal asks for exactly this class, while GetWrapper also answers for descendants.
    // TStringGrid therefore fails the first question and passes the second; TWinControl, an
    // ancestor, and a null class get no wrapper.
    const TAutoRecord record(AutoClass(QStringLiteral("TCustomGrid")), &wrapperClass<Automation::TCustomGridWrapper>);
    QVERIFY(record.Equal(AutoClass(QStringLiteral("TCustomGrid"))));
    QVERIFY(!record.Equal(AutoClass(QStringLiteral("TStringGrid"))));
    QCOMPARE(record.GetWrapper(AutoClass(QStringLiteral("TStringGrid"))),
             &wrapperClass<Automation::TCustomGridWrapper>);
    QCOMPARE(record.GetWrapper(AutoClass(QStringLiteral("TWinControl"))), nullptr);
    QCOMPARE(record.GetWrapper(nullptr), nullptr);
}

void TestAutomation::topLeftReadsMakeFreshPoints()
{
    // QRect takes its second corner as the last point inside, so 10..39 is 30 wide and 20..59 is
    // 40 high. Right and Bottom are the first coordinates outside: 10 + 30 = 40 and 20 + 40 = 60.
    auto* rect = new TRectClass(QRect(QPoint(10, 20), QPoint(39, 59)));
    QPointer<QObject> rectGuard = rect;
    TDispatchRef host = hostObject<Automation::TRectPointWrapper>(rect);
    QCOMPARE(value(host.get(), QStringLiteral("right")).toInt(), 40);
    QCOMPARE(value(host.get(), QStringLiteral("Bottom")).toInt(), 60);
    // Each read makes a new point, so the two reads must give different objects with the same
    // coordinates.
    TDispatchRef first = object(value(host.get(), QStringLiteral("TopLeft")));
    TDispatchRef second = object(value(host.get(), QStringLiteral("TopLeft")));
    QVERIFY(first && second);
    QPointer<QObject> firstPoint = wrappedOf(first);
    QPointer<QObject> secondPoint = wrappedOf(second);
    QVERIFY(firstPoint && secondPoint && firstPoint != secondPoint);
    QCOMPARE(wrapperClassOf(first), &Automation::TRectPointWrapper::staticMetaObject);
    // TopLeft is (Left, Top), BottomRight is (Right, Bottom).
    QCOMPARE(value(first.get(), QStringLiteral("X")).toInt(), 10);
    QCOMPARE(value(first.get(), QStringLiteral("Y")).toInt(), 20);
    TDispatchRef corner = object(value(host.get(), QStringLiteral("BottomRight")));
    QCOMPARE(value(corner.get(), QStringLiteral("X")).toInt(), 40);
    QCOMPARE(value(corner.get(), QStringLiteral("Y")).toInt(), 60);
    // A corner follows the rectangle as it is when read.
    QCOMPARE(put(host.get(), QStringLiteral("Left"), -3), S_OK);
    // Read again after the change: the new point shows -3, while the points taken earlier keep
    // their 10.
    TDispatchRef moved = object(value(host.get(), QStringLiteral("TopLeft")));
    QCOMPARE(value(moved.get(), QStringLiteral("X")).toInt(), -3);
    moved = TDispatchRef();
    // Writing to one point must affect neither the other point nor the rectangle it was taken
    // from.
    QCOMPARE(put(first.get(), QStringLiteral("X"), 5), S_OK);
    QCOMPARE(value(second.get(), QStringLiteral("X")).toInt(), 10);
    // Each point goes with the release of its host object; the rectangle with its own.
    first = TDispatchRef();
    QVERIFY(firstPoint.isNull());
    QVERIFY(!secondPoint.isNull());
    second = TDispatchRef();
    QVERIFY(secondPoint.isNull());
    // The rectangle is still there although two points made from it are gone; it depends on its
    // own host object alone.
    QVERIFY(!rectGuard.isNull());
    corner = TDispatchRef();
    host = TDispatchRef();
    QVERIFY(rectGuard.isNull());
}

// Covers both ends of the life of a result object: one the caller does not ask for, and one the
// caller takes and then drops.
void TestAutomation::droppedValueObjectsAreFreed()
{
    NEW_EXTERNAL();
    // A rectangle made for a result that the caller does not take is not kept alive.
    TDispParams params;
    const int id = dispIdOf(FHost.get(), QStringLiteral("NewRect"));
    // The null result pointer says that the caller does not want the value, but the method still
    // runs and makes a rectangle.
    QCOMPARE(FHost->Invoke(id, DISPATCH_METHOD, params, nullptr, nullptr), S_OK);
    // The one host object left is FHost.
    QCOMPARE(TAutoObjectDispatch::LiveCount(), 1);
    QVariant result;
    QCOMPARE(FHost->Invoke(id, DISPATCH_METHOD, params, &result, nullptr), S_OK);
    // The temporary reference is gone at the end of this statement, so the variant holds the last
    // one and clearing it must free the rectangle.
    QPointer<QObject> rect = wrappedOf(object(result));
    QVERIFY(rect);
    result = QVariant();
    QVERIFY(rect.isNull());
}

// Covers the choice between the two grid wrappers and the order of cell coordinates, which is the
// reverse of Qt's: column first, then row.
void TestAutomation::gridWrappers()
{
    QWidget window;
    auto* grid = new QTableWidget(3, 2, &window);
    grid->setObjectName(QStringLiteral("StringGrid1"));
    // Qt's order is row 1, column 0; the same cell is read below as {0, 1}.
    grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("東京")));
    auto* drawGrid = new QTableView(&window);
    drawGrid->setObjectName(QStringLiteral("DrawGrid1"));
    window.resize(400, 300);
    grid->resize(300, 200);
    window.show();
    // Cell rectangles depend on the layout of the shown window, so the test waits for it to be
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const TDispatchRef parent = hostObject<Automation::TWinControlWrapper>(&window);
    // Goes through the parent so that the class map picks the wrapper, as it does for any object
    // result. Index 0 is the grid, which was created first.
    const TDispatchRef host = object(value(parent.get(), QStringLiteral("GetControls"), {0}));
    QCOMPARE(wrapperClassOf(host), &Automation::TStringGridWrapper::staticMetaObject);
    const TDispatchRef other = object(value(parent.get(), QStringLiteral("GetControls"), {1}));
    QCOMPARE(wrappedOf(other), drawGrid);
    QCOMPARE(wrapperClassOf(other), &Automation::TCustomGridWrapper::staticMetaObject);

    QCOMPARE(value(host.get(), QStringLiteral("GetCells"), {0, 1}).toString(), QStringLiteral("東京"));
    // This cell exists but has no item, which gives an empty text and no error.
    QCOMPARE(value(host.get(), QStringLiteral("GetCells"), {1, 2}).toString(), QString());
    // Column 2 lies outside a grid of two columns. Read the other way round, as row 2 and column
    // 0, the cell would exist, so the error also confirms the order.
    const TCall outside = invoke(host.get(), QStringLiteral("GetCells"), {2, 0});
    QCOMPARE(outside.Code, DISP_E_EXCEPTION);
    QCOMPARE(outside.Excep.Description, QStringLiteral("Grid index out of range"));

    // visualRect is relative to the viewport, which sits beside and below the headers. Adding the
    // position of the viewport gives coordinates within the grid, as GetCellRect reports them.
    const QRect expected = grid->visualRect(grid->model()->index(1, 1)).translated(grid->viewport()->pos());
    const TDispatchRef cell = object(value(host.get(), QStringLiteral("GetCellRect"), {1, 1}));
    QCOMPARE(value(cell.get(), QStringLiteral("Left")).toInt(), expected.left());
    QCOMPARE(value(cell.get(), QStringLiteral("Top")).toInt(), expected.top());
    // Left plus width, because Right is exclusive here while QRect::right() is one less.
    QCOMPARE(value(cell.get(), QStringLiteral("Right")).toInt(), expected.left() + expected.width());
    // Unlike GetCells, a cell outside the grid gives an empty rectangle and no error.
    const TDispatchRef none = object(value(host.get(), QStringLiteral("GetCellRect"), {9, 9}));
    QCOMPARE(value(none.get(), QStringLiteral("Right")).toInt(), 0);
}

void TestAutomation::treeWrappers()
{
    QTreeWidget tree;
    // The property decides the class role: a QTreeWidget with this mark is a tree view, while the
    // unmarked one in listViewWrappers is a list view.
    tree.setProperty("pelmorClass", QStringLiteral("TTreeView"));
    // The tree has two top nodes; the first has a child, which has a child of its own. That makes
    // four nodes in all and levels 0 to 2.
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("関東")});
    auto* child = new QTreeWidgetItem(root, {QStringLiteral("東京都")});
    new QTreeWidgetItem(child, {QStringLiteral("千代田区")});
    new QTreeWidgetItem(&tree, {QStringLiteral("近畿")});
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    const TDispatchRef host = hostObject<Automation::TCustomTreeViewWrapper>(&tree);
    QCOMPARE(value(host.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TTreeView"));
    QVERIFY(!value(host.get(), QStringLiteral("Selected")).isValid());
    tree.setCurrentItem(child);
    // Closing the root after its child became current leaves the child selected but out of sight,
    // which is the state IsVisible is tested in.
    root->setExpanded(false);
    const TDispatchRef node = object(value(host.get(), QStringLiteral("Selected")));
    QCOMPARE(wrapperClassOf(node), &Automation::TTreeNodeWrapper::staticMetaObject);
    QCOMPARE(value(node.get(), QStringLiteral("Text")).toString(), QStringLiteral("東京都"));
    // Level counts from 0 at the top, so the child of a top node is at 1 and the leaf further down
    // at 2.
    QCOMPARE(value(node.get(), QStringLiteral("Level")).toInt(), 1);
    QCOMPARE(value(node.get(), QStringLiteral("Index")).toInt(), 0);
    QCOMPARE(value(node.get(), QStringLiteral("Count")).toInt(), 1);
    QCOMPARE(value(node.get(), QStringLiteral("HasChildren")), QVariant(true));
    QCOMPARE(value(node.get(), QStringLiteral("Focused")), QVariant(true));
    QCOMPARE(value(node.get(), QStringLiteral("IsVisible")), QVariant(false));
    QCOMPARE(value(node.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TTreeNode"));
    QCOMPARE(value(node.get(), QStringLiteral("ParentClass")).toString(), QStringLiteral("TPersistent"));
    // The argument true asks for the descendants to be opened as well. The method has no result,
    // so its value is empty.
    QVERIFY(!invoke(node.get(), QStringLiteral("Expand"), {true}).Value.isValid());
    // The node and its descendants open; its parent stays closed, so the node is still hidden.
    QVERIFY(child->isExpanded() && child->child(0)->isExpanded() && !root->isExpanded());
    QCOMPARE(value(node.get(), QStringLiteral("IsVisible")), QVariant(false));
    root->setExpanded(true);
    QCOMPARE(value(node.get(), QStringLiteral("IsVisible")), QVariant(true));
    QCOMPARE(put(node.get(), QStringLiteral("Text"), QStringLiteral("東京")), S_OK);
    QCOMPARE(child->text(0), QStringLiteral("東京"));
    const TDispatchRef leaf = object(value(node.get(), QStringLiteral("GetItem"), {0}));
    QCOMPARE(value(leaf.get(), QStringLiteral("Text")).toString(), QStringLiteral("千代田区"));
    QCOMPARE(value(leaf.get(), QStringLiteral("Level")).toInt(), 2);

    // The nodes of the whole tree, parents first.
    const TDispatchRef nodes = hostObject<Automation::TTreeNodesWrapper>(new TTreeNodes(&tree));
    // Counts nodes at all levels. In the order parent before children the second top node comes
    // last, at index 3.
    QCOMPARE(value(nodes.get(), QStringLiteral("Count")).toInt(), 4);
    const TDispatchRef last = object(value(nodes.get(), QStringLiteral("GetItem"), {3}));
    QCOMPARE(value(last.get(), QStringLiteral("Text")).toString(), QStringLiteral("近畿"));
    // The host object does not free the TTreeNodes, so the test does it here.
    delete wrappedOf(nodes);
}

void TestAutomation::tabWrappers()
{
    QWidget window;
    auto* tabs = new QTabWidget(&window);
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* third = new QWidget;
    tabs->addTab(first, QStringLiteral("地図"));
    tabs->addTab(second, QStringLiteral("詳細"));
    tabs->addTab(third, QStringLiteral("設定"));
    // With the second tab hidden, the position of a page and its visible tab index differ: the
    // third page has position 2 but tab index 1.
    tabs->setTabVisible(1, false);
    // Moves the tab widget away from the corner of the window, so a rectangle given in the
    // window's coordinates would not match.
    tabs->move(5, 7);
    auto* tabSet = new QTabBar(&window);
    tabSet->addTab(QStringLiteral("A"));
    tabSet->addTab(QStringLiteral("BB"));
    tabSet->move(0, 200);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const TDispatchRef control = hostObject<Automation::TCustomTabControlWrapper>(tabs);
    QCOMPARE(value(control.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TPageControl"));
    const TDispatchRef texts = object(value(control.get(), QStringLiteral("Tabs")));
    QCOMPARE(wrapperClassOf(texts), &Automation::TStringsWrapper::staticMetaObject);
    // The list of texts includes the hidden tab, so positions in it agree with positions of pages.
    QCOMPARE(value(texts.get(), QStringLiteral("Count")).toInt(), 3);
    QCOMPARE(value(texts.get(), QStringLiteral("GetStrings"), {2}).toString(), QStringLiteral("設定"));
    QCOMPARE(value(texts.get(), QStringLiteral("IndexOf"), {QStringLiteral("詳細")}).toInt(), 1);
    // The texts of a page control cannot grow, as a tab there needs a page. The tab set at the end
    // of this test does allow it.
    QCOMPARE(invoke(texts.get(), QStringLiteral("Add"), {QStringLiteral("x")}).Code, DISP_E_EXCEPTION);
    // tabRect is relative to the tab bar; mapping the bar's origin shifts it into the coordinates
    // of the tab widget.
    const QRect tabRect = tabs->tabBar()->tabRect(2).translated(tabs->tabBar()->mapTo(tabs, QPoint(0, 0)));
    const TDispatchRef rect = object(value(control.get(), QStringLiteral("GetTabRect"), {2}));
    QCOMPARE(value(rect.get(), QStringLiteral("Left")).toInt(), tabRect.left());
    QCOMPARE(value(rect.get(), QStringLiteral("Bottom")).toInt(), tabRect.top() + tabRect.height());

    // Pages are tab sheets; a hidden tab has no tab index.
    const TDispatchRef page = hostObject<Automation::TTabSheetWrapper>(third);
    // A plain QWidget becomes a tab sheet by being a page of a tab widget, without any mark on it.
    QCOMPARE(ClassOfObject(third)->ClassName(), QStringLiteral("TTabSheet"));
    QCOMPARE(value(page.get(), QStringLiteral("TabIndex")).toInt(), 1);
    const TDispatchRef hiddenPage = hostObject<Automation::TTabSheetWrapper>(second);
    // A hidden page answers -1, which keeps it apart from the first visible tab at 0.
    QCOMPARE(value(hiddenPage.get(), QStringLiteral("TabIndex")).toInt(), -1);

    const TDispatchRef tabSetHost = hostObject<Automation::TTabSetWrapper>(tabSet);
    const QRect itemRect = tabSet->tabRect(1);
    const TDispatchRef item = object(value(tabSetHost.get(), QStringLiteral("GetItemRect"), {1}));
    QCOMPARE(wrapperClassOf(item), &Automation::TRectPointWrapper::staticMetaObject);
    QCOMPARE(value(item.get(), QStringLiteral("Left")).toInt(), itemRect.left());
    QCOMPARE(value(item.get(), QStringLiteral("Right")).toInt(), itemRect.left() + itemRect.width());
    // Makes sure that the comparisons above were not between two empty rectangles.
    QVERIFY(itemRect.width() > 0);
    // An index outside the tab set gives an empty rectangle, as GetCellRect does for a cell
    // outside its grid.
    const TDispatchRef missing = object(value(tabSetHost.get(), QStringLiteral("GetItemRect"), {5}));
    QCOMPARE(value(missing.get(), QStringLiteral("Right")).toInt(), 0);
    // A tab set's texts can grow.
    const TDispatchRef setTexts = hostObject<Automation::TStringsWrapper>(new TTabTexts(tabSet));
    // Add returns the index of the new text: two tabs were there, so it is 2.
    QCOMPARE(value(setTexts.get(), QStringLiteral("Add"), {QStringLiteral("CCC")}).toInt(), 2);
    QCOMPARE(tabSet->tabText(2), QStringLiteral("CCC"));
    // The TTabTexts was made by the test and is not freed by the host object.
    delete wrappedOf(setTexts);
}

void TestAutomation::checkListBoxWrapper()
{
    QListWidget list;
    // Without this mark a QListWidget would not count as a check list box, and the class map would
    // choose another wrapper for it.
    list.setProperty("pelmorClass", QStringLiteral("TCheckListBox"));
    list.addItems({QStringLiteral("Express"), QStringLiteral("Professional"), QStringLiteral("見出し")});
    for (int i = 0; i < list.count(); ++i) {
        // The items need the checkable flag; SetHeader is later seen to take it away again.
        list.item(i)->setFlags(list.item(i)->flags() | Qt::ItemIsUserCheckable);
        list.item(i)->setCheckState(Qt::Unchecked);
    }
    // Found through the class map like any result.
    const TDispatchRef box = hostObject<Automation::TCheckListBoxWrapper>(&list);
    QCOMPARE(GetClassMap().FindObjectWrapper(ClassOfObject(&list)), &wrapperClass<Automation::TCheckListBoxWrapper>);
    QCOMPARE(value(box.get(), QStringLiteral("GetChecked"), {0}), QVariant(false));
    QCOMPARE(invoke(box.get(), QStringLiteral("SetChecked"), {0, true}).Code, S_OK);
    QCOMPARE(list.item(0)->checkState(), Qt::Checked);
    // States are numbers in this interface: 1 is checked and 2 is partly checked.
    QCOMPARE(value(box.get(), QStringLiteral("GetState"), {0}).toInt(), 1);
    QCOMPARE(invoke(box.get(), QStringLiteral("SetState"), {1, 2}).Code, S_OK);
    QCOMPARE(list.item(1)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(value(box.get(), QStringLiteral("GetState"), {1}).toInt(), 2);
    // A partly checked item does not count as checked, although its state is not 0.
    QCOMPARE(value(box.get(), QStringLiteral("GetChecked"), {1}), QVariant(false));
    // 3 is one past the last state. The next check but one shows that the refused call left the
    // item at its former state.
    const TCall badState = invoke(box.get(), QStringLiteral("SetState"), {1, 3});
    QCOMPARE(badState.Code, DISP_E_EXCEPTION);
    QCOMPARE(list.item(1)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(invoke(box.get(), QStringLiteral("SetItemEnabled"), {1, false}).Code, S_OK);
    QCOMPARE(value(box.get(), QStringLiteral("GetItemEnabled"), {1}), QVariant(false));
    QVERIFY(!list.item(1)->flags().testFlag(Qt::ItemIsEnabled));
    QCOMPARE(invoke(box.get(), QStringLiteral("SetHeader"), {2, true}).Code, S_OK);
    QCOMPARE(value(box.get(), QStringLiteral("GetHeader"), {2}), QVariant(true));
    // A header item cannot be checked, so turning an item into a header removes its checkable
    // flag.
    QVERIFY(!list.item(2)->flags().testFlag(Qt::ItemIsUserCheckable));
    // The list has items 0 to 2, so 3 is the first index outside.
    const TCall outside = invoke(box.get(), QStringLiteral("GetChecked"), {3});
    QCOMPARE(outside.Code, DISP_E_EXCEPTION);
    QCOMPARE(outside.Excep.Description, QStringLiteral("List index out of bounds (3)"));
}

void TestAutomation::memoLines()
{
    QPlainTextEdit memo;
    // The text ends with a line break, and that break closes the second line and does not open a
    // third: Count is 2.
    memo.setPlainText(QStringLiteral("一行目\n二行目\n"));
    const TDispatchRef host = hostObject<Automation::TMemoWrapper>(&memo);
    QCOMPARE(value(host.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TMemo"));
    const TDispatchRef lines = object(value(host.get(), QStringLiteral("Lines")));
    QCOMPARE(value(lines.get(), QStringLiteral("Count")).toInt(), 2);
    QCOMPARE(value(lines.get(), QStringLiteral("GetStrings"), {1}).toString(), QStringLiteral("二行目"));
    // The new line gets index 2, and the text then has exactly one break between lines and none at
    // the end.
    QCOMPARE(value(lines.get(), QStringLiteral("Add"), {QStringLiteral("三行目")}).toInt(), 2);
    QCOMPARE(memo.toPlainText(), QStringLiteral("一行目\n二行目\n三行目"));
    QCOMPARE(invoke(lines.get(), QStringLiteral("Delete"), {0}).Code, S_OK);
    // After the first line is deleted the added one moves up from 2 to 1.
    QCOMPARE(value(lines.get(), QStringLiteral("IndexOf"), {QStringLiteral("三行目")}).toInt(), 1);
    QCOMPARE(invoke(lines.get(), QStringLiteral("GetStrings"), {5}).Code, DISP_E_EXCEPTION);
    // Lines of a memo carry no objects; asking for one gives an empty value and no error.
    QVERIFY(!value(lines.get(), QStringLiteral("GetObjects"), {0}).isValid());
    QCOMPARE(invoke(lines.get(), QStringLiteral("Clear")).Code, S_OK);
    // An empty text has no lines, although the Qt document still holds one empty block.
    QCOMPARE(value(lines.get(), QStringLiteral("Count")).toInt(), 0);
    QCOMPARE(memo.toPlainText(), QString());
}

// A list view row is a QTreeWidgetItem whose first column is the caption; the remaining columns
// are its sub-items.
void TestAutomation::listViewWrappers()
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setRootIsDecorated(false);
    auto* row =
        new QTreeWidgetItem(&list, {QStringLiteral("自宅"), QStringLiteral("139.6917"), QStringLiteral("35.6894")});
    new QTreeWidgetItem(&list, {QStringLiteral("会社")});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const TDispatchRef view = hostObject<Automation::TCustomListViewWrapper>(&list);
    // The tree widget carries no mark, and so it counts as a list view.
    QCOMPARE(value(view.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TListView"));
    const TDispatchRef items = hostObject<Automation::TListItemsWrapper>(new TListItems(&list));
    QCOMPARE(value(items.get(), QStringLiteral("Count")).toInt(), 2);
    const TDispatchRef item = object(value(items.get(), QStringLiteral("GetItem"), {0}));
    QCOMPARE(wrapperClassOf(item), &Automation::TListItemWrapper::staticMetaObject);
    QCOMPARE(value(item.get(), QStringLiteral("Caption")).toString(), QStringLiteral("自宅"));
    QCOMPARE(value(item.get(), QStringLiteral("Index")).toInt(), 0);
    // visualItemRect is relative to the viewport, and Top reports the same coordinate.
    QCOMPARE(value(item.get(), QStringLiteral("Top")).toInt(), list.visualItemRect(row).top());
    QCOMPARE(put(item.get(), QStringLiteral("Selected"), true), S_OK);
    QVERIFY(row->isSelected());
    // The indent is checked by reading it back, not on the widget.
    QCOMPARE(put(item.get(), QStringLiteral("Indent"), 2), S_OK);
    QCOMPARE(value(item.get(), QStringLiteral("Indent")).toInt(), 2);
    const TDispatchRef subItems = object(value(item.get(), QStringLiteral("SubItems")));
    // Three columns less the caption leave two sub-items, so index 1 is the third column with
    // 35.6894.
    QCOMPARE(value(subItems.get(), QStringLiteral("Count")).toInt(), 2);
    QCOMPARE(value(subItems.get(), QStringLiteral("GetStrings"), {1}).toString(), QStringLiteral("35.6894"));
    delete wrappedOf(items);
}

// Menu items are QActions. The submenu appears in its parent menu through an action of its own,
// which stands for it as a parent and in counts.
void TestAutomation::menuWrappers()
{
    QWidget window;
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* remove = menu->addAction(QStringLiteral("削除"));
    // The name makes the action a component of the menu, found below by that name.
    remove->setObjectName(QStringLiteral("MenuDelete"));
    QMenu* sub = menu->addMenu(QStringLiteral("その他"));
    QAction* inner = sub->addAction(QStringLiteral("名前変更"));
    int clicks = 0;
    QObject::connect(remove, &QAction::triggered, &window, [&clicks] {
        ++clicks;
    });

    const TDispatchRef menuHost = hostObject<Automation::TMenuWrapper>(menu);
    QCOMPARE(value(menuHost.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TPopupMenu"));
    const TDispatchRef item = object(value(menuHost.get(), QStringLiteral("MenuDelete")));
    QCOMPARE(wrapperClassOf(item), &Automation::TMenuItemWrapper::staticMetaObject);
    QCOMPARE(value(item.get(), QStringLiteral("MenuItemIndex")).toInt(), 0);
    QCOMPARE(value(item.get(), QStringLiteral("Count")).toInt(), 0);
    QCOMPARE(invoke(item.get(), QStringLiteral("Click")).Code, S_OK);
    // Click has to trigger the action once, so that handlers connected to it run as for a click by
    // the user.
    QCOMPARE(clicks, 1);
    // Command numbers find items at any depth.
    const TDispatchRef innerHost = hostObject<Automation::TMenuItemWrapper>(inner);
    // The command number is taken from the item and not assumed; only its sign is checked.
    const int command = value(innerHost.get(), QStringLiteral("Command")).toInt();
    QVERIFY(command > 0);
    QCOMPARE(wrappedOf(object(value(menuHost.get(), QStringLiteral("FindItem"), {command}))), inner);
    // A number that belongs to no item gives an empty value.
    QVERIFY(!value(menuHost.get(), QStringLiteral("FindItem"), {-5}).isValid());
    const TDispatchRef parent = object(value(innerHost.get(), QStringLiteral("Parent")));
    // The parent of an item in the submenu is the action that opens the submenu, not the QMenu
    // itself.
    QCOMPARE(wrappedOf(parent), sub->menuAction());
    QCOMPARE(value(parent.get(), QStringLiteral("Count")).toInt(), 1);
    QCOMPARE(wrappedOf(object(value(parent.get(), QStringLiteral("GetItems"), {0}))), inner);
}

void TestAutomation::pictureWrappers()
{
    QPixmap pixmap(16, 8);
    // Three different channel values, so that a mix-up of their order shows in TransparentColor.
    pixmap.fill(QColor(0x12, 0x34, 0x56));
    const TDispatchRef picture = hostObject<Automation::TPictureWrapper>(new TPicture(pixmap));
    QCOMPARE(value(picture.get(), QStringLiteral("Width")).toInt(), 16);
    QCOMPARE(value(picture.get(), QStringLiteral("Height")).toInt(), 8);
    const TDispatchRef bitmap = object(value(picture.get(), QStringLiteral("Bitmap")));
    QCOMPARE(wrapperClassOf(bitmap), &Automation::TBitmapWrapper::staticMetaObject);
    QCOMPARE(value(bitmap.get(), QStringLiteral("Width")).toInt(), 16);
    QCOMPARE(value(bitmap.get(), QStringLiteral("Monochrome")), QVariant(false));
    // Red is in the lowest byte and blue in the highest: 0x12, 0x34, 0x56 become 0x563412.
    QCOMPARE(value(bitmap.get(), QStringLiteral("TransparentColor")).toInt(), 0x563412);
    QCOMPARE(value(bitmap.get(), QStringLiteral("HandleType")).toInt(), 0);
    const TDispatchRef graphic = object(value(picture.get(), QStringLiteral("Graphic")));
    QCOMPARE(value(graphic.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TBitmap"));
    // The picture holds a bitmap, so its icon is an object without content: it can be asked for,
    // and its width is 0.
    const TDispatchRef icon = object(value(picture.get(), QStringLiteral("Icon")));
    QCOMPARE(wrapperClassOf(icon), &Automation::TGraphicWrapper::staticMetaObject);
    QCOMPARE(value(icon.get(), QStringLiteral("Width")).toInt(), 0);
    // An empty picture has no graphic.
    const TDispatchRef empty = hostObject<Automation::TPictureWrapper>(new TPicture(QPixmap()));
    QVERIFY(!value(empty.get(), QStringLiteral("Graphic")).isValid());
    // The pictures were made without a parent and do not go with their host objects.
    delete wrappedOf(picture);
    delete wrappedOf(empty);
}

// Host objects can outlive what they describe. Both ways are covered: an item deleted behind its
// TTreeItem, and a wrapped QObject deleted behind its wrapper. Each has its own message.
void TestAutomation::vanishedItemIsAnError()
{
    auto* list = new QTreeWidget;
    auto* row = new QTreeWidgetItem(list, {QStringLiteral("自宅")});
    // The item object remembers both the list and the row, so it can notice when either of them is
    // gone.
    const TDispatchRef item = hostObject<Automation::TListItemWrapper>(TTreeItem::ListItem(list, row));
    QCOMPARE(value(item.get(), QStringLiteral("Caption")).toString(), QStringLiteral("自宅"));
    delete row;
    const TCall afterDelete = invoke(item.get(), QStringLiteral("Caption"));
    QCOMPARE(afterDelete.Code, DISP_E_EXCEPTION);
    QCOMPARE(afterDelete.Excep.Description, QStringLiteral("The item no longer exists"));
    delete list;
    // With the list gone too, the error must still come without touching the deleted widget.
    QCOMPARE(invoke(item.get(), QStringLiteral("Caption")).Code, DISP_E_EXCEPTION);
    delete wrappedOf(item);
    // A wrapper whose object is gone answers with an error, not a crash.
    auto* label = new QLabel;
    const TDispatchRef control = hostObject<Automation::TControlWrapper>(label);
    // The wrapper is not the owner of the label, so the label may go first; the wrapper has to
    // notice.
    delete label;
    const TCall gone = invoke(control.get(), QStringLiteral("Text"));
    QCOMPARE(gone.Code, DISP_E_EXCEPTION);
    QCOMPARE(gone.Excep.Description, QStringLiteral("The wrapped object no longer exists"));
}

// Checks the table as data, without any widget: known roles, no duplicates, a reader in each row
// and no writer for properties that hold objects.
void TestAutomation::publishedTable_everyRowBelongsToAModelClass()
{
    // A row under a name the class model lacks would publish nothing, silently.
    QSet<QString> seen;
    for (const TPublishedPropertyRec& row : PublishedProperties()) {
        QVERIFY2(FindAutoClass(QLatin1String(row.ClassRole)) != nullptr, row.ClassRole);
        // The name is put in lower case because lookup ignores letter case. Two rows of a role
        // that differ in case alone would compete for one name, and here they give the same key.
        const QString key = QLatin1String(row.ClassRole) + u'.' + QString::fromLatin1(row.Name).toLower();
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
        QVERIFY2(row.Read != nullptr, qPrintable(key));
        // A property whose value is an object can be read but not assigned.
        QVERIFY2(row.Type != TValueType::vtObject || row.Write == nullptr, qPrintable(key));
    }
}

namespace {
// An object of every class of the class map and of every class role that publishes a property,
// on one window that owns them all (the application and the screen excepted).
class TRoleFixture
{
public:
    // The order matters, because First returns the first match: for a broad role such as TControl
    // that is the plain label at the top. New objects are best added with that in mind. Widgets
    // and value objects get FWindow as parent, so they go with it.
    TRoleFixture()
    {
        FWindow.setWindowTitle(QStringLiteral("役割"));
        auto* label = add(new QLabel(QStringLiteral("経度"), &FWindow));
        auto* link = add(new QLabel(QStringLiteral("<a href=\"https://example.org/\">j-SHIS版</a>"), &FWindow));
        link->setTextFormat(Qt::RichText);
        QPixmap pixmap(16, 8);
        pixmap.fill(Qt::red);
        add(new QLabel(&FWindow))->setPixmap(pixmap);
        add(new QLineEdit(QStringLiteral("139.6917"), &FWindow));
        add(new QPushButton(QStringLiteral("閉じる"), &FWindow));
        add(new QCheckBox(QStringLiteral("Express"), &FWindow));
        add(new QGroupBox(QStringLiteral("位置"), &FWindow));
        add(new QFrame(&FWindow));
        add(new QPlainTextEdit(QStringLiteral("一行目\n二行目"), &FWindow));
        auto* list = add(new QTreeWidget(&FWindow));
        list->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("経度")});
        auto* row = new QTreeWidgetItem(list, {QStringLiteral("東京駅"), QStringLiteral("139.7671")});
        auto* tree = add(new QTreeWidget(&FWindow));
        // The earlier tree widget is left unmarked and plays the list view; this mark makes the
        // second one the tree view.
        tree->setProperty(ObjectClassProperty, QStringLiteral("TTreeView"));
        auto* node = new QTreeWidgetItem(tree, {QStringLiteral("関東")});
        add(new QListWidget(&FWindow))->addItems({QStringLiteral("a"), QStringLiteral("b")});
        auto* checkList = add(new QListWidget(&FWindow));
        checkList->setProperty(ObjectClassProperty, QStringLiteral("TCheckListBox"));
        new QListWidgetItem(QStringLiteral("Express"), checkList);
        add(new QTableWidget(2, 2, &FWindow));
        add(new QTableView(&FWindow))->setModel(new QStandardItemModel(2, 2, &FWindow));
        auto* pages = add(new QTabWidget(&FWindow));
        // The page is made without a parent, since addTab gives it one, and it is registered
        // because it is the fixture's tab sheet.
        pages->addTab(add(new QWidget), QStringLiteral("一"));
        auto* tabs = add(new QTabBar(&FWindow));
        tabs->addTab(QStringLiteral("甲"));
        auto* header = add(new QHeaderView(Qt::Horizontal, &FWindow));
        // Three columns give the header its sections; sections 0 and 1 are used below by
        // THeaderSection and TListColumn.
        header->setModel(new QStandardItemModel(1, 3, header));
        auto* status = add(new QStatusBar(&FWindow));
        status->addWidget(new QLabel(QStringLiteral("準備完了")));
        add(new QTimer(&FWindow));
        auto* menu = add(new QMenu(&FWindow));
        add(menu->addAction(QStringLiteral("削除")));
        add(new QObject(&FWindow));
        // Appended directly, as these three are not children to be freed: the window is a member,
        // and the application and its screen exist beyond the fixture.
        FObjects.append(&FWindow);
        FObjects.append(qApp);
        FObjects.append(QGuiApplication::primaryScreen());
        add(new TRectClass(QRect(1, 2, 10, 20), &FWindow));
        add(new TPointClass(QPoint(3, 4), &FWindow));
        add(new TStringList({QStringLiteral("甲")}, &FWindow));
        add(new TListItems(list, &FWindow));
        // The factory functions for items take no parent, so it is set afterwards to have the
        // window free them.
        add(TTreeItem::ListItem(list, row))->setParent(&FWindow);
        add(new TTreeNodes(tree, &FWindow));
        add(TTreeItem::TreeNode(tree, node))->setParent(&FWindow);
        add(new THeaderSections(header, &FWindow));
        add(new THeaderSection(header, 0, &FWindow));
        add(new TListColumn(header, 1, &FWindow));
        add(new TStatusPanels(status, &FWindow));
        add(new TStatusPanel(status, 0, &FWindow));
        add(new TFont(label, &FWindow));
        add(new TPicture(pixmap, false, &FWindow));
        add(new TBitmap(pixmap, &FWindow));
        add(new TIcon(pixmap, &FWindow));
    }

    // The first object whose class passes the test.
    template <class TTest> QObject* First(TTest test) const
    {
        for (QObject* object : FObjects) {
            // The class is asked for at the time of the search, so it reflects the object's
            // present state, such as its text or its place in a tab widget.
            if (test(ClassOfObject(object))) {
                return object;
            }
        }
        return nullptr;
    }

private:
    // Registers the object and returns it with its own type, so that creation, registration and
    // the first setup call fit in one expression. It takes no ownership.
    template <class T> T* add(T* object)
    {
        FObjects.append(object);
        return object;
    }

    // Owner of the fixture's child objects; their destruction happens with this member.
    QWidget FWindow;
    // Borrowed pointers in the order in which First searches them.
    QObjectList FObjects;
};

// A host object over the object, with the wrapper the class map gives its class.
TDispatchRef hostThroughClassMap(QObject* object)
{
    // Takes the route of a real result: class of the object, map entry, new wrapper, host object.
    // No entry for the class gives an empty reference, which callers check.
    const TObjectWrapperClass wrapperClass = GetClassMap().FindObjectWrapper(ClassOfObject(object));
    return wrapperClass != nullptr ? hostObject(wrapperClass->Make(), object) : TDispatchRef();
}

// The class of the map entry that wraps objects of aClass (its nearest registered class).
TClass nearestRegistered(TClass aClass)
{
    const TClassMap& map = GetClassMap();
    // The first entry that answers is also the nearest, because startupMapOrder guarantees that
    // descendants stand ahead of their ancestors.
    for (int i = 0; i < map.Count(); ++i) {
        if (map.Item(i).GetWrapper(aClass) != nullptr) {
            return map.Item(i).Class();
        }
    }
    return nullptr;
}

// The wrapper's own properties (down to TObjectWrapper), letter case ignored.
bool wrapperHasProperty(TObjectWrapperClass wrapperClass, const QString& name)
{
    // Walks from the wrapper's class up to its bases and stops before QObject, so Qt's own
    // objectName does not count as a wrapper property.
    for (const QMetaObject* level = wrapperClass->MetaObject; level != &QObject::staticMetaObject;
         level = level->superClass()) {
        // propertyOffset skips the inherited properties, which have their turn at the next level.
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            if (QLatin1String(level->property(i).name()).compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

// Like put, but with the exception details kept, for tests that compare or print the message.
TCall putValue(TAutoObjectDispatch* dispatch, const QString& name, const QVariant& value)
{
    TCall call;
    call.Code = put(dispatch, name, value, &call.Excep);
    return call;
}
} // namespace

void TestAutomation::publishedRow_invokedThroughTheDispatcher_data()
{
    QTest::addColumn<int>("row");
    // The rows come from the table itself, so a property added there is tested without a change
    // here. Only the index is passed on, as the table can be read again by the test.
    const std::span<const TPublishedPropertyRec> rows = PublishedProperties();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTest::addRow("%s.%s", rows[i].ClassRole, rows[i].Name) << int(i);
    }
}

// Takes one row of the published table through the whole path: no wrapper hides the name, an
// object of the role exists, the dispatcher reads the same value as the row's own reader, and a
// write follows the row's rule.
void TestAutomation::publishedRow_invokedThroughTheDispatcher()
{
    QFETCH(int, row);
    const TPublishedPropertyRec& property = PublishedProperties()[std::size_t(row)];
    const QString name = QLatin1String(property.Name);
    const TClass role = AutoClass(QLatin1String(property.ClassRole));
    // No wrapper that stands before an object of the role (its nearest registered class's, or a
    // registered descendant's) has a property of that name, which the dispatcher would ask first.
    QVERIFY2(!wrapperHasProperty(GetClassMap().FindObjectWrapper(role), name), property.ClassRole);
    // A descendant of the role may be served by a more specific wrapper, so its properties are
    // searched as well.
    for (const TClassMapRowRec& mapRow : ClassMapRows()) {
        if (AutoClass(QLatin1String(mapRow.ClassName))->InheritsFrom(role)) {
            QVERIFY2(!wrapperHasProperty(mapRow.Wrapper, name), mapRow.ClassName);
        }
    }

    // Declared ahead of the host object, so it is destroyed after it and the wrapped object
    // outlives its wrapper.
    const TRoleFixture fixture;
    QObject* target = fixture.First([role](TClass c) {
        return c->InheritsFrom(role);
    });
    QVERIFY2(target != nullptr, "no object of the fixture plays the role");
    const TDispatchRef host = hostThroughClassMap(target);
    QVERIFY(host);
    QList<int> ids;
    // Lower case on purpose: published names have to resolve without regard to letter case too.
    QCOMPARE(host->GetIDsOfNames({name.toLower()}, &ids), S_OK);
    QCOMPARE(host->MemberKind(ids[0]), TMemberKind::mkProperty);
    const TCall read = invoke(host.get(), name, {}, DISPATCH_PROPERTYGET);
    QCOMPARE(read.Code, S_OK);
    // An object value arrives in a host object, which cannot be compared with what Read returns.
    // Its ClassName shows that a working wrapper is behind it.
    if (property.Type == TValueType::vtObject) {
        QVERIFY(value(object(read.Value).get(), QStringLiteral("ClassName")).toString().startsWith(u'T'));
    } else {
        // Calls the row's reader directly on the object, so a value changed on its way through the
        // dispatcher would show.
        QCOMPARE(read.Value, property.Read(target));
    }
    // Written back unchanged where the row is writable; refused where it is read-only.
    const TCall written = putValue(host.get(), name, read.Value);
    // Writing back the value just read must succeed and leave the property as it was, which tests
    // the writer without knowing sensible values for each type.
    if (property.Write != nullptr) {
        QCOMPARE(written.Code, S_OK);
        QCOMPARE(invoke(host.get(), name, {}, DISPATCH_PROPERTYGET).Value, read.Value);
    } else {
        QCOMPARE(written.Code, DISP_E_EXCEPTION);
        // The message uses the name as the table spells it.
        QCOMPARE(written.Excep.Description, QStringLiteral("Property %1 is read-only").arg(name));
    }
}

void TestAutomation::classMapRow_wrapsAndReadsThroughTheDispatcher_data()
{
    QTest::addColumn<int>("row");
    // As with the published table, the rows follow the map's registrations, so a new class is
    // covered at once and needs an object in TRoleFixture.
    const std::span<const TClassMapRowRec> rows = ClassMapRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTest::addRow("%s", rows[i].ClassName) << int(i);
    }
}

void TestAutomation::classMapRow_wrapsAndReadsThroughTheDispatcher()
{
    QFETCH(int, row);
    const TClassMapRowRec& mapRow = ClassMapRows()[std::size_t(row)];
    const TClass mapClass = AutoClass(QLatin1String(mapRow.ClassName));
    const TRoleFixture fixture;
    // An object whose nearest registered class is the row's: the row's wrapper wraps it.
    QObject* target = fixture.First([mapClass](TClass c) {
        // Equality and not InheritsFrom: an object of a more specific registered class would get
        // that class's wrapper, and the row under test would not be used.
        return nearestRegistered(c) == mapClass;
    });
    QVERIFY2(target != nullptr, "no object of the fixture is of the row's class");
    const TDispatchRef host = hostThroughClassMap(target);
    // The map has to arrive at the same wrapper as the row names.
    QCOMPARE(wrapperClassOf(host), mapRow.Wrapper->MetaObject);
    QCOMPARE(value(host.get(), QStringLiteral("InheritsFrom"), {QLatin1String(mapRow.ClassName)}), QVariant(true));
    // Every property of the wrapper reads; a writable one takes back what it read.
    for (const QMetaObject* level = mapRow.Wrapper->MetaObject; level != &QObject::staticMetaObject;
         level = level->superClass()) {
        // Includes the properties inherited from base wrappers, each at the level that declares
        // it, so they are tested for each class that inherits them.
        for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
            const QMetaProperty property = level->property(i);
            const QString name = QLatin1String(property.name());
            // A pure read, so that a method of the same name could not answer in place of the
            // property.
            const TCall read = invoke(host.get(), name, {}, DISPATCH_PROPERTYGET);
            QVERIFY2(read.Code == S_OK, qPrintable(name + u' ' + read.Excep.Description));
            if (property.isWritable()) {
                // Writes the value that was just read, which has to be acceptable to the setter
                // and must read back unchanged.
                const TCall written = putValue(host.get(), name, read.Value);
                QVERIFY2(written.Code == S_OK, qPrintable(name + u' ' + written.Excep.Description));
                QCOMPARE(invoke(host.get(), name, {}, DISPATCH_PROPERTYGET).Value, read.Value);
            }
        }
    }
}

// The role column names the class under which the property is published, which can be an ancestor
// of the class asked about: a form's Caption is found at TCustomForm.
void TestAutomation::findPublishedProperty_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("role"); // empty: not published
    QTest::newRow("a form's caption") << "TForm"
                                      << "Caption"
                                      << "TCustomForm";
    QTest::newRow("letter case ignored") << "TPelmorForm"
                                         << "cAPTION"
                                         << "TCustomForm";
    QTest::newRow("inherited from a control") << "TEdit"
                                              << "Left"
                                              << "TControl";
    QTest::newRow("inherited from a component") << "TApplication"
                                                << "Tag"
                                                << "TComponent";
    // Items is published under two roles. This row and the next show that the ancestors of the
    // class asked about decide which one is found.
    QTest::newRow("a list view's items") << "TListView"
                                         << "Items"
                                         << "TCustomListView";
    QTest::newRow("a tree view's items are its own") << "TTreeView"
                                                     << "Items"
                                                     << "TCustomTreeView";
    QTest::newRow("the application publishes no Qt property") << "TApplication"
                                                              << "quitOnLastWindowClosed"
                                                              << "";
    QTest::newRow("an edit publishes no readOnly") << "TEdit"
                                                   << "readOnly"
                                                   << "";
    QTest::newRow("a component has no caption") << "TTimer"
                                                << "Caption"
                                                << "";
    QTest::newRow("an unknown class") << ""
                                      << "Name"
                                      << "";
}

void TestAutomation::findPublishedProperty()
{
    QFETCH(QString, className);
    QFETCH(QString, name);
    QFETCH(QString, role);
    // The class comes from FindAutoClass, which can give null for a name the model does not have,
    // so this also tests the search without a class.
    const TPublishedPropertyRec* row = FindPublishedProperty(FindAutoClass(className), name);
    QCOMPARE(row != nullptr ? QString::fromLatin1(row->ClassRole) : QString(), role);
}

namespace {
// A form of the program's make: a labelled edit with its caption, a link label, a list, pages,
// a note kept out of the design, and a widget the program did not name.
class TDesignForm : public QWidget
{
public:
    // Uses fixed positions instead of layouts, so the points given to ControlAtPos do not depend
    // on font or style. Nearly everything sits in the group box, which tells the owner (the form)
    // apart from the parent (the group box).
    TDesignForm()
    {
        setObjectName(QStringLiteral("DesignForm"));
        resize(400, 300);
        Group = new QGroupBox(QStringLiteral("詳細"), this);
        Group->setObjectName(QStringLiteral("GroupBox1"));
        Group->setGeometry(0, 0, 400, 300);
        Caption = new QLabel(QStringLiteral("住所:"), Group);
        Caption->setObjectName(QStringLiteral("AddressBoxLabel"));
        Caption->setGeometry(5, 20, 40, 20);
        Edit = new QLineEdit(Group);
        Edit->setObjectName(QStringLiteral("AddressBox"));
        Edit->setGeometry(50, 20, 100, 20);
        // Ties the caption to the edit. The test expects the pair to become TLabeledEdit and
        // TBoundLabel, and the caption to vanish from the components.
        Caption->setBuddy(Edit);
        Link = new QLabel(QStringLiteral("<a href=\"https://example.org/\">j-SHIS版</a>"), Group);
        Link->setObjectName(QStringLiteral("LinkLabel1"));
        Link->setTextFormat(Qt::RichText);
        Link->setGeometry(5, 50, 60, 20);
        List = new QTreeWidget(Group);
        List->setObjectName(QStringLiteral("ListView1"));
        List->setGeometry(5, 80, 200, 80);
        Pages = new QTabWidget(Group);
        Pages->setObjectName(QStringLiteral("PageControl1"));
        Pages->setGeometry(210, 80, 180, 120);
        // addTab moves the page into a stacked widget inside the tab widget. The interface has to
        // skip that inner widget and name the tab widget as the parent.
        Sheet = new QWidget;
        Sheet->setObjectName(QStringLiteral("TabSheet1"));
        Pages->addTab(Sheet, QStringLiteral("一"));
        Note = new QLabel(QStringLiteral("保存しました"), Group);
        Note->setObjectName(QStringLiteral("Note1"));
        Note->setGeometry(160, 20, 100, 20);
        // Called with the note already named, so that only this call, and not a missing name,
        // keeps it out of the list.
        KeepOutOfComponents({Note});
        // Left without an object name on purpose; an unnamed widget is not a component.
        Unnamed = new QPushButton(Group);
        Unnamed->setGeometry(300, 20, 50, 20);
    }

    // Direct access for the tests. The children belong to the widget tree and go with the form.
    QGroupBox* Group;
    QLabel* Caption;
    QLineEdit* Edit;
    QLabel* Link;
    QTreeWidget* List;
    QTabWidget* Pages;
    QWidget* Sheet;
    QLabel* Note;
    QPushButton* Unnamed;
};

// Collects names through the dispatcher and not with findChildren, so the result has the order and
// the selection that a script would see.
QStringList componentNames(TAutoObjectDispatch* owner)
{
    QStringList names;
    const int count = value(owner, QStringLiteral("ComponentCount")).toInt();
    for (int i = 0; i < count; ++i)
        names.append(wrappedOf(object(value(owner, QStringLiteral("GetComponent"), {i})))->objectName());
    return names;
}

// The counterpart for direct controls of a parent; it does not descend into them.
QStringList controlNames(TAutoObjectDispatch* parent)
{
    QStringList names;
    const int count = value(parent, QStringLiteral("ControlCount")).toInt();
    for (int i = 0; i < count; ++i)
        names.append(wrappedOf(object(value(parent, QStringLiteral("GetControls"), {i})))->objectName());
    return names;
}
} // namespace

// Separates the program's own widgets from the parts that Qt creates for itself, and checks owner
// and parent for each kind of nesting.
void TestAutomation::componentsAndControls_theProgramsOnly()
{
    TDesignForm design;
    design.show();
    QVERIFY(QTest::qWaitForWindowExposed(&design));
    const TDispatchRef form = hostObject<Automation::TWinControlWrapper>(&design);
    // The caption belongs to its edit, the note is kept out, the unnamed button and the toolkit's
    // own parts (the list's viewport and header, the tab widget's page stack) are none.
    QCOMPARE(componentNames(form.get()),
             (QStringList{"GroupBox1", "AddressBox", "LinkLabel1", "ListView1", "PageControl1", "TabSheet1"}));
    const TDispatchRef group = object(value(form.get(), QStringLiteral("GroupBox1")));
    QCOMPARE(controlNames(group.get()), (QStringList{"AddressBox", "LinkLabel1", "ListView1", "PageControl1"}));
    // The form owns them; the group box they sit in owns none.
    QCOMPARE(value(group.get(), QStringLiteral("ComponentCount")).toInt(), 0);
    QCOMPARE(wrappedOf(object(value(group.get(), QStringLiteral("Owner")))), &design);
    const TDispatchRef list = object(value(form.get(), QStringLiteral("ListView1")));
    // The list has a viewport and a header as child widgets, yet reports no controls.
    QCOMPARE(value(list.get(), QStringLiteral("ControlCount")).toInt(), 0);
    // A tab widget's pages are its controls, and their parent is the tab widget.
    const TDispatchRef pages = object(value(form.get(), QStringLiteral("PageControl1")));
    QCOMPARE(controlNames(pages.get()), QStringList{"TabSheet1"});
    const TDispatchRef sheet = object(value(form.get(), QStringLiteral("TabSheet1")));
    QCOMPARE(wrappedOf(object(value(sheet.get(), QStringLiteral("Parent")))), design.Pages);
    QCOMPARE(wrappedOf(object(value(sheet.get(), QStringLiteral("Owner")))), &design);

    // Kinds: the edit with a caption is a labelled edit, the label with a link a windowed link label.
    QCOMPARE(ClassOfObject(design.Edit)->ClassName(), QStringLiteral("TLabeledEdit"));
    // The caption has a class of its own although it is left out of the components: ClassOfObject
    // answers for any object.
    QCOMPARE(ClassOfObject(design.Caption)->ClassName(), QStringLiteral("TBoundLabel"));
    const TDispatchRef link = object(value(form.get(), QStringLiteral("LinkLabel1")));
    QCOMPARE(value(link.get(), QStringLiteral("ClassName")).toString(), QStringLiteral("TLinkLabel"));
    // A link label counts as windowed and gets that wrapper, whereas a plain label gets
    // TControlWrapper, as findObjectWrapper shows.
    QCOMPARE(wrapperClassOf(link), &Automation::TWinControlWrapper::staticMetaObject);
    // Caption returns the text with its markup, not the visible words.
    QCOMPARE(value(link.get(), QStringLiteral("Caption")).toString(), design.Link->text());
    QCOMPARE(value(link.get(), QStringLiteral("ControlCount")).toInt(), 0);
    const TDispatchRef edit = object(value(form.get(), QStringLiteral("AddressBox")));
    QCOMPARE(wrapperClassOf(edit), &Automation::TWinControlWrapper::staticMetaObject);
    QCOMPARE(put(edit.get(), QStringLiteral("Text"), QStringLiteral("東京都")), S_OK);
    QCOMPARE(design.Edit->text(), QStringLiteral("東京都"));
    // A label without a link stays a plain label.
    design.Note->setText(QStringLiteral("<b>保存しました</b>"));
    // Markup alone does not make a link label; the text has to contain a link.
    QCOMPARE(ClassOfObject(design.Note)->ClassName(), QStringLiteral("TLabel"));

    // Windowed controls are not found by position; nor is the caption, which is a part of its edit.
    const auto at = [&group](const QWidget* control) {
        // The three labels are children of the group box, so their geometry is in its coordinates
        // and the group box is the one to ask.
        const QPoint centre = control->geometry().center();
        return value(group.get(), QStringLiteral("ControlAtPos"), {centre.x(), centre.y()});
    };
    QVERIFY(!at(design.Link).isValid());
    QVERIFY(!at(design.Caption).isValid());
    // The note is a plain label and would be found by its position like the one in
    // ownedComponentsByName; it is kept out here.
    QVERIFY(!at(design.Note).isValid());

    // What is no component is not reached by name.
    QList<int> ids;
    for (const QString& name : {QStringLiteral("AddressBoxLabel"), QStringLiteral("Note1")})
        QCOMPARE(form->GetIDsOfNames({name}, &ids), DISP_E_UNKNOWNNAME);
    // FindComponent and the resolution of names agree on what a component is, but report a miss
    // differently: an empty value here, an unknown name above.
    QVERIFY(!value(form.get(), QStringLiteral("FindComponent"), {QStringLiteral("Note1")}).isValid());
}

// Handle gives each control a number that is unique, stays the same and leads back to the control,
// without making Qt create native windows for child widgets.
void TestAutomation::handles_numbersWithoutNativeWindows()
{
    TDesignForm design;
    design.show();
    QVERIFY(QTest::qWaitForWindowExposed(&design));
    NEW_EXTERNAL();
    const TDispatchRef application = object(value(FHost.get(), QStringLiteral("Application")));
    const TDispatchRef form = hostObject<Automation::TWinControlWrapper>(&design);
    // Collects the numbers seen so far, to prove that no two controls share one.
    QSet<int> handles;
    for (QWidget* control : std::initializer_list<QWidget*>{
             &design, design.Group, design.Edit, design.Link, design.List, design.Pages, design.Sheet}) {
        const TDispatchRef host = hostObject<Automation::TWinControlWrapper>(control);
        QVERIFY(value(host.get(), QStringLiteral("HandleAllocated")).toBool());
        const int handle = value(host.get(), QStringLiteral("Handle")).toInt();
        QVERIFY(handle != 0);
        QVERIFY(!handles.contains(handle));
        handles.insert(handle);
        // The same number on every read, from any host object; it leads back to the control.
        QCOMPARE(value(hostObject<Automation::TWinControlWrapper>(control).get(), QStringLiteral("Handle")).toInt(),
                 handle);
        QCOMPARE(wrappedOf(object(value(application.get(), QStringLiteral("GetObjFromHandle"), {handle}))), control);
    }
    // No control was given a native window of its own.
    for (QWidget* widget : design.findChildren<QWidget*>())
        QVERIFY2(widget->internalWinId() == 0, qPrintable(widget->objectName()));
    // The application's handle and a number never given find no control.
    const int applicationHandle = value(application.get(), QStringLiteral("Handle")).toInt();
    QVERIFY(applicationHandle != 0 && !handles.contains(applicationHandle));
    // The application has a handle but is no control, so the search leaves it out and gives an
    // empty value.
    QVERIFY(!value(application.get(), QStringLiteral("GetObjFromHandle"), {applicationHandle}).isValid());
    QVERIFY(!value(application.get(), QStringLiteral("GetObjFromHandle"), {0}).isValid());
    QVERIFY(!value(application.get(), QStringLiteral("GetObjFromHandle"), {12345}).isValid());
    // A control that was never shown has no handle until one is read.
    QTreeWidget hidden;
    const TDispatchRef hiddenHost = hostObject<Automation::TWinControlWrapper>(&hidden);
    // Has to come before Handle is read, because that read is what allocates the number.
    QCOMPARE(value(hiddenHost.get(), QStringLiteral("HandleAllocated")), QVariant(false));
    QVERIFY(value(hiddenHost.get(), QStringLiteral("Handle")).toInt() != 0);
    QCOMPARE(value(hiddenHost.get(), QStringLiteral("HandleAllocated")), QVariant(true));
    // Even after a handle was given out, the hidden widget has no native window.
    QCOMPARE(hidden.internalWinId(), WId(0));
}

// The application object has Qt objects among its children, but as an owner of components it shows
// the main form and nothing else.
void TestAutomation::application_ownsTheMainFormAlone()
{
    NEW_EXTERNAL();
    const TDispatchRef application = object(value(FHost.get(), QStringLiteral("Application")));
    QCOMPARE(componentNames(application.get()), QStringList{QStringLiteral("FixtureForm")});
    QCOMPARE(
        wrappedOf(object(value(application.get(), QStringLiteral("FindComponent"), {QStringLiteral("fixtureform")}))),
        FForm);
    // The name of the form works as a member of the application, like a component name on a form.
    QCOMPARE(wrappedOf(object(value(application.get(), QStringLiteral("FixtureForm")))), FForm);
    const TDispatchRef form = object(value(application.get(), QStringLiteral("MainForm")));
    QCOMPARE(wrappedOf(object(value(form.get(), QStringLiteral("Owner")))), qApp);
    QCOMPARE(value(form.get(), QStringLiteral("ComponentIndex")).toInt(), 0);
    // The toolkit's objects that hang on the application object (its style) are no components.
    const QObjectList toolkitObjects = qApp->children();
    QList<int> ids;
    for (const QObject* child : toolkitObjects) {
        // Unnamed children are skipped, as there is no name to look up.
        if (!child->objectName().isEmpty())
            QCOMPARE(application->GetIDsOfNames({child->objectName()}, &ids), DISP_E_UNKNOWNNAME);
    }
    // FHost stands over the application as well, through a different wrapper, and must keep to the
    // same rule.
    QCOMPARE(FHost->GetIDsOfNames({QApplication::style()->objectName()}, &ids), DISP_E_UNKNOWNNAME);
}

// Creates the QApplication that the widgets need and runs the test slots. The moc output included
// below is required because the Q_OBJECT classes are declared in this source and not in a header.
QTEST_MAIN(TestAutomation)

#include "TestAutomation.moc"
