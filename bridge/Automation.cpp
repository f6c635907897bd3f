#include "bridge/Automation.h"

#include "bridge/AutomationMembers.h"
#include "bridge/AutomationValues.h"
#include "common/PelmorError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QWidget>

#include <deque>
#include <exception>

// ---- TDispatchRef ----------------------------------------------------------------------------

TDispatchRef::TDispatchRef(TAutoObjectDispatch* dispatch)
    : FDispatch(dispatch)
{
    if (FDispatch != nullptr)
        FDispatch->AddRef();
}

TDispatchRef::TDispatchRef(const TDispatchRef& other)
    : FDispatch(other.FDispatch)
{
    if (FDispatch != nullptr)
        FDispatch->AddRef();
}

TDispatchRef::TDispatchRef(TDispatchRef&& other) noexcept
    : FDispatch(other.FDispatch)
{
    other.FDispatch = nullptr;
}

TDispatchRef& TDispatchRef::operator=(TDispatchRef other) noexcept
{
    std::swap(FDispatch, other.FDispatch);
    return *this;
}

TDispatchRef::~TDispatchRef()
{
    if (FDispatch != nullptr)
        FDispatch->Release();
}

TAutoObjectDispatch* TDispatchRef::detach()
{
    TAutoObjectDispatch* result = FDispatch;
    FDispatch = nullptr;
    return result;
}

// ---- TAutoObjectDispatch ---------------------------------------------------------------------

namespace {

int liveDispatchers = 0;

const QString dispatcherSource = QStringLiteral("TAutoObjectDispatch");

bool sameName(const QByteArray& memberName, const QString& name)
{
    return QString::fromLatin1(memberName).compare(name, Qt::CaseInsensitive) == 0;
}

// A method the script can call: an invokable whose parameters all carry names. Slots, signals and
// invokables without parameter names are known by name only.
bool isCallable(const QMetaMethod& method)
{
    if (method.methodType() != QMetaMethod::Method)
        return false;
    const QList<QByteArray> names = method.parameterNames();
    for (const QByteArray& parameterName : names) {
        if (parameterName.isEmpty())
            return false;
    }
    return true;
}

// The member's meta-object chain to search: a wrapper's own classes down to TObjectWrapper (so
// QObject's members stay hidden), any other object's whole chain.
bool searchLevel(const QMetaObject* level, bool isWrapper)
{
    return level != nullptr && !(isWrapper && level == &QObject::staticMetaObject);
}

QString messageOf(const std::exception& error)
{
    if (const auto* pelmorError = dynamic_cast<const EPelmorError*>(&error))
        return pelmorError->Message();
    return QString::fromUtf8(error.what());
}

} // namespace

struct TAutoObjectDispatch::TMember
{
    TMemberKind Kind = TMemberKind::mkNone;
    QPointer<QObject> Instance;
    const QObject* InstanceKey = nullptr; // identity even after the instance is gone
    int Index = -1;                       // method or property index in the instance's meta-object
    bool Callable = true;
    QPointer<QObject> Component;
    const QObject* ComponentKey = nullptr;
    // A property of the wrapped object: the row of its class role that publishes it.
    const TPublishedPropertyRec* Published = nullptr;

    bool SameAs(const TMember& other) const
    {
        return Kind == other.Kind && InstanceKey == other.InstanceKey && Index == other.Index
               && ComponentKey == other.ComponentKey && Published == other.Published;
    }
};

TAutoObjectDispatch::TAutoObjectDispatch(QObject* instance, bool ownsInstance)
    : FInstance(instance)
    , FOwnsInstance(ownsInstance)
{
    ++liveDispatchers;
}

TAutoObjectDispatch::~TAutoObjectDispatch()
{
    --liveDispatchers;
    if (FOwnsInstance)
        delete FInstance.data();
}

int TAutoObjectDispatch::LiveCount()
{
    return liveDispatchers;
}

unsigned long TAutoObjectDispatch::AddRef()
{
    return ++FRefCount;
}

unsigned long TAutoObjectDispatch::Release()
{
    const unsigned long count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

HRESULT TAutoObjectDispatch::GetTypeInfoCount(unsigned int* count)
{
    if (count != nullptr)
        *count = 0;
    return E_NOTIMPL;
}

HRESULT TAutoObjectDispatch::GetTypeInfo(unsigned int index, void** typeInfo)
{
    Q_UNUSED(index);
    if (typeInfo != nullptr)
        *typeInfo = nullptr;
    return E_NOTIMPL;
}

TMemberKind TAutoObjectDispatch::MemberKind(int dispId) const
{
    const int index = dispId - 100;
    if (index < 0 || index >= static_cast<int>(FMembers.size()))
        return TMemberKind::mkNone;
    return FMembers[static_cast<std::size_t>(index)]->Kind;
}

bool TAutoObjectDispatch::LookupMethod(const QString& name, TMember* member) const
{
    auto search = [&](QObject* instance, bool isWrapper) {
        if (instance == nullptr)
            return false;
        for (const QMetaObject* level = instance->metaObject(); searchLevel(level, isWrapper);
             level = level->superClass()) {
            for (int i = level->methodOffset(); i < level->methodCount(); ++i) {
                const QMetaMethod method = level->method(i);
                if (!sameName(method.name(), name))
                    continue;
                member->Kind = TMemberKind::mkMethod;
                member->Instance = instance;
                member->InstanceKey = instance;
                member->Index = i;
                member->Callable = isCallable(method);
                return true;
            }
        }
        return false;
    };
    // The wrapped object's class role publishes no callable method (a form's event handlers are
    // known by name only), and its Qt methods are not the class model's: only the wrapper's count.
    QObject* instance = FInstance.data();
    return search(instance, qobject_cast<TObjectWrapper*>(instance) != nullptr);
}

bool TAutoObjectDispatch::LookupProperty(const QString& name, TMember* member) const
{
    auto search = [&](QObject* instance, bool isWrapper) {
        if (instance == nullptr)
            return false;
        for (const QMetaObject* level = instance->metaObject(); searchLevel(level, isWrapper);
             level = level->superClass()) {
            for (int i = level->propertyOffset(); i < level->propertyCount(); ++i) {
                if (!sameName(level->property(i).name(), name))
                    continue;
                member->Kind = TMemberKind::mkProperty;
                member->Instance = instance;
                member->InstanceKey = instance;
                member->Index = i;
                return true;
            }
        }
        return false;
    };
    QObject* instance = FInstance.data();
    auto* wrapper = qobject_cast<TObjectWrapper*>(instance);
    if (search(instance, wrapper != nullptr))
        return true;
    if (wrapper == nullptr)
        return false;
    // The wrapped object's properties are those its class role publishes, not its Qt properties.
    QObject* wrapped = wrapper->Object();
    if (wrapped != nullptr) {
        if (const TPublishedPropertyRec* row = FindPublishedProperty(ClassOfObject(wrapped), name)) {
            member->Kind = TMemberKind::mkProperty;
            member->Instance = wrapped;
            member->InstanceKey = wrapped;
            member->Published = row;
            return true;
        }
    }
    // Owned components by name, when the wrapped object is a component; no name finds an
    // unnamed one.
    TClass componentClass = FindAutoClass(QStringLiteral("TComponent"));
    if (wrapped == nullptr || name.isEmpty() || !ClassOfObject(wrapped)->InheritsFrom(componentClass))
        return false;
    const QObjectList components = OwnedComponents(wrapped);
    for (QObject* component : components) {
        if (component->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            member->Kind = TMemberKind::mkComponent;
            member->Instance = wrapped;
            member->InstanceKey = wrapped;
            member->Component = component;
            member->ComponentKey = component;
            return true;
        }
    }
    return false;
}

int TAutoObjectDispatch::FindOrAddMember(const TMember& member)
{
    for (std::size_t i = 0; i < FMembers.size(); ++i) {
        if (FMembers[i]->SameAs(member))
            return 100 + static_cast<int>(i);
    }
    FMembers.push_back(std::make_unique<TMember>(member));
    return 100 + static_cast<int>(FMembers.size()) - 1;
}

HRESULT TAutoObjectDispatch::GetIDsOfNames(const QStringList& names, QList<int>* dispIds)
{
    if (dispIds != nullptr) {
        dispIds->clear();
        for (qsizetype i = 0; i < names.size(); ++i)
            dispIds->append(DISPID_UNKNOWN);
    }
    if (names.isEmpty())
        return DISP_E_UNKNOWNNAME;
    TMember member;
    if (!LookupMethod(names[0], &member) && !LookupProperty(names[0], &member))
        return DISP_E_UNKNOWNNAME;
    if (member.Kind == TMemberKind::mkMethod && !member.Callable)
        return DISP_E_UNKNOWNNAME;
    const int dispId = FindOrAddMember(member);
    if (dispIds != nullptr)
        (*dispIds)[0] = dispId;
    HRESULT result = S_OK;
    if (names.size() > 1) {
        QList<QByteArray> parameterNames;
        if (member.Kind == TMemberKind::mkMethod && member.Instance)
            parameterNames = member.Instance->metaObject()->method(member.Index).parameterNames();
        for (qsizetype i = 1; i < names.size(); ++i) {
            int position = -1;
            for (qsizetype p = 0; p < parameterNames.size(); ++p) {
                if (sameName(parameterNames[p], names[i])) {
                    position = static_cast<int>(p);
                    break;
                }
            }
            if (position < 0)
                result = DISP_E_UNKNOWNNAME;
            else if (dispIds != nullptr)
                (*dispIds)[i] = position;
        }
    }
    return result;
}

TAutoObjectDispatch* TAutoObjectDispatch::WrapObject(QObject* object)
{
    // A null object is never asked for its class: the script receives an empty value.
    if (object == nullptr)
        return nullptr;
    const TObjectWrapperClass wrapperClass = GetClassMap().FindObjectWrapper(ClassOfObject(object));
    if (wrapperClass == nullptr)
        return nullptr;
    QObject* made = wrapperClass->newInstance(Q_ARG(QObject*, nullptr));
    auto* wrapper = qobject_cast<TObjectWrapper*>(made);
    if (wrapper == nullptr) {
        delete made;
        throw EPelmorError(QStringLiteral("Class '%1' is not a wrapper").arg(QLatin1String(wrapperClass->className())));
    }
    try {
        wrapper->Connect(object);
    } catch (...) {
        delete wrapper;
        throw;
    }
    // A value object made for this result (a rectangle, a list item, ...) ends with its wrapper.
    if (object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr)
        object->setParent(wrapper);
    return new TAutoObjectDispatch(wrapper, true);
}

QVariant TAutoObjectDispatch::ResultValue(const QVariant& value)
{
    if (!value.isValid())
        return {};
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* object = *static_cast<QObject* const*>(value.constData());
        TAutoObjectDispatch* dispatch = nullptr;
        try {
            dispatch = WrapObject(object);
        } catch (...) {
            // A value object nobody received would be lost.
            if (object != nullptr && object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr)
                delete object;
            throw;
        }
        if (dispatch == nullptr) {
            if (object != nullptr && object->parent() == nullptr && qobject_cast<TAutoValue*>(object) != nullptr)
                delete object;
            return {};
        }
        return QVariant::fromValue(TDispatchRef(dispatch));
    }
    return ScriptValueOf(value);
}

HRESULT TAutoObjectDispatch::Invoke(
    int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo)
{
    // A handler of the program that the member sets off (a menu item's Click, an edit's change)
    // fails towards the script, while the page waits, rather than in a box.
    const TForwardedCall call;
    const HRESULT code = InvokeMember(dispId, flags, params, result, excepInfo);
    if (code < 0 || !call.Failed())
        return code;
    if (result != nullptr)
        *result = QVariant();
    if (excepInfo != nullptr) {
        excepInfo->Source = dispatcherSource;
        excepInfo->Description = call.Failure();
        excepInfo->Code = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

HRESULT TAutoObjectDispatch::InvokeMember(
    int dispId, std::uint16_t flags, const TDispParams& params, QVariant* result, TExcepInfo* excepInfo)
{
    const int index = dispId - 100;
    if (index < 0 || index >= static_cast<int>(FMembers.size()))
        return DISP_E_MEMBERNOTFOUND;
    const TMember& member = *FMembers[static_cast<std::size_t>(index)];
    const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (result != nullptr)
        *result = QVariant();
    try {
        QObject* instance = member.Instance.data();
        if (instance == nullptr)
            throw EPelmorError(QStringLiteral("The object of this member no longer exists"));
        switch (member.Kind) {
        case TMemberKind::mkProperty: {
            if (member.Published != nullptr)
                return InvokePublished(*member.Published, instance, isPut, params, result);
            const QMetaProperty property = instance->metaObject()->property(member.Index);
            if (isPut) {
                if (params.Named.size() != 1 || params.Named[0].first != DISPID_PROPERTYPUT)
                    return DISP_E_MEMBERNOTFOUND;
                if (!params.Positional.isEmpty())
                    return DISP_E_BADPARAMCOUNT;
                if (!property.isWritable())
                    throw EPelmorError(QStringLiteral("Property %1 is read-only").arg(QLatin1String(property.name())));
                const QVariant value =
                    ConvertScriptValue(params.Named[0].second, property.metaType(), property.isEnumType());
                if (!property.write(instance, value))
                    throw EPelmorError(
                        QStringLiteral("Property %1 cannot be written").arg(QLatin1String(property.name())));
                return S_OK;
            }
            if (!params.Positional.isEmpty() || !params.Named.isEmpty())
                return DISP_E_BADPARAMCOUNT;
            QVariant value = property.read(instance);
            if (property.isEnumType() && value.isValid())
                value = value.toInt();
            const QVariant converted = ResultValue(value);
            if (result != nullptr)
                *result = converted;
            return S_OK;
        }
        case TMemberKind::mkComponent: {
            if (isPut)
                return DISP_E_MEMBERNOTFOUND;
            if (!params.Positional.isEmpty() || !params.Named.isEmpty())
                return DISP_E_BADPARAMCOUNT;
            if (!member.Component)
                throw EPelmorError(QStringLiteral("The component of this name no longer exists"));
            const QVariant converted = ResultValue(QVariant::fromValue(member.Component.data()));
            if (result != nullptr)
                *result = converted;
            return S_OK;
        }
        case TMemberKind::mkMethod: {
            if (isPut)
                return DISP_E_MEMBERNOTFOUND;
            const QMetaMethod method = instance->metaObject()->method(member.Index);
            const int count = method.parameterCount();
            // Positional arguments take the first parameters, named ones their own.
            std::vector<QVariant> arguments(static_cast<std::size_t>(count));
            std::vector<bool> given(static_cast<std::size_t>(count), false);
            if (params.Positional.size() + params.Named.size() != count)
                return DISP_E_BADPARAMCOUNT;
            for (qsizetype i = 0; i < params.Positional.size(); ++i) {
                arguments[static_cast<std::size_t>(i)] = params.Positional[i];
                given[static_cast<std::size_t>(i)] = true;
            }
            for (const auto& [position, value] : params.Named) {
                if (position < 0 || position >= count)
                    return DISP_E_PARAMNOTFOUND;
                if (given[static_cast<std::size_t>(position)])
                    return DISP_E_BADPARAMCOUNT;
                arguments[static_cast<std::size_t>(position)] = value;
                given[static_cast<std::size_t>(position)] = true;
            }
            std::vector<QVariant> storage;
            storage.reserve(static_cast<std::size_t>(count));
            std::vector<void*> argv(static_cast<std::size_t>(count) + 1, nullptr);
            for (int i = 0; i < count; ++i) {
                const QMetaType type = method.parameterMetaType(i);
                storage.push_back(ConvertScriptValue(
                    arguments[static_cast<std::size_t>(i)], type, type.flags().testFlag(QMetaType::IsEnumeration)));
                argv[static_cast<std::size_t>(i) + 1] = storage.back().data();
            }
            const QMetaType returnType = method.returnMetaType();
            QVariant returned;
            if (returnType.isValid() && returnType.id() != QMetaType::Void) {
                returned = QVariant(returnType);
                argv[0] = returned.data();
            }
            QMetaObject::metacall(instance, QMetaObject::InvokeMetaMethod, member.Index, argv.data());
            const QVariant converted = ResultValue(returned);
            if (result != nullptr)
                *result = converted;
            return S_OK;
        }
        case TMemberKind::mkNone:
            break;
        }
        return DISP_E_MEMBERNOTFOUND;
    } catch (const std::exception& error) {
        if (excepInfo != nullptr) {
            excepInfo->Source = dispatcherSource;
            excepInfo->Description = messageOf(error);
            excepInfo->Code = E_FAIL;
        }
        return DISP_E_EXCEPTION;
    }
}

HRESULT TAutoObjectDispatch::InvokePublished(
    const TPublishedPropertyRec& row, QObject* instance, bool isPut, const TDispParams& params, QVariant* result)
{
    if (isPut) {
        if (params.Named.size() != 1 || params.Named[0].first != DISPID_PROPERTYPUT)
            return DISP_E_MEMBERNOTFOUND;
        if (!params.Positional.isEmpty())
            return DISP_E_BADPARAMCOUNT;
        if (row.Write == nullptr)
            throw EPelmorError(QStringLiteral("Property %1 is read-only").arg(QLatin1String(row.Name)));
        row.Write(instance, ConvertScriptValue(params.Named[0].second, PublishedMetaType(row.Type), false));
        return S_OK;
    }
    if (!params.Positional.isEmpty() || !params.Named.isEmpty())
        return DISP_E_BADPARAMCOUNT;
    const QVariant converted = ResultValue(row.Read(instance));
    if (result != nullptr)
        *result = converted;
    return S_OK;
}

// ---- TForwardedCall ----------------------------------------------------------------------------

namespace {
TForwardedCall* innermostCall = nullptr;
} // namespace

TForwardedCall::TForwardedCall()
    : FOuter(innermostCall)
{
    innermostCall = this;
}

TForwardedCall::~TForwardedCall()
{
    innermostCall = FOuter;
}

void TForwardedCall::ThrowIfFailed() const
{
    if (FFailed)
        throw EPelmorError(FFailure);
}

bool PassFailureToScript(const QString& message)
{
    if (innermostCall == nullptr)
        return false;
    if (!innermostCall->FFailed) {
        innermostCall->FFailed = true;
        innermostCall->FFailure = message;
    }
    return true;
}

// ---- The class model -------------------------------------------------------------------------

TAutoClass::TAutoClass(QString name, const TAutoClass* parent)
    : FName(std::move(name))
    , FParent(parent)
{
}

bool TAutoClass::ClassNameIs(const QString& name) const
{
    return FName.compare(name, Qt::CaseInsensitive) == 0;
}

bool TAutoClass::InheritsFrom(const TAutoClass* aClass) const
{
    for (const TAutoClass* c = this; c != nullptr; c = c->FParent) {
        if (c == aClass)
            return true;
    }
    return false;
}

namespace {

struct TClassModel
{
    std::deque<TAutoClass> Classes;
    QHash<QString, const TAutoClass*> ByName;
    // Qt classes that play a role, by their class name.
    QHash<QByteArray, const TAutoClass*> ByQtClass;

    const TAutoClass* Add(const QString& name, const QString& parent)
    {
        const TAutoClass* parentClass = parent.isEmpty() ? nullptr : ByName.value(parent);
        if (!parent.isEmpty() && parentClass == nullptr)
            qFatal("class model: %s is named before its parent %s", qPrintable(name), qPrintable(parent));
        Classes.emplace_back(name, parentClass);
        ByName.insert(name, &Classes.back());
        return &Classes.back();
    }
};

TClassModel& classModel()
{
    static TClassModel model = [] {
        TClassModel m;
        // Name and parent, parents first (a parent named before it is defined would be lost).
        static const char* const classes[][2] = {
            {"TObject", ""},
            {"TPersistent", "TObject"},
            {"TInterfacedPersistent", "TPersistent"},
            {"TComponent", "TPersistent"},
            {"TControl", "TComponent"},
            {"TWinControl", "TControl"},
            {"TGraphicControl", "TControl"},
            {"TCustomControl", "TWinControl"},
            {"TScrollingWinControl", "TWinControl"},
            {"TCustomForm", "TScrollingWinControl"},
            {"TForm", "TCustomForm"},
            {"TPelmorForm", "TForm"},
            {"TApplication", "TComponent"},
            {"TScreen", "TComponent"},
            {"TTimer", "TComponent"},
            {"TCustomLabel", "TGraphicControl"},
            {"TLabel", "TCustomLabel"},
            {"TCustomEdit", "TWinControl"},
            {"TEdit", "TCustomEdit"},
            {"TCustomLabeledEdit", "TCustomEdit"},
            {"TLabeledEdit", "TCustomLabeledEdit"},
            {"TBoundLabel", "TCustomLabel"},
            {"TCustomLinkLabel", "TWinControl"},
            {"TLinkLabel", "TCustomLinkLabel"},
            {"TOleControl", "TWinControl"},
            {"TWebBrowser", "TOleControl"},
            {"TCustomMemo", "TCustomEdit"},
            {"TMemo", "TCustomMemo"},
            {"TButtonControl", "TWinControl"},
            {"TButton", "TButtonControl"},
            {"TCustomCheckBox", "TButtonControl"},
            {"TCheckBox", "TCustomCheckBox"},
            {"TCustomGroupBox", "TCustomControl"},
            {"TGroupBox", "TCustomGroupBox"},
            {"TCustomPanel", "TCustomControl"},
            {"TPanel", "TCustomPanel"},
            {"TStatusBar", "TWinControl"},
            {"TCustomListView", "TWinControl"},
            {"TListView", "TCustomListView"},
            {"TListItems", "TPersistent"},
            {"TListItem", "TPersistent"},
            {"TMenu", "TComponent"},
            {"TMainMenu", "TMenu"},
            {"TPopupMenu", "TMenu"},
            {"TMenuItem", "TComponent"},
            {"TCustomGrid", "TCustomControl"},
            {"TDrawGrid", "TCustomGrid"},
            {"TStringGrid", "TDrawGrid"},
            {"TCustomTreeView", "TWinControl"},
            {"TTreeView", "TCustomTreeView"},
            {"TTreeNodes", "TPersistent"},
            {"TTreeNode", "TPersistent"},
            {"TCustomListBox", "TWinControl"},
            {"TListBox", "TCustomListBox"},
            {"TCheckListBox", "TCustomListBox"},
            {"TCustomTabControl", "TWinControl"},
            {"TTabControl", "TCustomTabControl"},
            {"TPageControl", "TCustomTabControl"},
            {"TTabSheet", "TWinControl"},
            {"TCustomTabSet", "TCustomControl"},
            {"TTabSet", "TCustomTabSet"},
            {"TStrings", "TPersistent"},
            {"TStringList", "TStrings"},
            {"TCollection", "TPersistent"},
            {"TCollectionItem", "TPersistent"},
            {"THeaderSections", "TCollection"},
            {"THeaderSection", "TCollectionItem"},
            {"TStatusPanels", "TCollection"},
            {"TStatusPanel", "TCollectionItem"},
            {"TPicture", "TInterfacedPersistent"},
            {"TGraphic", "TInterfacedPersistent"},
            {"TBitmap", "TGraphic"},
            {"TIcon", "TGraphic"},
            {"TRectClass", "TObject"},
            {"TPointClass", "TObject"},
            {"THeaderControl", "TWinControl"},
            {"TImage", "TGraphicControl"},
            {"TGraphicsObject", "TPersistent"},
            {"TFont", "TGraphicsObject"},
            {"TListColumns", "TCollection"},
            {"TListColumn", "TCollectionItem"},
        };
        for (const auto& entry : classes)
            m.Add(QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]));
        // The Qt classes that play a role. The walk up an object's Qt class chain stops at the first
        // one listed, so a derived Qt class listed here wins over its base.
        static const char* const qtRoles[][2] = {
            {"QCoreApplication", "TApplication"},
            {"QScreen", "TScreen"},
            {"QMainWindow", "TForm"},
            {"QDialog", "TForm"},
            {"QTableWidget", "TStringGrid"},
            {"QTableView", "TDrawGrid"},
            {"QTreeWidget", "TListView"},
            {"QListWidget", "TListBox"},
            {"QTabWidget", "TPageControl"},
            {"QTabBar", "TTabSet"},
            {"QHeaderView", "THeaderControl"},
            {"QPlainTextEdit", "TMemo"},
            {"QTextEdit", "TMemo"},
            {"QLineEdit", "TEdit"},
            {"QLabel", "TLabel"},
            {"QPushButton", "TButton"},
            {"QCheckBox", "TCheckBox"},
            {"QGroupBox", "TGroupBox"},
            {"QStatusBar", "TStatusBar"},
            {"QFrame", "TPanel"},
            {"QMenu", "TPopupMenu"},
            {"QMenuBar", "TMainMenu"},
            {"QAction", "TMenuItem"},
            {"QTimer", "TTimer"},
            {"QWidget", "TWinControl"},
            {"QObject", "TComponent"},
        };
        for (const auto& entry : qtRoles)
            m.ByQtClass.insert(QByteArray(entry[0]), m.ByName.value(QString::fromLatin1(entry[1])));
        return m;
    }();
    return model;
}

QPointer<QObject> mainForm;

bool isTabSheet(const QWidget* widget)
{
    const QWidget* stack = widget->parentWidget();
    return qobject_cast<const QStackedWidget*>(stack) != nullptr && stack->parentWidget() != nullptr
           && qobject_cast<const QTabWidget*>(stack->parentWidget()) != nullptr
           && stack->objectName() == QLatin1String("qt_tabwidget_stackedwidget");
}

// Marks an object that the design does not hold.
constexpr char keptOutProperty[] = "pelmorKeptOut";

// An object that owns components of its own: windows and objects that are not widgets.
bool ownsComponents(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget == nullptr || widget->isWindow();
}

// A part of the toolkit's own making (a scroll area's viewport, a tab widget's page stack, a
// header): never named by the program, or named by Qt with its "qt_" prefix.
bool isToolkitInternal(const QObject* object)
{
    const QString name = object->objectName();
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

// The caption label bound to a labelled edit: the label among its siblings whose buddy it is.
const QLabel* captionOf(const QWidget* edit)
{
    const QWidget* parent = edit->parentWidget();
    if (parent == nullptr)
        return nullptr;
    for (const QObject* sibling : parent->children()) {
        const auto* label = qobject_cast<const QLabel*>(sibling);
        if (label != nullptr && label->buddy() == edit)
            return label;
    }
    return nullptr;
}

// A label whose text holds a link the user can follow.
bool showsLink(const QLabel* label)
{
    const bool richText = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return richText && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse)
           && label->text().contains(QLatin1String("href"), Qt::CaseInsensitive);
}

// No component of its owner: toolkit internals, an edit's caption (a part of the edit, as the
// label of a labelled edit is), and what the program keeps out.
bool isNoComponent(const QObject* object)
{
    if (isToolkitInternal(object) || object->property(keptOutProperty).toBool())
        return true;
    const auto* label = qobject_cast<const QLabel*>(object);
    return label != nullptr && label->buddy() != nullptr;
}

// The first class of Qt's own in a widget's class chain (the program's classes, TPelmorForm,
// TWebBrowser, derive from one).
const QMetaObject* qtClassOf(const QWidget* widget)
{
    const QMetaObject* level = widget->metaObject();
    while (level->superClass() != nullptr && level->className()[0] != 'Q')
        level = level->superClass();
    return level;
}

// Where the program places controls inside a widget. Qt's containers (a plain widget, a frame, a
// group box, a page stack, a splitter, a dialog, a main window) hold them as children; a tab
// widget holds its pages in its page stack, a scroll area its widget in its viewport. Every other
// widget of Qt (an edit, a list, a tab bar, the browser) is drawn whole by Qt, and what it holds
// (a viewport, a header, scroll buttons) is Qt's own.
QList<const QWidget*> placesOf(const QWidget* widget)
{
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
        if (const auto* stack = tabs->findChild<const QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
            return {stack};
        return {};
    }
    if (const auto* scrollArea = qobject_cast<const QScrollArea*>(widget))
        return {scrollArea->viewport()};
    static const QList<const QMetaObject*> containers = {
        &QWidget::staticMetaObject,
        &QFrame::staticMetaObject,
        &QGroupBox::staticMetaObject,
        &QStackedWidget::staticMetaObject,
        &QSplitter::staticMetaObject,
        &QDialog::staticMetaObject,
        &QMainWindow::staticMetaObject,
        &QDockWidget::staticMetaObject,
    };
    if (containers.contains(qtClassOf(widget)))
        return {widget};
    return {};
}

// The components among the holder's children and in the places of those that are widgets.
void collectComponents(const QObject* holder, QObjectList* components)
{
    for (QObject* child : holder->children()) {
        const bool component = !isNoComponent(child);
        if (component)
            components->append(child);
        // Windows and objects that are not widgets own their own; the parts of an edit or a
        // note hold nothing of the design; toolkit internals are passed through.
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || !(component || isToolkitInternal(widget)))
            continue;
        for (const QWidget* place : placesOf(widget))
            collectComponents(place, components);
    }
}

void collectControls(const QWidget* widget, QList<QWidget*>* controls)
{
    for (const QWidget* place : placesOf(widget)) {
        for (QObject* child : place->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control == nullptr || control->isWindow())
                continue;
            if (isToolkitInternal(control))
                collectControls(control, controls);
            else if (!isNoComponent(control))
                controls->append(control);
        }
    }
}

QObject* firstForm()
{
    const QWidgetList topLevel = QApplication::topLevelWidgets();
    TClass formClass = FindAutoClass(QStringLiteral("TCustomForm"));
    for (QWidget* widget : topLevel) {
        if (ClassOfObject(widget)->InheritsFrom(formClass))
            return widget;
    }
    return nullptr;
}

struct THandleTable
{
    QHash<int, QPointer<QObject>> Objects;
    // Even numbers from here, as window handles are.
    int Next = 0x00010010;
};

THandleTable& handleTable()
{
    static THandleTable table;
    return table;
}

constexpr char handleProperty[] = "pelmorHandle";

} // namespace

TClass FindAutoClass(const QString& name)
{
    return classModel().ByName.value(name);
}

TClass AutoClass(const QString& name)
{
    TClass result = FindAutoClass(name);
    if (result == nullptr)
        throw EPelmorError(QStringLiteral("Class '%1' not found").arg(name));
    return result;
}

TClass DefineAutoClass(const QString& name, TClass parent)
{
    TClassModel& model = classModel();
    if (TClass existing = model.ByName.value(name)) {
        if (existing->ClassParent() != parent)
            throw EPelmorError(QStringLiteral("Class '%1' is already defined with another parent").arg(name));
        return existing;
    }
    model.Classes.emplace_back(name, parent);
    model.ByName.insert(name, &model.Classes.back());
    return &model.Classes.back();
}

TClass ClassOfObject(const QObject* object)
{
    if (object == nullptr)
        return nullptr;
    const TClassModel& model = classModel();
    const QVariant named = object->property("pelmorClass");
    if (named.isValid()) {
        if (TClass c = model.ByName.value(named.toString()))
            return c;
    }
    for (const QMetaObject* level = object->metaObject(); level != nullptr; level = level->superClass()) {
        if (TClass c = model.ByName.value(QString::fromLatin1(level->className())))
            return c;
    }
    for (const QMetaObject* level = object->metaObject(); level != nullptr; level = level->superClass()) {
        const TAutoClass* c = model.ByQtClass.value(QByteArray(level->className()));
        if (c == nullptr)
            continue;
        if (level == &QLabel::staticMetaObject) {
            const auto* label = static_cast<const QLabel*>(object);
            if (label->buddy() != nullptr)
                return model.ByName.value(QStringLiteral("TBoundLabel"));
            if (showsLink(label))
                return model.ByName.value(QStringLiteral("TLinkLabel"));
            if (!label->pixmap().isNull())
                return model.ByName.value(QStringLiteral("TImage"));
        }
        if (level == &QLineEdit::staticMetaObject && captionOf(static_cast<const QWidget*>(object)) != nullptr)
            return model.ByName.value(QStringLiteral("TLabeledEdit"));
        if (level == &QWidget::staticMetaObject) {
            const auto* widget = static_cast<const QWidget*>(object);
            if (isTabSheet(widget))
                return model.ByName.value(QStringLiteral("TTabSheet"));
            if (widget->isWindow())
                return model.ByName.value(QStringLiteral("TForm"));
        }
        return c;
    }
    return model.ByName.value(QStringLiteral("TObject"));
}

QObjectList OwnedComponents(const QObject* object)
{
    QObjectList components;
    if (object == nullptr)
        return components;
    // The application owns the form the program made; the toolkit's objects that hang on the
    // application object (its style, the engine's profile) are none of the program's.
    if (object == QCoreApplication::instance()) {
        if (QObject* form = ApplicationMainForm())
            components.append(form);
        return components;
    }
    // A control inside a window owns nothing: its window owns what it holds.
    if (ownsComponents(object))
        collectComponents(object, &components);
    return components;
}

QObject* ComponentOwner(const QObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (object == ApplicationMainForm())
        return QCoreApplication::instance();
    for (QObject* ancestor = object->parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
        if (ownsComponents(ancestor))
            return ancestor;
    }
    return nullptr;
}

QList<QWidget*> ChildControls(const QWidget* control)
{
    QList<QWidget*> controls;
    if (control != nullptr)
        collectControls(control, &controls);
    return controls;
}

QWidget* ParentControl(const QWidget* control)
{
    if (control == nullptr || control->isWindow())
        return nullptr;
    QWidget* parent = control->parentWidget();
    while (parent != nullptr && !parent->isWindow() && isToolkitInternal(parent))
        parent = parent->parentWidget();
    return parent;
}

void KeepOutOfComponents(std::initializer_list<QObject*> objects)
{
    for (QObject* object : objects) {
        if (object != nullptr)
            object->setProperty(keptOutProperty, true);
    }
}

void SetApplicationMainForm(QObject* form)
{
    mainForm = form;
}

QObject* ApplicationMainForm()
{
    if (mainForm)
        return mainForm.data();
    return firstForm();
}

int ScriptHandleOf(QObject* object)
{
    if (object == nullptr)
        return 0;
    const QVariant given = object->property(handleProperty);
    if (given.isValid())
        return given.toInt();
    THandleTable& table = handleTable();
    const int handle = table.Next;
    table.Next += 2;
    table.Objects.insert(handle, object);
    object->setProperty(handleProperty, handle);
    return handle;
}

bool HasScriptHandle(const QObject* object)
{
    return object != nullptr && object->property(handleProperty).isValid();
}

QObject* ObjectOfScriptHandle(int handle)
{
    return handleTable().Objects.value(handle).data();
}

// ---- TObjectWrapper --------------------------------------------------------------------------

TObjectWrapper::TObjectWrapper(QObject* parent)
    : QObject(parent)
{
}

TObjectWrapper::~TObjectWrapper() = default;

void TObjectWrapper::Connect(QObject* object)
{
    FObject = object;
}

QObject* TObjectWrapper::Target() const
{
    if (!FObject)
        throw EPelmorError(QStringLiteral("The wrapped object no longer exists"));
    return FObject.data();
}

void TObjectWrapper::throwWrongTarget(const char* expected) const
{
    throw EPelmorError(QStringLiteral("%1 cannot forward to %2: it is not a %3")
                           .arg(QLatin1String(metaObject()->className()),
                                ClassOfObject(Target())->ClassName(),
                                QLatin1String(expected)));
}

QString TObjectWrapper::ParentClass() const
{
    const TAutoClass* parent = ClassOfObject(Target())->ClassParent();
    return parent != nullptr ? parent->ClassName() : QString();
}

QString TObjectWrapper::ClassName() const
{
    return ClassOfObject(Target())->ClassName();
}

bool TObjectWrapper::InheritsFrom(const QString& ClassName) const
{
    for (TClass c = ClassOfObject(Target()); c != nullptr; c = c->ClassParent()) {
        if (c->ClassNameIs(ClassName))
            return true;
    }
    return false;
}

// ---- The class map ---------------------------------------------------------------------------

TAutoRecord::TAutoRecord(TClass aClass, TObjectWrapperClass objWrapper)
    : FClass(aClass)
    , FObjWrapper(objWrapper)
{
}

TObjectWrapperClass TAutoRecord::GetWrapper(TClass aClass) const
{
    return aClass != nullptr && aClass->InheritsFrom(FClass) ? FObjWrapper : nullptr;
}

bool TAutoRecord::Equal(TClass aClass) const
{
    return aClass == FClass;
}

void TClassMap::AddClass(TClass aClass, TObjectWrapperClass objWrapper)
{
    if (aClass == nullptr || objWrapper == nullptr)
        throw EPelmorError(QStringLiteral("A class map entry needs a class and a wrapper"));
    auto at = FItems.begin();
    for (; at != FItems.end(); ++at) {
        if ((*at)->GetWrapper(aClass) != nullptr) {
            if ((*at)->Equal(aClass))
                throw EPelmorError(QStringLiteral("Class '%1', already in class map").arg(aClass->ClassName()));
            break;
        }
    }
    FItems.insert(at, std::make_unique<TAutoRecord>(aClass, objWrapper));
}

void TClassMap::RemoveClass(TClass aClass, TObjectWrapperClass objWrapper)
{
    for (auto i = static_cast<std::ptrdiff_t>(FItems.size()) - 1; i >= 0; --i) {
        const TAutoRecord& record = *FItems[static_cast<std::size_t>(i)];
        if (record.Equal(aClass) && record.GetWrapper(aClass) == objWrapper)
            FItems.erase(FItems.begin() + i);
    }
}

TObjectWrapperClass TClassMap::FindObjectWrapper(TClass aClass) const
{
    for (const auto& record : FItems) {
        if (TObjectWrapperClass wrapper = record->GetWrapper(aClass))
            return wrapper;
    }
    return nullptr;
}

int TClassMap::IndexOf(TClass aClass) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i]->Equal(aClass))
            return static_cast<int>(i);
    }
    return -1;
}

TClassMap& GetClassMap()
{
    // Registered here on first use rather than by a static initialiser, which the linker drops
    // from a static library when nothing refers to its object file.
    static TClassMap* map = [] {
        auto* m = new TClassMap;
        RegisterAutomationClasses(*m);
        return m;
    }();
    return *map;
}
